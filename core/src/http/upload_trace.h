// How far a watched upload got when it failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tolvara {

struct UploadTrace {
  std::int64_t sent = 0;  // last attempt only: handed to the socket, not necessarily received
  std::int64_t total = 0;
  int attempt = 1;
  std::chrono::milliseconds elapsed{0};  // across all attempts

  bool operator==(const UploadTrace&) const = default;

  // "1048576 of 5242880 bytes handed to the connection, 61 s, attempt 1"
  std::string summary() const;
};

}  // namespace tolvara
