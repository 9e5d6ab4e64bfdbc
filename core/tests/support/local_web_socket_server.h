// A WebSocket server for tests on 127.0.0.1 (Boost.Beast): every connection that arrives gets
// the frames of the current script, then is closed or held open until the client goes. It can
// also accept connections and never answer the upgrade, for a peer that never gets ready.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvara::testing {

struct WebSocketScript {
  struct Frame {
    std::string text;
    bool binary = false;
  };
  std::vector<Frame> frames{};
  bool closeAfter = false;  // else the connection stays open until the client closes it
  bool handshake = true;    // false: the upgrade request is never answered
};

class LocalWebSocketServer {
 public:
  LocalWebSocketServer();
  ~LocalWebSocketServer();
  LocalWebSocketServer(const LocalWebSocketServer&) = delete;
  LocalWebSocketServer& operator=(const LocalWebSocketServer&) = delete;

  // For the connections that arrive from now on.
  void setScript(WebSocketScript script);
  // "ws://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;
  // The request targets of the upgrades so far, in order.
  std::vector<std::string> targets() const;
  // Connections whose client closed them (or went away) after the script ran.
  int closedByClient() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolvara::testing
