// Brackets one remote create in the publish journal: `begin` returns once the journal records
// that the create is under way, `end` once it records how it ended.
#pragma once

namespace tolvara {

class CreateRecorder {
 public:
  virtual ~CreateRecorder() = default;
  virtual void begin() = 0;
  // `confirmed`: the network answered with success.
  virtual void end(bool confirmed) = 0;
};

}  // namespace tolvara
