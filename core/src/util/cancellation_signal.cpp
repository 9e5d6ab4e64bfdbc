#include "util/cancellation_signal.h"

namespace tolvara {

OperationCancelledException::OperationCancelledException(bool betweenAttempts)
    : std::runtime_error("The operation was cancelled"), betweenAttempts_(betweenAttempts) {}

const OperationCancelledException& OperationCancelledException::instance(bool betweenAttempts) {
  static const OperationCancelledException during(false);
  static const OperationCancelledException between(true);
  return betweenAttempts ? between : during;
}

void OperationCancelledException::raise(bool betweenAttempts) {
  throw instance(betweenAttempts);
}

void CancellationSignal::cancel() {
  // Callbacks run under the lock so that a registration being destroyed waits for them.
  std::lock_guard lock(mutex_);
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  for (auto& [id, callback] : callbacks_) callback();
  callbacks_.clear();
  changed_.notify_all();
}

void CancellationSignal::throwIfCancelled() const {
  if (isCancelled()) OperationCancelledException::raise(false);
}

bool CancellationSignal::waitFor(std::chrono::nanoseconds duration) const {
  std::unique_lock lock(mutex_);
  if (duration <= std::chrono::nanoseconds::zero()) return isCancelled();
  return changed_.wait_for(lock, duration, [this] { return isCancelled(); });
}

CancellationSignal::Registration CancellationSignal::onCancel(
    std::function<void()> callback) const {
  {
    std::lock_guard lock(mutex_);
    if (!isCancelled()) {
      const std::uint64_t id = nextId_++;
      callbacks_.emplace(id, std::move(callback));
      return Registration(this, id);
    }
  }
  callback();
  return Registration();
}

void CancellationSignal::remove(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  callbacks_.erase(id);
}

CancellationSignal::Registration::Registration(Registration&& other) noexcept
    : signal_(other.signal_), id_(other.id_) {
  other.signal_ = nullptr;
}

CancellationSignal::Registration& CancellationSignal::Registration::operator=(
    Registration&& other) noexcept {
  if (this != &other) {
    reset();
    signal_ = other.signal_;
    id_ = other.id_;
    other.signal_ = nullptr;
  }
  return *this;
}

CancellationSignal::Registration::~Registration() {
  reset();
}

void CancellationSignal::Registration::reset() {
  if (signal_) signal_->remove(id_);
  signal_ = nullptr;
}

}  // namespace tolvara
