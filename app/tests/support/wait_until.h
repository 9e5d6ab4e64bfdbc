// Runs the event loop until a condition holds (queued results of worker tasks arrive this way).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace tolvara::testing_support {

// True when the condition held before the time ran out. The default deadline is generous: a
// sanitizer build on a loaded machine can take tens of seconds to build a screen and finish its
// worker tasks, and a passing wait costs only the time the condition takes.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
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
