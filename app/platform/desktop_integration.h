// The main window's life on the desktop, the tray icon with its menu, and the launch at login
// (an XDG autostart entry). Without a tray a hidden window could never come back, so there
// closing quits instead of hiding. Quitting first lets
// pending writes reach the disk, for a bounded time. UI thread only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSystemTrayIcon;
class QMenu;
class QWidget;

namespace tolvara {

enum class TrayAction { show, compose, publishDue, quit };

// What tests replace; the application leaves every member at its default.
struct DesktopOptions {
  std::filesystem::path autostartFolder{};  // default $XDG_CONFIG_HOME/autostart
  QString executable{};                     // default the running executable
  std::function<bool()> trayAvailable{};    // default QSystemTrayIcon::isSystemTrayAvailable
  std::function<void(int status)> exit{};   // default QCoreApplication::exit
  std::chrono::milliseconds flushLimit{std::chrono::seconds(5)};
};

class DesktopIntegration : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kLoginItem = "org.tolvara.TOLVARA";

  static DesktopIntegration& instance();
  explicit DesktopIntegration(DesktopOptions options = {}, QObject* parent = nullptr);
  ~DesktopIntegration() override;

  // Sizes, titles and shows the window (a minimised start stays hidden where a tray can bring
  // it back, and is minimised otherwise) and takes over its close button.
  void initWindow(QWidget* window, bool minimized);
  void setCloseToTray(bool enabled);
  [[nodiscard]] bool closeToTray() const { return closeToTray_; }
  void showWindow();
  // Flushes pending writes (bounded), removes the tray icon, hides the window and ends the
  // event loop with status 0.
  void quit();

  // `icon` is the tray's picture (the program's mark, which the caller draws).
  void initTray(std::function<void(TrayAction)> onAction, const QIcon& icon = {});
  void setTrayStatus(const QString& text);
  [[nodiscard]] bool trayAvailable() const;
  [[nodiscard]] QSystemTrayIcon* tray() const { return tray_; }
  [[nodiscard]] QMenu* trayMenu() const { return menu_.get(); }

  [[nodiscard]] bool launchAtLoginSupported() const;
  [[nodiscard]] bool isLaunchAtLoginEnabled() const;
  bool setLaunchAtLogin(bool enabled);
  [[nodiscard]] std::filesystem::path autostartFile() const;
  // What the autostart file holds when launch at login is on: it starts this program minimised.
  // None when the program's path cannot be written in an entry.
  [[nodiscard]] std::optional<QString> loginItemEntry() const;

  // Called first when quitting: pushes out work that waits on a timer (a debounced draft).
  void addQuitFlush(std::function<void()> flush);
  // Asked while quitting: true while some write is still queued.
  void addPendingWork(std::function<bool()> busy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void flushPendingWrites();

  DesktopOptions options_;
  QPointer<QWidget> window_;
  bool windowReady_ = false;
  bool closeToTray_ = true;
  bool quitting_ = false;
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  std::vector<std::function<void()>> flushes_;
  std::vector<std::function<bool()>> pending_;
};

// An argument of a desktop entry's Exec line, quoted so that no character of a path is read
// as a field code or a shell character; nothing for a path with a line break.
[[nodiscard]] std::optional<QString> desktopExecArgument(const QString& path);

}  // namespace tolvara
