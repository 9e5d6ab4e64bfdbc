// A WebSocket server for tests on 127.0.0.1 (Boost.Beast): every connection that arrives gets
// the frames of the current script, then is closed or held open until the client goes; a script
// with a responder also answers each frame the client sends, as the responder says. It can also
// accept connections and never answer the upgrade, for a peer that never gets ready.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvara::testing {

// One connection, as a responder sees it.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  // A text frame to the client, after those already queued.
  virtual void send(std::string text) = 0;
  // Ends the connection at once: no close frame, frames still queued are lost.
  virtual void drop() = 0;
  // The connection's number: 1 for the first the server accepted, then 2, and so on.
  [[nodiscard]] virtual int number() const = 0;
};

// Called on the server's thread for every frame the client sends on a connection.
using WebSocketResponder = std::function<void(const std::string& frame, WebSocketPeer& peer)>;

struct WebSocketScript {
  struct Frame {
    std::string text;
    bool binary = false;
  };
  std::vector<Frame> frames{};
  bool closeAfter = false;  // else the connection stays open until the client closes it
  bool handshake = true;    // false: the upgrade request is never answered
  WebSocketResponder respond{};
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
