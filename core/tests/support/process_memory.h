// What this process holds, as the kernel counts it: the memory tests run each hostile input in a
// process of its own and read its peak here.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

namespace tolvara::testing {

// A field of /proc/self/status ("VmHWM:", "VmRSS:") in MB, or -1 when it is not there.
inline double processStatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
  }
  return -1;
}

}  // namespace tolvara::testing
