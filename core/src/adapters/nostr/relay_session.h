// One Nostr relay conversation (NIP-01 over a RelayConnection): publish an event and wait for its
// OK, run a time-limited query, ask whether the relay holds an event,
// and answer NIP-42 sign-in challenges. It never gives up on its own; an event or query refused
// with "auth-required" is sent once more after the relay accepted the session's sign-in.
// Thread-safe: the connection's thread delivers frames while callers send and wait.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "adapters/nostr/nostr_event.h"
#include "adapters/nostr/relay_connection.h"
#include "util/enum_names.h"
#include "util/logger.h"

namespace tolvara {

enum class RelayAckStatus { accepted, rejected, timeout, connectionError };

template <>
struct EnumTraits<RelayAckStatus> {
  static constexpr std::array<std::string_view, 4> names{"accepted", "rejected", "timeout",
                                                         "connectionError"};
};

// A relay's answer to one event.
struct RelayAck {
  std::string relay;
  RelayAckStatus status = RelayAckStatus::connectionError;
  std::string message;  // the relay's OK message, or what went wrong with the transport
  bool operator==(const RelayAck&) const = default;

  // "<relay>: <status>" and " (<message>)" when there is one.
  [[nodiscard]] std::string text() const;
  // NIP-01's machine-readable prefix of a refusal ("invalid", "auth-required", ...), lowercase;
  // empty for every other answer.
  [[nodiscard]] std::string prefix() const;
};

enum class RelayLookupStatus { found, missing, unknown };

struct RelayQueryResult {
  std::vector<NostrEvent> events;  // in arrival order
  bool complete = false;           // EOSE arrived: nothing stored is missing
};

// Signs the NIP-42 answer to a relay's challenge.
using RelayAuthSigner =
    std::function<NostrEvent(const std::string& relayUrl, const std::string& challenge)>;

// Wakes whoever waits on several sessions at once: every change of a session that shares it
// moves its generation on.
class RelaySignal {
 public:
  void notify();
  [[nodiscard]] std::uint64_t generation() const;
  // Waits until the generation differs from `seen` or the deadline passes; true on a change.
  bool waitChange(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

struct RelaySessionOptions {
  Logger log;
  RelayAuthSigner authSigner{};
  std::chrono::milliseconds authWait = std::chrono::seconds(10);
  std::chrono::milliseconds lookupTimeout = std::chrono::seconds(8);
  std::shared_ptr<RelaySignal> signal{};  // a session of its own when none is shared
};

class RelaySession : public std::enable_shared_from_this<RelaySession> {
 public:
  using Answered = std::function<void(const RelayAck&)>;

  // A listening session, or the connectionError answer for a relay that could not be opened.
  // Never throws.
  [[nodiscard]] static std::variant<std::shared_ptr<RelaySession>, RelayAck> open(
      const std::string& url, RelaySessionOptions options, std::chrono::milliseconds timeout,
      const RelayConnector& connector);

  ~RelaySession();
  RelaySession(const RelaySession&) = delete;
  RelaySession& operator=(const RelaySession&) = delete;

  // Sends the event; a repeated send of the same event keeps the first answer. `answered` runs
  // once with the answer (at once when there already is one), on whichever thread has it.
  void send(const NostrEvent& event, Answered answered = {});
  // The answer so far. Throws std::logic_error when the event was never sent here.
  [[nodiscard]] std::optional<RelayAck> answerFor(const std::string& eventId) const;
  // Waits at most `limit` for the answer.
  [[nodiscard]] std::optional<RelayAck> awaitAnswer(const std::string& eventId,
                                                    std::chrono::milliseconds limit) const;
  // Blocks until EOSE, CLOSED, a lost connection or the time limit.
  [[nodiscard]] RelayQueryResult query(const Json& filter, std::chrono::milliseconds timeout);
  [[nodiscard]] RelayLookupStatus lookup(const std::string& eventId);
  void close();

  const std::string& url() const { return url_; }
  [[nodiscard]] bool closed() const;
  [[nodiscard]] std::optional<std::string> lastNotice() const;
  [[nodiscard]] bool authenticated() const;

 private:
  struct Outgoing;
  struct Subscription;
  // What a frame handler does once the lock is let go: frames to write and callbacks to run.
  struct Effects;

  RelaySession(std::string url, RelaySessionOptions options,
               std::unique_ptr<RelayConnection> connection);

  void handleFrame(const std::string& text);
  void handleEnd(const std::optional<std::string>& error);
  void onOk(const std::string& eventId, bool accepted, const std::string& message);
  void onChallenge(const std::string& challenge);
  void onClosed(const std::string& subscriptionId, const std::string& message);
  // A notice is logged the first time it comes; repeats are only counted, and summed up in the
  // log when the session ends.
  void onNotice(const std::string& notice);
  void summariseNotices();
  // Everything below with the lock held.
  void answer(Outgoing& record, RelayAck ack, Effects& effects);
  static void answerSubscription(Subscription& subscription, bool complete);
  void failPending(const std::string& reason, Effects& effects);
  void beginAuthWait();
  void endAuthWait(bool succeeded, Effects& effects);
  // Without the lock: writes, callbacks, wake-ups.
  void apply(Effects& effects);
  void refuseAfterFailedResend(const std::string& eventId);
  void endSubscriptionAfterFailedRequest(const std::string& subscriptionId);
  bool write(const Json& message);
  void authTimer();

  std::string url_;
  RelaySessionOptions options_;
  std::unique_ptr<RelayConnection> connection_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<Outgoing>> outgoing_;
  std::map<std::string, std::shared_ptr<Subscription>> subscriptions_;
  int subscriptionCounter_ = 0;
  bool closed_ = false;
  std::optional<std::string> lastAuthId_;
  bool authenticated_ = false;
  bool authRejected_ = false;
  std::optional<std::chrono::steady_clock::time_point> authWaitUntil_;
  std::thread authTimer_;
  std::optional<std::string> lastNotice_;
  struct NoticeCount {
    std::string text;
    std::size_t repeats = 0;
  };
  std::vector<NoticeCount> notices_;  // the notices logged so far
  std::size_t unloggedNotices_ = 0;
};

}  // namespace tolvara
