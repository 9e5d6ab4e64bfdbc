// A workspace (the demo, or a real one in a temporary data folder) with an offscreen window and
// its toast host, for the post detail and hand-off screens.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "support/wait_until.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

class PostScreensFixture {
 public:
  explicit PostScreensFixture(WorkspaceMode mode = WorkspaceMode::demo, int width = 1180,
                              int height = 900) {
    previous_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto storage =
        std::make_shared<AppStorage>(openAppStorage()->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        mode, storage, &guard_, [&](std::unique_ptr<AppServices> s) { services = std::move(s); },
        [](const QString&) {}, options);
    waitUntil([&] { return services != nullptr; });
    waitUntil([&] { return services->accounts()->state().loaded; });
    waitUntil([&] { return services->posts()->state().loaded; });
    window.resize(width, height);
    layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    toasts = new ToastHost(&window);
    window.show();
    QApplication::processEvents();
  }
  ~PostScreensFixture() {
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    services.reset();
    qputenv("XDG_DATA_HOME", previous_);
  }

  // A PNG picture imported into the workspace's media folder.
  MediaAttachment importPhoto(const std::string& fileName, const QColor& color) {
    QImage picture(320, 240, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, 320, 240);
    fill.setColorAt(0, color);
    fill.setColorAt(1, QColor("#FFB02E"));
    painter.fillRect(picture.rect(), fill);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return services->media()->importBytes(bytes.toStdString(), fileName);
  }

  template <typename T>
  T* find(const QString& name) {
    return window.findChild<T*>(name);
  }

  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  std::unique_ptr<AppServices> services;
  QWidget window;
  QVBoxLayout* layout = nullptr;
  ToastHost* toasts = nullptr;
};

}  // namespace tolvara::testing_support
