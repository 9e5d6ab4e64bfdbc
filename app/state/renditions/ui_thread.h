// The rendition steps run on a worker, but the engine's font registry and emoji knowledge live
// on the UI thread: painting a picture and preparing its fonts are handed there, and the worker
// waits for the answer.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QThread>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tolvara {

// Runs `work` on the thread of `context` and answers its result (its exception rethrown here).
// Called on that thread, it runs at once.
template <typename Work>
auto callOnThreadOf(QObject* context, Work work) -> decltype(work()) {
  using Result = decltype(work());
  if (QThread::currentThread() == context->thread()) return work();
  std::optional<Result> result;
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      context,
      [&] {
        try {
          result.emplace(work());
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// The same on the application's thread; without an application it runs at once.
template <typename Work>
auto callOnUiThread(Work work) -> decltype(work()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return work();
  return callOnThreadOf(app, std::move(work));
}

// The future's result, its exception rethrown. On the UI thread the event loop keeps turning
// while it waits, since the answer may be made there.
template <typename T>
T awaitFuture(QFuture<T> future) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread()) {
    while (!future.isFinished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::yieldCurrentThread();
    }
  }
  future.waitForFinished();
  if (future.isCanceled() || future.resultCount() == 0) {
    throw std::runtime_error("the drawing was cancelled");
  }
  return future.result();
}

}  // namespace tolvara
