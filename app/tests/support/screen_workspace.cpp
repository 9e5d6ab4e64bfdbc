#include "support/screen_workspace.h"

#include <QThreadPool>
#include <stdexcept>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/providers.h"
#include "support/wait_until.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

ScreenWorkspace::ScreenWorkspace(WorkspaceMode mode, int width, int height,
                                 const std::function<void(AppServicesOptions&)>& configure) {
  previous_ = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home_.path().toUtf8());
  AppServicesOptions options;
  options.keychain = std::make_shared<InMemoryKeychainBackend>();
  if (configure) configure(options);
  auto storage =
      std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
  AppServices::create(
      mode, storage, &guard_, [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
      [](const QString&) {}, options);
  // Opening reads the stores on worker threads: a sanitizer build on a busy machine has been seen
  // to take more than ten seconds, so the deadline (reached only when opening fails) is generous.
  if (!waitUntil(
          [&] {
            return services && services->accounts()->state().loaded &&
                   services->posts()->state().loaded;
          },
          120000))
    throw std::runtime_error("the workspace did not open");
  window.resize(width, height);
  layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  toasts = new ToastHost(&window);
}

ScreenWorkspace::~ScreenWorkspace() {
  close();
  qputenv("XDG_DATA_HOME", previous_);
}

void ScreenWorkspace::close() {
  if (!services) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  page = nullptr;
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();
  services.reset();
}

void ScreenWorkspace::show(QWidget* shown) {
  page = shown;
  layout->addWidget(page);
  window.show();
  settle();
}

QString ScreenWorkspace::toast() const {
  return toasts->showing() ? toasts->message() : QString();
}

bool ScreenWorkspace::waitShown(const std::function<bool()>& condition, int timeoutMs) {
  return waitUntil(
      [&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
      },
      timeoutMs);
}

void ScreenWorkspace::settle() {
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tolvara::testing_support
