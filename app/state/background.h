// Runs core work on the worker pool and hands its result back to the UI thread. The result is
// dropped when the guarding object is gone by then (the check happens on the UI thread, where
// such objects are deleted).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tolvara {

// The message of a caught exception, for logs and for the screens.
std::string describeError(const std::exception_ptr& error);

// Posts `call` to the UI thread.
void onUiThread(std::function<void()> call);

// Waits, on the UI thread before the application ends, until the worker pool is idle. Events keep
// turning meanwhile: a worker may be waiting for the UI thread to paint or answer for it, and the
// application's own end would otherwise wait for that worker for ever.
void finishBackgroundWork();

// Runs `work` on a thread of its own that the caller need not wait for: work that ends on its own
// but may outlast the caller's patience. `finishBackgroundWork` joins every such thread, so none
// is still running, or still ending, while the process tears its libraries down.
void startOwnThread(std::function<void()> work);

// `work` runs on a worker; `done` runs on the UI thread with the value, or `failed` with the
// error, unless `guard` was deleted meanwhile.
template <typename Work, typename Done>
void runInBackground(QObject* guard, Work work, Done done,
                     std::function<void(std::exception_ptr)> failed = {}) {
  using Result = std::invoke_result_t<Work>;
  QPointer<QObject> alive(guard);
  QThreadPool::globalInstance()->start([alive, work = std::move(work), done = std::move(done),
                                        failed = std::move(failed)]() mutable {
    std::exception_ptr error;
    if constexpr (std::is_void_v<Result>) {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      onUiThread([alive, error, done = std::move(done), failed = std::move(failed)] {
        if (!alive) return;
        if (error) {
          if (failed) failed(error);
        } else {
          done();
        }
      });
    } else {
      std::optional<Result> value;
      try {
        value.emplace(work());
      } catch (...) {
        error = std::current_exception();
      }
      onUiThread([alive, error, value = std::move(value), done = std::move(done),
                  failed = std::move(failed)]() mutable {
        if (!alive) return;
        if (error) {
          if (failed) failed(error);
        } else {
          done(std::move(*value));
        }
      });
    }
  });
}

}  // namespace tolvara
