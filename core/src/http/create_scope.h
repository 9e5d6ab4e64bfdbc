// Marks the requests a thread sends while a create that must not happen twice is under way.
// Inside one, the client never sends a request again once its bytes may have reached the server
// (the server may have made the post before it failed to answer): only a failure before anything
// was sent is tried again, or a request that carries its own guarantee (an idempotent method or
// an Idempotency-Key the server keys its creates by).
#pragma once

namespace tolvara {

class CreateScope {
 public:
  // `unrepeatable` false opens no scope (a create that is safe to repeat).
  explicit CreateScope(bool unrepeatable = true);
  ~CreateScope();
  CreateScope(const CreateScope&) = delete;
  CreateScope& operator=(const CreateScope&) = delete;

  // True while the calling thread is inside a scope.
  [[nodiscard]] static bool active();

 private:
  bool opened_;
};

}  // namespace tolvara
