// The one WebSocket client of the core: a connection carrying text frames (Nostr relays speak
// over it) and the wait for the first text message on an address (Reddit's media status).
// Callers talk to the connection interface, so tests can put a scripted peer in its place.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvara {

class CancellationSignal;

// Opening a WebSocket connection took longer than allowed.
class WebSocketConnectTimeout : public std::runtime_error {
 public:
  WebSocketConnectTimeout() : std::runtime_error("connection timed out") {}
};

class WebSocketConnection {
 public:
  // `onEnd` gets nothing when the peer closed the connection, else the error's text. Both run on
  // the connection's own thread, one at a time.
  struct Handlers {
    std::function<void(const std::string& text)> onMessage;
    std::function<void(const std::optional<std::string>& error)> onEnd;
  };

  virtual ~WebSocketConnection();
  // Starts delivering incoming text frames; binary frames are dropped. Called once.
  virtual void listen(Handlers handlers) = 0;
  // Writes one text frame; throws when the connection is gone. May be called from any thread,
  // also from inside a handler.
  virtual void send(const std::string& text) = 0;
  // Closes the connection, waiting at most 2 seconds for the close to finish; never throws.
  virtual void close() = 0;
};

// Opens a connection to an address within `timeout`; throws WebSocketConnectTimeout when the
// time runs out and any other exception when the peer cannot be reached.
using WebSocketConnector = std::function<std::unique_ptr<WebSocketConnection>(
    const std::string& url, std::chrono::milliseconds timeout)>;

// WebSocket over TCP ("ws://") or TLS with the system's certificate store ("wss://"); no
// subprotocols and no extra headers. A fired `cancel` stops the opening with an exception.
[[nodiscard]] std::unique_ptr<WebSocketConnection> openWebSocket(
    const std::string& url, std::chrono::milliseconds timeout,
    const CancellationSignal* cancel = nullptr);

// The first text message on `url` (binary frames are skipped): the opening may take `timeout`,
// and the message `timeout` again; the connection is closed in every case. Nothing when `cancel`
// fires first. A failure to connect, a time-out, or a stream that ends before a text message is
// thrown.
[[nodiscard]] std::optional<std::string> webSocketFirstMessage(
    const std::string& url, std::chrono::milliseconds timeout,
    const CancellationSignal* cancel = nullptr);

}  // namespace tolvara
