#include "support/peer_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tolvara::testing {
namespace fs = std::filesystem;

namespace {

constexpr int kPortAttempts = 5;

// A port on 127.0.0.1 that was free a moment ago; the program that is given it may find it
// taken, which the caller handles by trying another.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The port of a socket listening on 127.0.0.1 that process `pid` holds (the one numbered
// `wanted` when given), read from /proc.
std::optional<int> listeningPortOf(pid_t pid, int wanted) {
  std::set<std::string> sockets;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with("socket:[")) {
      const std::string link = target.string();
      sockets.insert(link.substr(8, link.size() - 9));
    }
  }
  if (sockets.empty()) return std::nullopt;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    // "0100007F:1F90" is 127.0.0.1:8080; state 0A is LISTEN.
    if (state != "0A" || !local.starts_with("0100007F:") || !sockets.count(inode)) continue;
    const int port = std::stoi(local.substr(9), nullptr, 16);
    if (wanted == 0 || port == wanted) return port;
  }
  return std::nullopt;
}

// A short timed wait between two polls of a starting server.
void pollPause() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, std::chrono::milliseconds(50), [] { return false; });
}

}  // namespace

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

PeerProcess::PeerProcess(const std::string& program, const Arguments& arguments, Port port,
                         const std::filesystem::path& logFile,
                         std::chrono::milliseconds startLimit) {
  if (port == Port::any) {
    if (!start(program, arguments(0), 0, logFile, startLimit)) {
      throw std::runtime_error(program + " exited while starting: " + readWholeFile(logFile));
    }
    return;
  }
  for (int attempt = 1;; ++attempt) {
    const int chosen = freeLoopbackPort();
    if (start(program, arguments(chosen), chosen, logFile, startLimit)) return;
    if (attempt == kPortAttempts) {
      throw std::runtime_error(program + " exited while starting, " +
                               std::to_string(kPortAttempts) + " times: " + readWholeFile(logFile));
    }
  }
}

bool PeerProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                        int wanted, const std::filesystem::path& logFile,
                        std::chrono::milliseconds startLimit) {
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string logPath = logFile.string();

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server goes with the test process, even when that one crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      ::close(log);
    }
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() + startLimit;
  for (;;) {
    if (const auto port = listeningPortOf(pid_, wanted)) {
      port_ = *port;
      return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error(program +
                               " did not listen within its start limit: " + readWholeFile(logFile));
    }
    pollPause();
  }
}

PeerProcess::~PeerProcess() {
  stop();
}

void PeerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    pollPause();
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tolvara::testing
