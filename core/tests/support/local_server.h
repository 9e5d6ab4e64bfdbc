// Fake network servers for tests, bound to 127.0.0.1 on a port the system picks (port 0) and
// started in-process:
// an HTTP server (cpp-httplib) and a silent TCP peer that accepts connections but never reads
// or answers, for stalls and time-outs.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvara::testing {

// A one-way latch for handing "it happened" between a server handler and a test.
class Latch {
 public:
  void open();
  // True when opened within `limit` (a guard against hangs, not a timing assertion).
  bool waitOpen(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool isOpen() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = false;
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Register handlers before calling start().
  httplib::Server& server() { return server_; }
  void start();
  // Stops serving and waits for every handler to return; the destructor does it too. A fake
  // whose handlers use members declared after its server calls it first in its destructor.
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;
  // Opened when the server shuts down, so that handlers that hold an answer back can let go.
  const Latch& stopping() const { return stopping_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  Latch stopping_;
};

// Accepts connections and keeps them open without reading a byte or answering.
class SilentTcpServer {
 public:
  SilentTcpServer();
  ~SilentTcpServer();
  SilentTcpServer(const SilentTcpServer&) = delete;
  SilentTcpServer& operator=(const SilentTcpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  int acceptedConnections() const { return accepted_.load(); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> connections_;
  std::mutex mutex_;
  std::thread thread_;
};

// Reads each request whole (its head and its Content-Length body), counts it, then resets the
// connection without answering: the request reached the server, and its answer never arrives.
// With `answeredPerConnection`, that many requests of each connection are answered first ("200",
// "ok", kept alive), so the next one arrives on a connection the client reuses.
class ResettingTcpServer {
 public:
  explicit ResettingTcpServer(int answeredPerConnection = 0);
  ~ResettingTcpServer();
  ResettingTcpServer(const ResettingTcpServer&) = delete;
  ResettingTcpServer& operator=(const ResettingTcpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  // Requests read to their last byte before the reset.
  int requestsRead() const { return read_.load(); }

 private:
  void serve(int connection);

  int answeredPerConnection_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> read_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> serving_;  // one per connection: a kept-alive one must not block
};

// A port on 127.0.0.1 on which nothing listens (connections are refused), held for the rest of
// the process so it stays that way.
int refusedPort();

// A port on 127.0.0.1 that nothing listens on at the moment of asking, for a test that then
// listens there itself (unlike refusedPort(), it is not held).
int freePort();

}  // namespace tolvara::testing
