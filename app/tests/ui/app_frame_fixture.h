// The application frame over the demo workspace (its settings live in memory), offscreen.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "support/wait_until.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara::testing_support {

struct AppFrameFixture {
  AppFrameFixture() {
    previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::demo, storage, &guard,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
        options);
    waitUntil([&] { return services != nullptr; });
    app = new TolvaraApp(*services);
    app->resize(1180, 800);
    app->show();
    QApplication::processEvents();
  }
  ~AppFrameFixture() {
    delete app;
    services.reset();
    qputenv("XDG_DATA_HOME", previous);
    // The frame's zoom gives the windows their own scale back once it is gone.
    QApplication::processEvents();
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(app->shell(), &event);
  }
  QTemporaryDir home;
  QByteArray previous;
  QObject guard;
  std::unique_ptr<AppServices> services;
  TolvaraApp* app = nullptr;
};

}  // namespace tolvara::testing_support
