#include "state/background.h"

#include <stdexcept>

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

void finishBackgroundWork() {
  QThreadPool* pool = QThreadPool::globalInstance();
  while (!pool->waitForDone(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace tolvara
