// Runs the event loop until a condition holds (queued results of worker tasks arrive this way).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace tolvara::testing_support {

// True when the condition held before the time ran out. The default deadline is reached only by a
// failing test, so it is generous: a sanitizer build on a busy machine runs many times slower than
// a developer's, and ten seconds were seen to run out while a workspace was still opening.
inline constexpr int kWaitDeadlineMs = 60000;

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitDeadlineMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace tolvara::testing_support
