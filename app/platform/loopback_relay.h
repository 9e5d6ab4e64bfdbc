// The small HTTP listener on the loopback interface that receives a browser sign-in's redirect
// for networks that only accept http://127.0.0.1 or http://localhost as redirect, and keeps the
// request that is the sign-in's answer. With a target address it answers the provider's redirect
// with a redirect to that address carrying the same query; without one (nothing on this platform
// receives the application's own scheme) it tells the browser the sign-in is complete. It runs
// on a thread of its own, so any thread may start, wait on, restart and close it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/url.h"

namespace tolvara {

// The port of a loopback redirect could not be opened.
class LoopbackRelayUnavailable : public std::runtime_error {
 public:
  LoopbackRelayUnavailable(int port, std::optional<int> code);
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::optional<int> code() const { return code_; }
  // The system refused the port (as opposed to another program holding it).
  [[nodiscard]] bool refused() const;

 private:
  int port_;
  std::optional<int> code_;
};

// The callback address with the request's raw query put in (unchanged for an empty query).
[[nodiscard]] std::string relayTarget(const std::string& target, const std::string& rawQuery);
// The page sent with the redirect, for browsers that do not follow it on their own.
[[nodiscard]] std::string relayPage(const std::string& target);

// Whether a request's query is the answer the sign-in waits for.
using RelayAcceptance = std::function<bool(const QueryParameters& query)>;

// What any local program could otherwise use to exhaust the application's file descriptors: the
// relay holds at most `maxConnections` at once and closes any further one at once, and drops a
// connection that has not sent its request within `requestTimeout`.
struct LoopbackRelayLimits {
  std::size_t maxConnections = 16;
  std::chrono::milliseconds requestTimeout{10'000};
};

class LoopbackRelay {
 public:
  // Binds the redirect address's host and port ("localhost" also binds ::1 when it can) and
  // starts listening. `accept` picks the answer; without it the first request with a query is.
  // An empty `target` keeps the answer here and shows the browser a closing page.
  // Throws LoopbackRelayUnavailable when the port cannot be opened.
  static std::unique_ptr<LoopbackRelay> start(const Url& redirect, const std::string& target,
                                              RelayAcceptance accept = {},
                                              LoopbackRelayLimits limits = {});

  ~LoopbackRelay();
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  // Stops for good; returns once no socket of the relay is open any more.
  void close();
  // Rebinds the same address (the sign-in already told the network this redirect). If that
  // fails the relay stays down; a closed relay ignores it.
  void restart();
  // What a broken listener reports: up to three automatic restarts, then the relay stays down.
  void listenerLost();
  // Whether a listening socket is open.
  [[nodiscard]] bool listening() const;

  // The full address of the accepted answer, once one arrived (kept after close).
  [[nodiscard]] std::optional<std::string> receivedUri() const;
  // Blocks until the answer arrives or `stop` says to give up (asked at least every `tick`).
  std::optional<std::string> waitForAnswer(const std::function<bool()>& stop,
                                           std::chrono::milliseconds tick) const;

 private:
  struct State;
  class Server;
  explicit LoopbackRelay(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tolvara
