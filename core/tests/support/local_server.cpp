#include "support/local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tolvara::testing {
namespace {

int boundSocket(int receiveBuffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  if (receiveBuffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

void Latch::open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  changed_.notify_all();
}

bool Latch::waitOpen(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return open_; });
}

bool Latch::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

LocalHttpServer::LocalHttpServer() {
  // One request per connection: a kept-alive connection would hold the server's shutdown for
  // its whole keep-alive time.
  server_.set_keep_alive_max_count(1);
}

void LocalHttpServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the local server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // This version of cpp-httplib has no ready signal: poll briefly until it listens.
  for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LocalHttpServer::~LocalHttpServer() {
  stopping_.open();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

SilentTcpServer::SilentTcpServer() {
  // A tiny receive buffer, so that a client's upload stalls soon.
  listener_ = boundSocket(4096);
  port_ = portOf(listener_);
  ::listen(listener_, 16);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd poller{listener_, POLLIN, 0};
      if (::poll(&poller, 1, 50) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
      ++accepted_;
    }
  });
}

SilentTcpServer::~SilentTcpServer() {
  stop_ = true;
  thread_.join();
  for (int connection : connections_) ::close(connection);
  ::close(listener_);
}

std::string SilentTcpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int refusedPort() {
  // Bound but never listening, and never closed: connections are refused, and no other
  // program can take the port while this process runs.
  static std::mutex mutex;
  static std::vector<int> held;
  const int fd = boundSocket(0);
  std::lock_guard lock(mutex);
  held.push_back(fd);
  return portOf(fd);
}

}  // namespace tolvara::testing
