#include "util/change_notifier.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

namespace tolvara {

// One subscribed listener. `running` holds the thread of every call in progress, so that
// unsubscribing can wait for the calls on other threads while a listener that unsubscribes
// itself (or another listener further up its own stack) does not wait on itself.
struct ChangeNotifier::Entry {
  Listener listener;
  bool cancelled = false;
  std::vector<std::thread::id> running;
};

struct ChangeNotifier::Subscription::State {
  std::mutex mutex;
  std::condition_variable callEnded;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::shared_ptr<Entry>> listeners;
};

ChangeNotifier::Subscription::Subscription(Subscription&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
  other.id_ = 0;
}

ChangeNotifier::Subscription& ChangeNotifier::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

ChangeNotifier::Subscription::~Subscription() {
  cancel();
}

void ChangeNotifier::Subscription::cancel() {
  if (auto state = state_.lock()) {
    std::unique_lock lock(state->mutex);
    const auto found = state->listeners.find(id_);
    if (found != state->listeners.end()) {
      const std::shared_ptr<Entry> entry = found->second;
      state->listeners.erase(found);
      entry->cancelled = true;
      const std::thread::id self = std::this_thread::get_id();
      state->callEnded.wait(lock, [&] {
        return std::all_of(entry->running.begin(), entry->running.end(),
                           [&](std::thread::id id) { return id == self; });
      });
    }
  }
  state_.reset();
  id_ = 0;
}

ChangeNotifier::ChangeNotifier() : state_(std::make_shared<Subscription::State>()) {}

ChangeNotifier::Subscription ChangeNotifier::subscribe(Listener listener) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->nextId++;
  auto entry = std::make_shared<Entry>();
  entry->listener = std::move(listener);
  state_->listeners.emplace(id, std::move(entry));
  return Subscription(state_, id);
}

void ChangeNotifier::notify() const {
  std::vector<std::shared_ptr<Entry>> current;
  {
    std::lock_guard lock(state_->mutex);
    current.reserve(state_->listeners.size());
    for (const auto& [id, entry] : state_->listeners) current.push_back(entry);
  }
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& entry : current) {
    {
      // A listener unsubscribed since the copy above is skipped; one still subscribed is marked
      // as running under the same lock that unsubscribing takes.
      std::lock_guard lock(state_->mutex);
      if (entry->cancelled) continue;
      entry->running.push_back(self);
    }
    try {
      entry->listener();
    } catch (...) {
      // One failing listener must not hide the change from the others, nor fail the save
      // that has already reached the disk.
    }
    {
      std::lock_guard lock(state_->mutex);
      entry->running.erase(std::find(entry->running.begin(), entry->running.end(), self));
    }
    state_->callEnded.notify_all();
  }
}

}  // namespace tolvara
