#include "adapters/nostr/relay_session.h"

#include <algorithm>
#include <utility>

#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How many different notices a session writes to the log; a relay that sends more is only
// counted, so a flood of notices cannot fill the log.
constexpr std::size_t kLoggedNoticesPerSession = 20;

// Element `index` of a frame when it is text; ids, notices and messages are nothing else.
const std::string* relayFrameText(const Json& frame, std::size_t index) {
  if (frame.size() <= index || !frame[index].is_string()) return nullptr;
  return &frame[index].get_ref<const std::string&>();
}

}  // namespace

std::string RelayAck::text() const {
  std::string out = relay + ": " + std::string(enumName(status));
  if (!message.empty()) out += " (" + message + ")";
  return out;
}

std::string RelayAck::prefix() const {
  if (status != RelayAckStatus::rejected) return {};
  const auto colon = message.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  return asciiLower(trimSpace(message.substr(0, colon)));
}

void RelaySignal::notify() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

std::uint64_t RelaySignal::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool RelaySignal::waitChange(std::uint64_t seen, SteadyClock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return generation_ != seen; });
}

struct RelaySession::Outgoing {
  NostrEvent event;
  std::optional<RelayAck> answer{};
  SteadyClock::time_point started = SteadyClock::now();
  bool retriedAfterAuth = false;
  bool awaitingAuth = false;
  RelayAck refusal{};
  std::vector<Answered> answered{};
};

struct RelaySession::Subscription {
  Json filter;
  std::vector<NostrEvent> events{};
  std::optional<RelayQueryResult> answer{};
  bool retried = false;
  bool awaitingAuth = false;
};

struct RelaySession::Effects {
  struct Write {
    Json message;
    std::function<void()> failed;
  };
  std::vector<Write> writes;
  std::vector<std::function<void()>> callbacks;
};

std::variant<std::shared_ptr<RelaySession>, RelayAck> RelaySession::open(
    const std::string& url, RelaySessionOptions options, std::chrono::milliseconds timeout,
    const RelayConnector& connector) {
  std::unique_ptr<RelayConnection> connection;
  try {
    connection = connector(url, timeout);
    if (!connection) throw std::runtime_error("no connection");
  } catch (const RelayConnectTimeout&) {
    return RelayAck{url, RelayAckStatus::connectionError, "connection timed out"};
  } catch (const std::exception& failure) {
    return RelayAck{url, RelayAckStatus::connectionError,
                    std::string("could not connect: ") + failure.what()};
  }
  if (!options.signal) options.signal = std::make_shared<RelaySignal>();
  std::shared_ptr<RelaySession> session(
      new RelaySession(url, std::move(options), std::move(connection)));
  RelaySession* raw = session.get();
  session->connection_->listen(RelayConnection::Handlers{
      .onMessage = [raw](const std::string& text) { raw->handleFrame(text); },
      .onEnd = [raw](const std::optional<std::string>& error) { raw->handleEnd(error); }});
  return session;
}

RelaySession::RelaySession(std::string url, RelaySessionOptions options,
                           std::unique_ptr<RelayConnection> connection)
    : url_(std::move(url)), options_(std::move(options)), connection_(std::move(connection)) {}

RelaySession::~RelaySession() {
  close();
}

bool RelaySession::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::optional<std::string> RelaySession::lastNotice() const {
  std::lock_guard lock(mutex_);
  return lastNotice_;
}

bool RelaySession::authenticated() const {
  std::lock_guard lock(mutex_);
  return authenticated_;
}

// ---- Incoming frames ----

