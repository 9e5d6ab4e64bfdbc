#include "adapters/nostr/relay_pool.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "util/joined.h"

namespace tolvara {

namespace {

using PoolClock = std::chrono::steady_clock;

}  // namespace

// ---- Pool ----

RelayPool::RelayPool(RelayConnector connector, NostrRelayTimings timings, Logger log,
                     RelayAuthSigner authSigner)
    : connector_(std::move(connector)),
      timings_(std::move(timings)),
      log_(std::move(log)),
      authSigner_(std::move(authSigner)) {}

RelayPool::~RelayPool() {
  close();
}

void RelayPool::background(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  workers_.emplace_back(std::move(work));
}

void RelayPool::openAll(const std::vector<std::string>& urls,
                        const std::shared_ptr<CancellationSignal>& cancellation) {
  if (urls.empty()) return;
  struct Count {
    std::size_t outstanding = 0;
    std::optional<PoolClock::time_point> firstOpened;
  };
  auto count = std::make_shared<Count>();
  {
    std::lock_guard lock(mutex_);
    for (const std::string& url : urls) {
      if (std::find(relays_.begin(), relays_.end(), url) == relays_.end()) relays_.push_back(url);
    }
    count->outstanding = urls.size();
  }
  for (const std::string& url : urls) {
    background([this, url, count] {
      const bool opened = openOne(url);
      {
        std::lock_guard lock(mutex_);
        --count->outstanding;
        if (opened && !count->firstOpened) count->firstOpened = PoolClock::now();
      }
      opened_.notify_all();
    });
  }
  CancellationSignal::Registration wake;
  if (cancellation) {
    wake = cancellation->onCancel([this] {
      std::lock_guard lock(mutex_);
      opened_.notify_all();
    });
  }
  std::unique_lock lock(mutex_);
  while (count->outstanding > 0 && !(cancellation && cancellation->isCancelled())) {
    if (count->firstOpened) {
      const auto until = *count->firstOpened + timings_.openGrace;
      if (PoolClock::now() >= until) break;
      opened_.wait_until(lock, until);
    } else {
      opened_.wait(lock);
    }
  }
}

bool RelayPool::openOne(const std::string& url) {
  auto opened = RelaySession::open(url,
                                   RelaySessionOptions{.log = log_,
                                                       .authSigner = authSigner_,
                                                       .authWait = timings_.authWait,
                                                       .lookupTimeout = timings_.lookupTimeout,
                                                       .signal = signal_},
                                   timings_.connectTimeout, connector_);
  if (auto* failure = std::get_if<RelayAck>(&opened)) {
    {
      std::lock_guard lock(mutex_);
      failures_[url] = *failure;
    }
    log_.warn("Nostr relay " + failure->text());
    return false;
  }
  auto session = std::get<std::shared_ptr<RelaySession>>(std::move(opened));
  std::shared_ptr<RelaySession> older;
  bool poolClosed = false;
  {
    std::lock_guard lock(mutex_);
    poolClosed = closed_;
    if (poolClosed) {
      retired_.push_back(session);
    } else {
      older = sessions_[url];
      sessions_[url] = session;
      failures_.erase(url);
      if (older) retired_.push_back(older);
    }
  }
  if (poolClosed) {
    session->close();
    return false;
  }
  if (older) older->close();
  return true;
}

std::vector<std::shared_ptr<RelaySession>> RelayPool::live() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<RelaySession>> out;
  if (closed_) return out;
  for (const std::string& url : relays_) {
    const auto found = sessions_.find(url);
    if (found != sessions_.end() && !found->second->closed()) out.push_back(found->second);
  }
  return out;
}

std::vector<RelayAck> RelayPool::openFailures() const {
  std::lock_guard lock(mutex_);
  std::vector<RelayAck> out;
  for (const std::string& url : relays_) {
    if (sessions_.contains(url)) continue;
    if (const auto found = failures_.find(url); found != failures_.end())
      out.push_back(found->second);
  }
  return out;
}

std::vector<std::string> RelayPool::relays() const {
  std::lock_guard lock(mutex_);
  return relays_;
}

std::shared_ptr<RelaySession> RelayPool::reopen(const std::string& url) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return nullptr;
    const auto found = sessions_.find(url);
    if (found != sessions_.end() && !found->second->closed()) return found->second;
  }
  if (!openOne(url)) return nullptr;
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(url);
  if (found == sessions_.end() || found->second->closed()) return nullptr;
  return found->second;
}

void RelayPool::close() {
  std::vector<std::shared_ptr<RelaySession>> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [url, session] : sessions_) open.push_back(session);
  }
  // Each close may wait a moment for its relay; they wait side by side.
  std::vector<std::thread> closing;
  for (const auto& session : open) closing.emplace_back([session] { session->close(); });
  for (std::thread& thread : closing) thread.join();
  signal_->notify();
  for (;;) {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    if (workers.empty()) break;
    for (std::thread& worker : workers) worker.join();
  }
  // Sessions that finished opening after the close above.
  std::vector<std::shared_ptr<RelaySession>> late;
  {
    std::lock_guard lock(mutex_);
    late = retired_;
  }
  for (const auto& session : late) session->close();
}

