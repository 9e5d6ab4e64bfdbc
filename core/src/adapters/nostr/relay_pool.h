// The relays of one publishing call: opened in parallel, kept open, reopened on demand, and one
// event broadcast to all of them with bounded waits, a look-up of relays that stay silent and at
// most three send tries. A note counts as published once one relay holds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/nostr/relay_session.h"
#include "util/cancellation_signal.h"
#include "util/logger.h"

namespace tolvara {

struct NostrRelayTimings {
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(8);
  std::chrono::milliseconds openGrace = std::chrono::seconds(3);  // after the first relay opened
  std::chrono::milliseconds firstConfirmWait = std::chrono::seconds(20);
  std::chrono::milliseconds resendConfirmWait = std::chrono::seconds(10);
  std::chrono::milliseconds lookupTimeout = std::chrono::seconds(8);
  // Pauses before the second and third tries; one try more than pauses.
  std::vector<std::chrono::milliseconds> resendPauses{std::chrono::seconds(2),
                                                      std::chrono::seconds(5)};
  std::chrono::milliseconds settleWait = std::chrono::seconds(2);
  std::chrono::milliseconds progressTick = std::chrono::seconds(5);
  std::chrono::milliseconds authWait = std::chrono::seconds(10);
};

class RelayPool {
 public:
  RelayPool(RelayConnector connector, NostrRelayTimings timings, Logger log,
            RelayAuthSigner authSigner);
  ~RelayPool();
  RelayPool(const RelayPool&) = delete;
  RelayPool& operator=(const RelayPool&) = delete;

  // Returns once every relay answered, or `openGrace` after the first one opened; openings
  // still running go on and join the pool when they finish. A cancel ends the wait at once.
  // Never throws.
  void openAll(const std::vector<std::string>& urls,
               const std::shared_ptr<CancellationSignal>& cancellation = nullptr);
  // The open sessions, in the relays' order.
  [[nodiscard]] std::vector<std::shared_ptr<RelaySession>> live() const;
  // The last failed opening of every relay without a session, in the relays' order.
  [[nodiscard]] std::vector<RelayAck> openFailures() const;
  [[nodiscard]] std::vector<std::string> relays() const;
  // The live session of the relay, opened once more when it has none; null when it stays shut
  // or the pool is closed.
  [[nodiscard]] std::shared_ptr<RelaySession> reopen(const std::string& url);
  // Closes every session; nothing opens afterwards. Waits for the pool's background work.
  void close();

  // Runs `work` on a thread of the pool; close() waits for it.
  void background(std::function<void()> work);
  const std::shared_ptr<RelaySignal>& signal() const { return signal_; }
  const NostrRelayTimings& timings() const { return timings_; }

 private:
  bool openOne(const std::string& url);

  RelayConnector connector_;
  NostrRelayTimings timings_;
  Logger log_;
  RelayAuthSigner authSigner_;
  std::shared_ptr<RelaySignal> signal_ = std::make_shared<RelaySignal>();

  mutable std::mutex mutex_;
  std::condition_variable opened_;
  std::vector<std::string> relays_;
  std::map<std::string, std::shared_ptr<RelaySession>> sessions_;
  std::map<std::string, RelayAck> failures_;
  // Replaced sessions stay owned here until the pool goes, so none ends on its own thread.
  std::vector<std::shared_ptr<RelaySession>> retired_;
  std::vector<std::thread> workers_;
  bool closed_ = false;
};

struct BroadcastOutcome {
  std::vector<RelayAck> accepted;  // in the order the relays accepted
  std::vector<RelayAck> failures;  // every relay sent the event that did not accept it
  bool nothingPosted = false;      // certain that no relay holds the event
};

// The run's operations a broadcast reports through and stops by.
struct BroadcastHooks {
  std::function<void(const std::string&)> progress;
  std::function<void(std::chrono::milliseconds)> wait;  // a pause shown as waiting
  std::function<void()> checkCancelled;                 // throws once the run is cancelled
  std::shared_ptr<CancellationSignal> cancellation{};   // wakes the waits at once
};

class RelayBroadcast {
 public:
  RelayBroadcast(RelayPool& pool, Logger log, BroadcastHooks hooks);

  // `label` names the event in progress lines ("the note", "part 2 of 3"). Only the run's
  // cancellation escapes.
  [[nodiscard]] BroadcastOutcome send(const NostrEvent& event, const std::string& label);

 private:
  struct Run;
  void sendOn(const std::shared_ptr<Run>& run, const std::shared_ptr<RelaySession>& session,
              const NostrEvent& event);
  void waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                 const std::string& label);
  void check(const std::shared_ptr<Run>& run, const std::vector<std::string>& silent,
             const std::string& eventId);

  RelayPool& pool_;
  Logger log_;
  BroadcastHooks hooks_;
};

}  // namespace tolvara