void RelaySession::handleFrame(const std::string& text) {
  // The bounded reader: a relay decides how deeply its frames nest, and this process must not
  // recurse that deep.
  const std::optional<Json> parsed = json::tryParseText(text);
  if (!parsed) {
    options_.log.debug(url_ + " sent non-JSON frame");
    return;
  }
  const Json& frame = *parsed;
  if (!frame.is_array() || frame.empty() || !frame[0].is_string()) return;
  const std::string& type = frame[0].get_ref<const std::string&>();
  const std::string* first = relayFrameText(frame, 1);
  const std::string* second = relayFrameText(frame, 2);
  if (type == "OK" && frame.size() >= 3) {
    if (!first) return;
    const std::string* message = relayFrameText(frame, 3);
    onOk(*first, frame[2].is_boolean() && frame[2].get<bool>(),
         message ? boundedText(*message) : std::string());
  } else if (type == "AUTH" && first) {
    onChallenge(*first);
  } else if (type == "EVENT" && frame.size() >= 3 && first) {
    auto event = NostrEvent::fromJson(frame[2]);
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(*first);
    if (found != subscriptions_.end() && event) found->second->events.push_back(std::move(*event));
  } else if (type == "EOSE" && first) {
    Effects effects;
    {
      std::lock_guard lock(mutex_);
      const auto found = subscriptions_.find(*first);
      if (found != subscriptions_.end() && !found->second->answer)
        found->second->answer = RelayQueryResult{found->second->events, true};
    }
    apply(effects);
  } else if (type == "CLOSED" && first) {
    onClosed(*first, second ? *second : std::string());
  } else if (type == "NOTICE" && first) {
    onNotice(boundedText(*first));
  }
}

void RelaySession::onNotice(const std::string& notice) {
  bool logIt = false;
  {
    std::lock_guard lock(mutex_);
    lastNotice_ = notice;
    const auto seen =
        std::find_if(notices_.begin(), notices_.end(),
                     [&](const NoticeCount& logged) { return logged.text == notice; });
    if (seen != notices_.end()) {
      ++seen->repeats;
    } else if (notices_.size() < kLoggedNoticesPerSession) {
      notices_.push_back(NoticeCount{notice, 0});
      logIt = true;
    } else {
      ++unloggedNotices_;
    }
  }
  if (logIt) options_.log.info(url_ + " NOTICE: " + notice);
}

void RelaySession::summariseNotices() {
  std::vector<NoticeCount> repeated;
  std::size_t unlogged = 0;
  {
    std::lock_guard lock(mutex_);
    for (NoticeCount& logged : notices_) {
      if (logged.repeats > 0) repeated.push_back(logged);
      logged.repeats = 0;
    }
    unlogged = std::exchange(unloggedNotices_, 0);
  }
  for (const NoticeCount& logged : repeated) {
    options_.log.info(url_ + " NOTICE: " + logged.text + " (" + std::to_string(logged.repeats) +
                      " more " + (logged.repeats == 1 ? "time" : "times") + ")");
  }
  if (unlogged > 0) {
    options_.log.info(url_ + " sent " + std::to_string(unlogged) + " more " +
                      (unlogged == 1 ? "notice" : "notices"));
  }
}

void RelaySession::onOk(const std::string& eventId, bool accepted, const std::string& message) {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    if (lastAuthId_ && *lastAuthId_ == eventId) {
      authenticated_ = accepted;
      authRejected_ = !accepted;
      if (!accepted) options_.log.warn(url_ + " rejected NIP-42 AUTH: " + message);
      endAuthWait(accepted, effects);
    } else {
      const auto found = outgoing_.find(eventId);
      if (found == outgoing_.end() || found->second->answer) return;
      Outgoing& record = *found->second;
      const bool took = accepted || asciiLower(message).starts_with("duplicate:");
      RelayAck ack{url_, took ? RelayAckStatus::accepted : RelayAckStatus::rejected, message};
      if (!took && ack.prefix() == "auth-required" && !record.retriedAfterAuth && !closed_) {
        record.retriedAfterAuth = true;
        record.refusal = ack;
        options_.log.debug(url_ + " asks for NIP-42 sign-in before it takes the note");
        if (authenticated_) {
          effects.writes.push_back({Json::array({"EVENT", record.event.toJson()}),
                                    [this, id = eventId] { refuseAfterFailedResend(id); }});
        } else if (authRejected_) {
          answer(record, ack, effects);
        } else {
          record.awaitingAuth = true;
          beginAuthWait();
        }
      } else {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            SteadyClock::now() - record.started);
        options_.log.debug(url_ + (took ? " accepted " : " refused ") + eventId.substr(0, 8) +
                           " after " + std::to_string(elapsed.count()) + " ms");
        answer(record, ack, effects);
      }
    }
  }
  apply(effects);
}

void RelaySession::onChallenge(const std::string& challenge) {
  NostrEvent event;
  try {
    if (!options_.authSigner) throw std::runtime_error("no signer");
    event = options_.authSigner(url_, challenge);
  } catch (const std::exception& failure) {
    options_.log.warn(url_ + ": could not answer AUTH challenge", failure);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    lastAuthId_ = event.id;
    authenticated_ = false;
    authRejected_ = false;
  }
  if (write(Json::array({"AUTH", event.toJson()}))) {
    options_.log.debug(url_ + ": answered NIP-42 AUTH challenge");
  } else {
    options_.log.warn(url_ + ": could not answer AUTH challenge");
  }
}

