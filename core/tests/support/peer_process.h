// A real server program started by a test on 127.0.0.1 (an S3 emulator, a WebDAV server):
// started with its arguments, awaited until it listens, and stopped by its process id when the
// object goes. Ready means a listening socket on 127.0.0.1 that the started process itself
// holds, so another program on the same port is never taken for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tolvara::testing {

class PeerProcess {
 public:
  // The program's arguments for the port it is to listen on.
  using Arguments = std::function<std::vector<std::string>(int port)>;

  enum class Port {
    any,     // the program accepts port 0 and binds whatever port the system gives
    chosen,  // the program needs a port number: a free one is chosen, and another one tried
             // when the program exits while starting (the port was taken meanwhile)
  };

  // Starts `program`, its output going to `logFile`; throws when it cannot be started or does
  // not listen within `startLimit`.
  PeerProcess(const std::string& program, const Arguments& arguments, Port port,
              const std::filesystem::path& logFile,
              std::chrono::milliseconds startLimit = std::chrono::seconds(30));
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  // False when the program exited while starting.
  bool start(const std::string& program, const std::vector<std::string>& arguments, int wanted,
             const std::filesystem::path& logFile, std::chrono::milliseconds startLimit);
  void stop();

  pid_t pid_ = -1;
  int port_ = 0;
};

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace tolvara::testing
