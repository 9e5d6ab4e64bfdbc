#include "util/change_notifier.h"

#include <vector>

namespace tolvara {

struct ChangeNotifier::Subscription::State {
  std::mutex mutex;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::shared_ptr<const Listener>> listeners;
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
    std::lock_guard lock(state->mutex);
    state->listeners.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

ChangeNotifier::ChangeNotifier() : state_(std::make_shared<Subscription::State>()) {}

ChangeNotifier::Subscription ChangeNotifier::subscribe(Listener listener) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->nextId++;
  state_->listeners.emplace(id, std::make_shared<const Listener>(std::move(listener)));
  return Subscription(state_, id);
}

void ChangeNotifier::notify() const {
  std::vector<std::shared_ptr<const Listener>> current;
  {
    std::lock_guard lock(state_->mutex);
    current.reserve(state_->listeners.size());
    for (const auto& [id, listener] : state_->listeners) current.push_back(listener);
  }
  for (const auto& listener : current) {
    try {
      (*listener)();
    } catch (...) {
      // One failing listener must not hide the change from the others, nor fail the save
      // that has already reached the disk.
    }
  }
}

}  // namespace tolvara
