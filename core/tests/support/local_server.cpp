#include "support/local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <functional>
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

std::string loopbackUrl(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Accepts connections on `listener` until `stop` is set, handing each to `take`.
std::thread acceptUntil(int listener, const std::atomic<bool>& stop,
                        std::function<void(int connection)> take) {
  return std::thread([listener, &stop, take = std::move(take)] {
    while (!stop) {
      pollfd poller{listener, POLLIN, 0};
      if (::poll(&poller, 1, 50) <= 0) continue;
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection >= 0) take(connection);
    }
  });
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
  stop();
}

void LocalHttpServer::stop() {
  stopping_.open();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
  return loopbackUrl(port_, path);
}

SilentTcpServer::SilentTcpServer() {
  // A tiny receive buffer, so that a client's upload stalls soon.
  listener_ = boundSocket(4096);
  port_ = portOf(listener_);
  ::listen(listener_, 16);
  thread_ = acceptUntil(listener_, stop_, [this](int connection) {
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
    ++accepted_;
  });
}

SilentTcpServer::~SilentTcpServer() {
  stop_ = true;
  thread_.join();
  for (int connection : connections_) ::close(connection);
  ::close(listener_);
}

std::string SilentTcpServer::url(const std::string& path) const {
  return loopbackUrl(port_, path);
}

ResettingTcpServer::ResettingTcpServer(int answeredPerConnection)
    : answeredPerConnection_(answeredPerConnection) {
  listener_ = boundSocket(0);
  port_ = portOf(listener_);
  ::listen(listener_, 16);
  thread_ = acceptUntil(listener_, stop_, [this](int connection) {
    std::lock_guard lock(mutex_);
    serving_.emplace_back([this, connection] { serve(connection); });
  });
}

void ResettingTcpServer::serve(int connection) {
  std::string received;
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = 0;
  bool continued = false;
  int answered = 0;
  char buffer[4096];
  for (int idle = 0; !stop_ && idle < 100;) {
    if (headEnd != std::string::npos && received.size() >= headEnd + 4 + wanted) {
      ++read_;
      if (answered >= answeredPerConnection_) break;
      ++answered;
      const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      (void)::send(connection, ok.data(), ok.size(), MSG_NOSIGNAL);
      received.erase(0, headEnd + 4 + wanted);
      headEnd = std::string::npos;
      wanted = 0;
      continued = false;
      continue;
    }
    pollfd poller{connection, POLLIN, 0};
    if (::poll(&poller, 1, 50) <= 0) {
      ++idle;
      continue;
    }
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    idle = 0;
    received.append(buffer, static_cast<std::size_t>(got));
    if (headEnd == std::string::npos &&
        (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
      std::string head = received.substr(0, headEnd);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        wanted = std::stoul(head.substr(at + 17));
      }
      if (!continued && head.find("\r\nexpect: 100-continue") != std::string::npos) {
        continued = true;
        const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(connection, goOn.data(), goOn.size(), MSG_NOSIGNAL);
      }
    }
  }
  // Closing with a zero linger time sends a reset in place of an orderly end.
  linger reset{1, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(connection);
}

ResettingTcpServer::~ResettingTcpServer() {
  stop_ = true;
  thread_.join();
  for (std::thread& serving : serving_) serving.join();
  ::close(listener_);
}

std::string ResettingTcpServer::url(const std::string& path) const {
  return loopbackUrl(port_, path);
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

int freePort() {
  const int fd = boundSocket(0);
  const int port = portOf(fd);
  ::close(fd);
  return port;
}

}  // namespace tolvara::testing
