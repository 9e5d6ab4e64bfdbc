// The transport of a relay session: one WebSocket connection to one relay, carrying text frames.
// Sessions talk to this interface, so tests can put a scripted relay in its place.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvara {

// Opening a relay connection took longer than allowed.
class RelayConnectTimeout : public std::runtime_error {
 public:
  RelayConnectTimeout() : std::runtime_error("connection timed out") {}
};

class RelayConnection {
 public:
  // `onEnd` gets nothing when the relay closed the connection, else the error's text. Both run on
  // the connection's own thread, one at a time.
  struct Handlers {
    std::function<void(const std::string& text)> onMessage;
    std::function<void(const std::optional<std::string>& error)> onEnd;
  };

  virtual ~RelayConnection();
  // Starts delivering incoming text frames; binary frames are dropped. Called once.
  virtual void listen(Handlers handlers) = 0;
  // Writes one text frame; throws when the connection is gone. May be called from any thread,
  // also from inside a handler.
  virtual void send(const std::string& text) = 0;
  // Closes the connection, waiting a short while for the close to finish; never throws.
  virtual void close() = 0;
};

// Opens a connection to a relay address within `timeout`; throws RelayConnectTimeout when the
// time runs out and any other exception when the relay cannot be reached.
using RelayConnector = std::function<std::unique_ptr<RelayConnection>(
    const std::string& url, std::chrono::milliseconds timeout)>;

// WebSocket over TCP ("ws://") or TLS with the system's certificate store ("wss://"); no
// subprotocols and no extra headers.
[[nodiscard]] std::unique_ptr<RelayConnection> webSocketRelayConnector(
    const std::string& url, std::chrono::milliseconds timeout);

}  // namespace tolvara
