// A workspace (the demo, or a real one in a temporary data folder) with an offscreen window that
// holds the pages under test and a toast host.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>

#include "state/app_services.h"

namespace tolvara {
class ToastHost;
}  // namespace tolvara

namespace tolvara::testing_support {

class ScreenWorkspace {
 public:
  // Opens the workspace and waits until its accounts and posts are loaded; throws when it does
  // not open.
  // `configure` adjusts the workspace's options (a local update source, say).
  explicit ScreenWorkspace(WorkspaceMode mode, int width = 1180, int height = 900,
                           const std::function<void(AppServicesOptions&)>& configure = {});
  virtual ~ScreenWorkspace();
  ScreenWorkspace(const ScreenWorkspace&) = delete;
  ScreenWorkspace& operator=(const ScreenWorkspace&) = delete;

  // Puts the page into the window and shows it.
  void show(QWidget* shown);
  template <typename T>
  T* find(const QString& name) {
    return window.findChild<T*>(name);
  }
  QString toast() const;
  // Waits for what the page shows, dropping rebuilt widgets on the way.
  bool waitShown(const std::function<bool()>& condition, int timeoutMs = 60000);
  // Also deletes the widgets of rebuilt lists, so finding by name sees only what is shown.
  void settle();

 protected:
  // The pages go before the services they read, and work on the pool before the workspace.
  // Safe to call twice; a fixture whose members the workspace uses calls it first.
  void close();

 private:
  QTemporaryDir home_;
  QByteArray previous_;
  QObject guard_;

 public:
  std::unique_ptr<AppServices> services;
  QWidget window;
  QVBoxLayout* layout = nullptr;
  QWidget* page = nullptr;
  ToastHost* toasts = nullptr;
};

}  // namespace tolvara::testing_support