// ---- Broadcast ----

struct RelayBroadcast::Run {
  struct State {
    std::shared_ptr<RelaySession> session;
    std::optional<RelayAck> answer;
    std::optional<RelayLookupStatus> lookup;
  };
  std::mutex mutex;
  std::vector<std::string> order;
  std::map<std::string, State> states;
  std::vector<std::string> accepted;

  bool someAccepted() {
    std::lock_guard lock(mutex);
    return !accepted.empty();
  }
  bool allAnswered() {
    std::lock_guard lock(mutex);
    return std::all_of(states.begin(), states.end(),
                       [](const auto& entry) { return entry.second.answer.has_value(); });
  }
  void accept(const std::string& url) {
    if (std::find(accepted.begin(), accepted.end(), url) == accepted.end()) accepted.push_back(url);
  }
};

RelayBroadcast::RelayBroadcast(RelayPool& pool, Logger log, BroadcastHooks hooks)
    : pool_(pool), log_(std::move(log)), hooks_(std::move(hooks)) {}

void RelayBroadcast::sendOn(const std::shared_ptr<Run>& run,
                            const std::shared_ptr<RelaySession>& session, const NostrEvent& event) {
  const std::string url = session->url();
  {
    std::lock_guard lock(run->mutex);
    auto [entry, added] = run->states.try_emplace(url);
    if (added) run->order.push_back(url);
    Run::State& state = entry->second;
    if (state.session == session && state.answer) return;
    if (state.session != session) state.answer.reset();
    state.session = session;
  }
  std::weak_ptr<Run> weak = run;
  const RelaySession* sentOn = session.get();
  auto signal = pool_.signal();
  session->send(event, [weak, sentOn, url, signal](const RelayAck& ack) {
    const auto alive = weak.lock();
    if (!alive) return;
    {
      std::lock_guard lock(alive->mutex);
      Run::State& state = alive->states[url];
      if (state.session.get() != sentOn) return;
      state.answer = ack;
      if (ack.status == RelayAckStatus::accepted) alive->accept(url);
    }
    signal->notify();
  });
}

void RelayBroadcast::waitUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds limit, const std::string& label) {
  const auto& timings = pool_.timings();
  const auto start = PoolClock::now();
  const auto deadline = start + limit;
  auto nextTick = start + timings.progressTick;
  int ticks = 0;
  for (;;) {
    const std::uint64_t seen = pool_.signal()->generation();
    if (condition()) return;
    if (hooks_.checkCancelled) hooks_.checkCancelled();
    const auto now = PoolClock::now();
    if (now >= deadline) return;
    if (!label.empty() && now >= nextTick) {
      ++ticks;
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::seconds>(timings.progressTick * ticks);
      if (hooks_.progress) {
        hooks_.progress("Waiting for the relays to confirm " + label + " (" +
                        std::to_string(elapsed.count()) + " s)");
      }
      nextTick += timings.progressTick;
      continue;
    }
    pool_.signal()->waitChange(seen, label.empty() ? deadline : std::min(deadline, nextTick));
  }
}

void RelayBroadcast::check(const std::shared_ptr<Run>& run, const std::vector<std::string>& silent,
                           const std::string& eventId) {
  auto finished = std::make_shared<std::atomic<std::size_t>>(0);
  auto signal = pool_.signal();
  for (const std::string& url : silent) {
    std::shared_ptr<RelaySession> session;
    {
      std::lock_guard lock(run->mutex);
      session = run->states[url].session;
    }
    pool_.background([this, run, url, session, eventId, finished, signal] {
      try {
        std::shared_ptr<RelaySession> asked = session;
        if (!asked || asked->closed()) asked = pool_.reopen(url);
        if (!asked) {
          std::lock_guard lock(run->mutex);
          run->states[url].lookup = RelayLookupStatus::unknown;
        } else {
          const RelayLookupStatus status = asked->lookup(eventId);
          std::lock_guard lock(run->mutex);
          Run::State& state = run->states[url];
          state.lookup = status;
          const bool accepted = state.answer && state.answer->status == RelayAckStatus::accepted;
          if (status == RelayLookupStatus::found && !accepted) {
            log_.info("Nostr relay " + url + " has the note although it sent no OK");
            state.answer = RelayAck{url, RelayAckStatus::accepted, "no OK, but it has the note"};
            run->accept(url);
          }
        }
      } catch (const std::exception& failure) {
        log_.warn("Nostr relay check failed", failure);
      }
      ++*finished;
      signal->notify();
    });
  }
  for (;;) {
    const std::uint64_t seen = signal->generation();
    if (*finished >= silent.size() || run->someAccepted()) return;
    if (hooks_.checkCancelled) hooks_.checkCancelled();
    signal->waitChange(seen, PoolClock::now() + pool_.timings().lookupTimeout);
  }
}