void RelaySession::onClosed(const std::string& subscriptionId, const std::string& message) {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(subscriptionId);
    if (found == subscriptions_.end() || found->second->answer) return;
    Subscription& subscription = *found->second;
    if (asciiLower(message).starts_with("auth-required:") && !subscription.retried && !closed_) {
      subscription.retried = true;
      if (authenticated_) {
        effects.writes.push_back(
            {Json::array({"REQ", subscriptionId, subscription.filter}),
             [this, id = subscriptionId] { endSubscriptionAfterFailedRequest(id); }});
      } else if (authRejected_) {
        answerSubscription(subscription, false);
      } else {
        subscription.awaitingAuth = true;
        beginAuthWait();
      }
    } else {
      answerSubscription(subscription, false);
      subscriptions_.erase(found);
    }
  }
  apply(effects);
}

void RelaySession::handleEnd(const std::optional<std::string>& error) {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    if (error) {
      options_.log.warn(url_ + " WebSocket error", std::runtime_error(*error));
      failPending("connection error: " + *error, effects);
    } else {
      failPending("connection closed by relay", effects);
    }
  }
  summariseNotices();
  apply(effects);
}

// ---- State changes, with the lock held ----

void RelaySession::answer(Outgoing& record, RelayAck ack, Effects& effects) {
  record.answer = ack;
  for (Answered& answered : record.answered)
    effects.callbacks.push_back([answered = std::move(answered), ack] { answered(ack); });
  record.answered.clear();
}

void RelaySession::answerSubscription(Subscription& subscription, bool complete) {
  subscription.answer = RelayQueryResult{subscription.events, complete};
}

void RelaySession::failPending(const std::string& reason, Effects& effects) {
  for (auto& [id, record] : outgoing_) {
    if (!record->answer)
      answer(*record, RelayAck{url_, RelayAckStatus::connectionError, reason}, effects);
  }
  for (auto& [id, subscription] : subscriptions_) {
    if (!subscription->answer) answerSubscription(*subscription, false);
  }
  authWaitUntil_.reset();
}

void RelaySession::beginAuthWait() {
  if (!authWaitUntil_) authWaitUntil_ = SteadyClock::now() + options_.authWait;
  if (!authTimer_.joinable()) authTimer_ = std::thread([this] { authTimer(); });
}

void RelaySession::endAuthWait(bool succeeded, Effects& effects) {
  if (!authWaitUntil_) return;
  authWaitUntil_.reset();
  for (auto& [id, record] : outgoing_) {
    if (!record->awaitingAuth) continue;
    record->awaitingAuth = false;
    if (record->answer) continue;
    if (succeeded && !closed_) {
      effects.writes.push_back({Json::array({"EVENT", record->event.toJson()}),
                                [this, eventId = id] { refuseAfterFailedResend(eventId); }});
    } else {
      answer(*record, record->refusal, effects);
    }
  }
  for (auto& [id, subscription] : subscriptions_) {
    if (!subscription->awaitingAuth) continue;
    subscription->awaitingAuth = false;
    if (subscription->answer) continue;
    if (succeeded && !closed_) {
      effects.writes.push_back(
          {Json::array({"REQ", id, subscription->filter}),
           [this, subscriptionId = id] { endSubscriptionAfterFailedRequest(subscriptionId); }});
    } else {
      answerSubscription(*subscription, false);
    }
  }
}

// ---- Effects, without the lock ----

void RelaySession::apply(Effects& effects) {
  for (Effects::Write& write : effects.writes) {
    if (!this->write(write.message) && write.failed) write.failed();
  }
  for (auto& callback : effects.callbacks) callback();
  changed_.notify_all();
  options_.signal->notify();
}

void RelaySession::refuseAfterFailedResend(const std::string& eventId) {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    const auto found = outgoing_.find(eventId);
    if (found == outgoing_.end() || found->second->answer) return;
    answer(*found->second, found->second->refusal, effects);
  }
  apply(effects);
}

