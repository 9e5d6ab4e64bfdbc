// A workspace (the demo, or a real one in a temporary data folder) with an offscreen window that
// holds one page and a toast host; posts can be stored straight into the workspace's repository.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "storage/post_repository.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

class PostScreensFixture {
 public:
  explicit PostScreensFixture(int width = 1180, int height = 900,
                              WorkspaceMode mode = WorkspaceMode::demo) {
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
  }
  // Shows the window at once; the pages are added to `layout` by the test.
  explicit PostScreensFixture(WorkspaceMode mode, int width = 1180, int height = 900)
      : PostScreensFixture(width, height, mode) {
    window.show();
    QApplication::processEvents();
  }
  ~PostScreensFixture() {
    // The pages go before the services they read.
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    services.reset();
    qputenv("XDG_DATA_HOME", previous_);
  }

  void show(QWidget* shown) {
    page = shown;
    layout->addWidget(page);
    window.show();
    settle();
  }
  // Stores the posts and waits until the screens' list has them all.
  void store(const std::vector<Post>& posts) {
    for (const auto& post : posts) services->postRepository()->upsert(post);
    waitUntil([&] {
      for (const auto& post : posts)
        if (services->posts()->byId(post.id) != post) return false;
      return true;
    });
    settle();
  }
  // Removes every stored post (the demo seeds some).
  void clearPosts() {
    for (const auto& post : services->postRepository()->all())
      services->postRepository()->delete_(post.id);
    waitUntil([&] { return services->posts()->items().empty(); });
    settle();
  }
  // Waits for what the page shows, dropping rebuilt widgets on the way.
  bool waitShown(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return waitUntil(
        [&] {
          QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return condition();
        },
        timeoutMs);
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
  QString toast() const { return toasts->showing() ? toasts->message() : QString(); }
  // Also deletes the widgets of rebuilt lists, so finding by name sees only what is shown.
  void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static QString screenshotFolder() {
    const QString folder = QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    return folder;
  }

  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;
  std::unique_ptr<AppServices> services;
  QWidget window;
  QVBoxLayout* layout = nullptr;
  QWidget* page = nullptr;
  ToastHost* toasts = nullptr;
  std::vector<QString> locations;
};

inline void applyLook(bool dark) {
  AppSettings settings;
  settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
  TolvaraApp::applyTheme(settings);
}

}  // namespace tolvara::testing_support
