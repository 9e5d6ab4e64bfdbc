// How far a watched upload got when it failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tolvara {

struct UploadTrace {
  std::int64_t sent = 0;   // bytes handed to the connection in the last attempt
  std::int64_t total = 0;  // bytes of the request body
  int attempt = 1;
  std::chrono::milliseconds elapsed{0};  // since the request's send began, all attempts

  bool operator==(const UploadTrace&) const = default;

  // "1048576 of 5242880 bytes handed to the connection, 61 s, attempt 1"
  std::string summary() const;
};

}  // namespace tolvara