void RelaySession::endSubscriptionAfterFailedRequest(const std::string& subscriptionId) {
  {
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(subscriptionId);
    if (found == subscriptions_.end() || found->second->answer) return;
    answerSubscription(*found->second, false);
  }
  Effects none;
  apply(none);
}

bool RelaySession::write(const Json& message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
  }
  try {
    connection_->send(message.dump());
    return true;
  } catch (const std::exception& failure) {
    options_.log.warn(url_ + ": send failed", failure);
    return false;
  }
}

void RelaySession::authTimer() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    if (!authWaitUntil_) {
      changed_.wait(lock);
      continue;
    }
    const auto until = *authWaitUntil_;
    if (SteadyClock::now() < until) {
      changed_.wait_until(lock, until);
      continue;
    }
    Effects effects;
    endAuthWait(false, effects);
    lock.unlock();
    apply(effects);
    lock.lock();
  }
}

// ---- Calls ----

void RelaySession::send(const NostrEvent& event, Answered answered) {
  Effects effects;
  bool writeIt = false;
  {
    std::lock_guard lock(mutex_);
    auto& slot = outgoing_[event.id];
    if (!slot) slot = std::make_shared<Outgoing>(Outgoing{.event = event});
    Outgoing& record = *slot;
    if (record.answer) {
      if (answered)
        effects.callbacks.push_back([answered, ack = *record.answer] { answered(ack); });
    } else {
      if (answered) record.answered.push_back(std::move(answered));
      if (closed_) {
        answer(record, RelayAck{url_, RelayAckStatus::connectionError, "connection closed"},
               effects);
      } else {
        writeIt = true;
      }
    }
  }
  apply(effects);
  if (!writeIt || write(Json::array({"EVENT", event.toJson()}))) return;
  Effects failed;
  {
    std::lock_guard lock(mutex_);
    Outgoing& record = *outgoing_.at(event.id);
    if (!record.answer)
      answer(record, RelayAck{url_, RelayAckStatus::connectionError, "send failed"}, failed);
  }
  apply(failed);
}

std::optional<RelayAck> RelaySession::answerFor(const std::string& eventId) const {
  std::lock_guard lock(mutex_);
  const auto found = outgoing_.find(eventId);
  if (found == outgoing_.end()) throw std::logic_error(eventId + " was not sent to " + url_);
  return found->second->answer;
}

std::optional<RelayAck> RelaySession::awaitAnswer(const std::string& eventId,
                                                  std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  const auto found = outgoing_.find(eventId);
  if (found == outgoing_.end()) throw std::logic_error(eventId + " was not sent to " + url_);
  const std::shared_ptr<Outgoing> record = found->second;
  changed_.wait_for(lock, limit, [&] { return record->answer.has_value(); });
  return record->answer;
}

RelayQueryResult RelaySession::query(const Json& filter, std::chrono::milliseconds timeout) {
  std::string id;
  std::shared_ptr<Subscription> subscription;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return {};
    id = "tolvara-" + std::to_string(++subscriptionCounter_);
    subscription = std::make_shared<Subscription>(Subscription{.filter = filter});
    subscriptions_[id] = subscription;
  }
  if (!write(Json::array({"REQ", id, filter}))) {
    std::lock_guard lock(mutex_);
    subscriptions_.erase(id);
    return {};
  }
  RelayQueryResult result;
  bool stillRegistered = false;
  bool open = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return subscription->answer.has_value(); });
    result = subscription->answer ? *subscription->answer
                                  : RelayQueryResult{subscription->events, false};
    stillRegistered = subscriptions_.erase(id) > 0;
    open = !closed_;
  }
  if (stillRegistered && open) (void)write(Json::array({"CLOSE", id}));
  return result;
}

RelayLookupStatus RelaySession::lookup(const std::string& eventId) {
  const RelayQueryResult result =
      query(Json{{"ids", Json::array({eventId})}}, options_.lookupTimeout);
  for (const NostrEvent& event : result.events) {
    if (event.id == eventId) return RelayLookupStatus::found;
  }
  return result.complete ? RelayLookupStatus::missing : RelayLookupStatus::unknown;
}

void RelaySession::close() {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    failPending("connection closed", effects);
  }
  apply(effects);
  if (connection_) connection_->close();
  summariseNotices();
  if (authTimer_.joinable() && authTimer_.get_id() != std::this_thread::get_id()) authTimer_.join();
}

}  // namespace tolvara
