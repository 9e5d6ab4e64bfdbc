// A real server program started by a test on 127.0.0.1 (an S3 emulator, a WebDAV server):
// started with its arguments, awaited until its port accepts connections, and stopped by its
// process id when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvara::testing {

class PeerProcess {
 public:
  // Starts `program` with `arguments`, its output going to `logFile`; throws when it cannot
  // be started or its port does not accept connections within `startLimit`.
  PeerProcess(const std::string& program, const std::vector<std::string>& arguments, int port,
              const std::filesystem::path& logFile,
              std::chrono::milliseconds startLimit = std::chrono::seconds(30));
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  void stop();

  pid_t pid_ = -1;
  int port_;
};

// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace tolvara::testing
