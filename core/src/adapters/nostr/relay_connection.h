// The transport of a relay session: one WebSocket connection to one relay, carrying text frames.
// Sessions talk to this interface, so tests can put a scripted relay in its place.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "http/web_socket.h"

namespace tolvara {

using RelayConnectTimeout = WebSocketConnectTimeout;
using RelayConnection = WebSocketConnection;
// Opens a connection to a relay address within `timeout`; throws RelayConnectTimeout when the
// time runs out and any other exception when the relay cannot be reached.
using RelayConnector = WebSocketConnector;

[[nodiscard]] inline std::unique_ptr<RelayConnection> webSocketRelayConnector(
    const std::string& url, std::chrono::milliseconds timeout) {
  return openWebSocket(url, timeout);
}

}  // namespace tolvara
