// The workspace of the post screens' tests: posts can be stored straight into its repository, and
// pictures imported into its media folder.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "storage/post_repository.h"
#include "support/screen_workspace.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/toast.h"

namespace tolvara::testing_support {

class PostScreensFixture : public ScreenWorkspace {
 public:
  explicit PostScreensFixture(int width = 1180, int height = 900,
                              WorkspaceMode mode = WorkspaceMode::demo)
      : ScreenWorkspace(mode, width, height) {}
  // Shows the window at once; the pages are added to `layout` by the test.
  explicit PostScreensFixture(WorkspaceMode mode, int width = 1180, int height = 900)
      : PostScreensFixture(width, height, mode) {
    window.show();
    QApplication::processEvents();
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
  static QString screenshotFolder() {
    const QString folder = QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    return folder;
  }

  std::vector<QString> locations;
};

inline void applyLook(bool dark) {
  AppSettings settings;
  settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
  TolvaraApp::applyTheme(settings);
}

}  // namespace tolvara::testing_support
