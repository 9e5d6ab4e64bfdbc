// Stopping a publish run: one-way and cooperative. Work checks the signal where it can stop
// safely and throws the exception below.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tolvara {

// Raised when work notices that its run was cancelled. `betweenAttempts` is true only when no
// attempt of the request can have reached the server (the HTTP client stopped before sending an
// attempt, or cut off a watched upload before its last byte); the adapter context lets such a
// cancellation through as a plain one and treats the other as possibly delivered.
class OperationCancelledException : public std::runtime_error {
 public:
  // The two shared instances; every throw copies one of them.
  static const OperationCancelledException& instance(bool betweenAttempts);
  [[noreturn]] static void raise(bool betweenAttempts);

  bool betweenAttempts() const { return betweenAttempts_; }

 private:
  explicit OperationCancelledException(bool betweenAttempts);
  bool betweenAttempts_;
};

// Thread-safe; once cancelled it stays cancelled. Waiters either poll `isCancelled`, wait with
// `waitFor`, or register a wake-up with `onCancel` to end a wait of their own.
class CancellationSignal {
 public:
  CancellationSignal() = default;
  CancellationSignal(const CancellationSignal&) = delete;
  CancellationSignal& operator=(const CancellationSignal&) = delete;

  // Fires the signal; a second call does nothing.
  void cancel();
  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Throws the shared OperationCancelledException (betweenAttempts false) once cancelled.
  void throwIfCancelled() const;

  // Waits until `duration` has passed or the signal fires; true when it fired.
  bool waitFor(std::chrono::nanoseconds duration) const;

  // A registered wake-up: runs once when the signal fires (at once when it already has) and is
  // removed when the registration is destroyed. The callback must be quick and must not call
  // back into this signal.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    friend class CancellationSignal;
    Registration(const CancellationSignal* signal, std::uint64_t id) : signal_(signal), id_(id) {}
    void reset();
    const CancellationSignal* signal_ = nullptr;
    std::uint64_t id_ = 0;
  };
  [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

 private:
  void remove(std::uint64_t id) const;

  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::map<std::uint64_t, std::function<void()>> callbacks_;
  mutable std::uint64_t nextId_ = 1;
};

}  // namespace tolvara
