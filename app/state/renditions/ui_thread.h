// The rendition steps run on a worker, but the engine's font registry and emoji knowledge live
// on the UI thread: painting a picture and preparing its fonts are handed there, and the worker
// waits for the answer.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QThread>

#include <exception>
#include <future>
#include <memory>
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

// Starts `call` on the thread of `context` and waits here for the answer it hands to the
// callback it gets, which may come later from that thread's event loop. Called on that thread it
// would wait forever, so that throws std::logic_error.
template <typename T, typename Call>
T answerFromThreadOf(QObject* context, Call call) {
  if (QThread::currentThread() == context->thread()) {
    throw std::logic_error("an answer was awaited on the thread that gives it");
  }
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  QMetaObject::invokeMethod(
      context,
      [call, promise] {
        // The answer comes once; the shared promise outlives this call.
        call([promise](T value) { promise->set_value(std::move(value)); });
      },
      Qt::QueuedConnection);
  return answer.get();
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
