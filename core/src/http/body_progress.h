// One progress report of a request body, handed to the client's body hook.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tolvara {

struct BodyProgress {
  std::int64_t sent = 0;              // bytes handed to the connection so far in this attempt
  std::int64_t total = 0;             // bytes of this request's body
  std::int64_t offset = 0;            // where this body starts inside a larger upload
  std::optional<std::int64_t> whole;  // size of the whole larger upload
  int attempt = 1;
  bool answered = false;  // the server has answered this attempt
  std::optional<int> status;

  bool operator==(const BodyProgress&) const = default;
};

using BodyHook = std::function<void(const BodyProgress&)>;

}  // namespace tolvara
