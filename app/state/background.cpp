#include "state/background.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolvara {

std::string describeError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

void onUiThread(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // the application is gone: nobody is left to hear it
  QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

namespace {

struct OwnThread {
  std::thread thread;
  bool ended = false;
};

struct OwnThreads {
  std::mutex mutex;
  std::condition_variable ended;
  std::list<OwnThread> threads;

  // Joins the threads that have ended; the caller holds `mutex`.
  void joinEnded() {
    for (auto it = threads.begin(); it != threads.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      it->thread.join();
      it = threads.erase(it);
    }
  }
};

// Never destroyed: a thread not yet joined when the process ends must not end it with it.
OwnThreads& ownThreads() {
  static auto* threads = new OwnThreads;
  return *threads;
}

}  // namespace

void startOwnThread(std::function<void()> work) {
  OwnThreads& own = ownThreads();
  std::lock_guard lock(own.mutex);
  own.joinEnded();
  OwnThread& entry = own.threads.emplace_back();
  entry.thread = std::thread([&own, &entry, work = std::move(work)] {
    work();
    std::lock_guard ending(own.mutex);
    entry.ended = true;
    own.ended.notify_all();
  });
}

void finishBackgroundWork() {
  QThreadPool* pool = QThreadPool::globalInstance();
  while (!pool->waitForDone(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  OwnThreads& own = ownThreads();
  std::unique_lock lock(own.mutex);
  for (;;) {
    own.joinEnded();
    if (own.threads.empty()) return;
    // A thread may be waiting for this one to paint or answer for it.
    if (!own.ended.wait_for(lock, std::chrono::milliseconds(10),
                            [&] { return own.threads.front().ended; })) {
      lock.unlock();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      lock.lock();
    }
  }
}

}  // namespace tolvara
