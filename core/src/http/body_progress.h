// What the client's body hook is told while a request body goes out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tolvara {

struct BodyProgress {
  std::int64_t sent = 0;              // this attempt only; restarts at 0 on a retry
  std::int64_t total = 0;             // this request's body
  std::int64_t offset = 0;            // for chunked uploads: where this chunk starts
  std::optional<std::int64_t> whole;  // for chunked uploads: the size of all chunks together
  int attempt = 1;
  bool answered = false;  // the server has answered this attempt
  std::optional<int> status;

  bool operator==(const BodyProgress&) const = default;
};

using BodyHook = std::function<void(const BodyProgress&)>;

}  // namespace tolvara