BroadcastOutcome RelayBroadcast::send(const NostrEvent& event, const std::string& label) {
  auto run = std::make_shared<Run>();
  CancellationSignal::Registration wake;
  if (hooks_.cancellation) {
    auto signal = pool_.signal();
    wake = hooks_.cancellation->onCancel([signal] { signal->notify(); });
  }
  auto reopenAll = [this](const std::vector<std::string>& urls) {
    std::vector<std::shared_ptr<RelaySession>> back(urls.size());
    std::vector<std::thread> openings;
    for (std::size_t i = 0; i < urls.size(); ++i)
      openings.emplace_back([this, &back, &urls, i] { back[i] = pool_.reopen(urls[i]); });
    for (std::thread& opening : openings) opening.join();
    return back;
  };

  if (pool_.live().empty()) {
    (void)reopenAll(pool_.relays());
    if (hooks_.checkCancelled) hooks_.checkCancelled();
  }
  for (const auto& session : pool_.live()) sendOn(run, session, event);
  {
    std::lock_guard lock(run->mutex);
    if (run->states.empty()) return BroadcastOutcome{{}, pool_.openFailures(), true};
  }
  const auto& timings = pool_.timings();
  auto settled = [&run] { return run->someAccepted() || run->allAnswered(); };
  waitUntil(settled, timings.firstConfirmWait, label);

  const std::size_t tries = timings.resendPauses.size() + 1;
  auto silentNow = [&run] {
    std::lock_guard lock(run->mutex);
    std::vector<std::string> out;
    for (const std::string& url : run->order) {
      const auto& answer = run->states[url].answer;
      if (!answer || answer->status == RelayAckStatus::connectionError) out.push_back(url);
    }
    return out;
  };
  for (std::size_t t = 0; t < tries; ++t) {
    if (run->someAccepted()) break;
    const std::vector<std::string> silent = silentNow();
    if (silent.empty()) break;
    if (hooks_.progress)
      hooks_.progress("No relay has confirmed " + label + " yet. Checking whether a relay has it");
    check(run, silent, event.id);
    if (hooks_.checkCancelled) hooks_.checkCancelled();
    if (run->someAccepted() || t + 1 == tries) break;
    if (hooks_.wait) hooks_.wait(timings.resendPauses[t]);
    if (hooks_.checkCancelled) hooks_.checkCancelled();
    if (hooks_.progress) {
      hooks_.progress("Sending " + label + " again (try " + std::to_string(t + 2) + " of " +
                      std::to_string(tries) + ")");
    }
    for (const auto& session : reopenAll(silentNow())) {
      if (session) sendOn(run, session, event);
    }
    if (hooks_.checkCancelled) hooks_.checkCancelled();
    for (const auto& session : pool_.live()) {
      bool known = false;
      {
        std::lock_guard lock(run->mutex);
        known = run->states.contains(session->url());
      }
      if (!known) sendOn(run, session, event);
    }
    waitUntil(settled, timings.resendConfirmWait, label);
  }
  if (run->someAccepted()) waitUntil([&run] { return run->allAnswered(); }, timings.settleWait, "");

  BroadcastOutcome outcome;
  std::lock_guard lock(run->mutex);
  for (const std::string& url : run->accepted) outcome.accepted.push_back(*run->states[url].answer);
  bool allWithout = true;
  for (const std::string& url : run->order) {
    const Run::State& state = run->states[url];
    const bool accepted = state.answer && state.answer->status == RelayAckStatus::accepted;
    if (accepted) continue;
    const bool refused = state.answer && state.answer->status == RelayAckStatus::rejected;
    const bool missing = state.lookup == RelayLookupStatus::missing;
    if (!refused && !missing) allWithout = false;
    if (refused) {
      outcome.failures.push_back(*state.answer);
      continue;
    }
    std::vector<std::string> parts;
    parts.push_back(state.answer ? state.answer->message : "no OK");
    if (missing) parts.emplace_back("checked: it does not have the note");
    if (state.lookup == RelayLookupStatus::unknown)
      parts.emplace_back("no answer when asked for the note");
    if (state.session) {
      const auto notice = state.session->lastNotice();
      if (notice && !notice->empty()) parts.push_back("NOTICE: " + *notice);
    }
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    const RelayAckStatus status = missing        ? RelayAckStatus::timeout
                                  : state.answer ? state.answer->status
                                                 : RelayAckStatus::timeout;
    outcome.failures.push_back(RelayAck{url, status, joined(parts, "; ")});
  }
  outcome.nothingPosted = outcome.accepted.empty() && allWithout;
  return outcome;
}

}  // namespace tolvara
