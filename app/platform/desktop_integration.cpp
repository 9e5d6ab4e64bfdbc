#include "platform/desktop_integration.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWidget>

#include "platform/app_log.h"

namespace tolvara {

namespace {

Logger desktopLog() {
  return appLogger("desktop");
}

}  // namespace

std::optional<QString> desktopExecArgument(const QString& path) {
  if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) return std::nullopt;
  QString quoted;
  for (const QChar c : path) {
    // Inside quotes these four are escaped with a backslash; the value's own escaping then
    // doubles every backslash once more.
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')) {
      quoted += QStringLiteral("\\\\");
      quoted += c;
    } else if (c == QLatin1Char('\\')) {
      quoted += QStringLiteral("\\\\\\\\");
    } else if (c == QLatin1Char('%')) {
      quoted += QStringLiteral("%%");  // not a field code
    } else {
      quoted += c;
    }
  }
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

DesktopIntegration& DesktopIntegration::instance() {
  static DesktopIntegration* desktop = new DesktopIntegration();
  return *desktop;
}

DesktopIntegration::DesktopIntegration(DesktopOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  if (!options_.trayAvailable)
    options_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  if (!options_.exit) options_.exit = [](int status) { QCoreApplication::exit(status); };
  if (options_.executable.isEmpty()) options_.executable = QCoreApplication::applicationFilePath();
  if (options_.autostartFolder.empty()) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty()) options_.autostartFolder = config.toStdString() + "/autostart";
  }
}

DesktopIntegration::~DesktopIntegration() {
  delete tray_;
}

void DesktopIntegration::initWindow(QWidget* window, bool minimized) {
  window_ = window;
  // Quitting is always our own step (it flushes); a hidden window or a closed tray menu must not
  // end the process on its own.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  window->installEventFilter(this);
  // Ctrl+Q quits from anywhere in the window, through the same quit that flushes the writes.
  auto* quitKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window, this,
                                 &DesktopIntegration::quit, Qt::WindowShortcut);
  quitKeys->setObjectName(QStringLiteral("quit-shortcut"));
  windowReady_ = true;
  if (minimized) {
    // Hidden only where the tray can bring it back; otherwise reachable from the task bar.
    if (!trayAvailable()) window->showMinimized();
    return;
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void DesktopIntegration::setCloseToTray(bool enabled) {
  closeToTray_ = enabled;
}

bool DesktopIntegration::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close && !quitting_) {
    event->ignore();
    if (closeToTray_ && tray_ && trayAvailable()) {
      window_->hide();
    } else {
      quit();
    }
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void DesktopIntegration::showWindow() {
  if (!windowReady_ || !window_) return;
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void DesktopIntegration::addQuitFlush(std::function<void()> flush) {
  flushes_.push_back(std::move(flush));
}

void DesktopIntegration::addPendingWork(std::function<bool()> busy) {
  pending_.push_back(std::move(busy));
}

void DesktopIntegration::flushPendingWrites() {
  for (const auto& flush : flushes_) flush();
  const QDeadlineTimer deadline(options_.flushLimit);
  auto busy = [this] {
    for (const auto& check : pending_) {
      if (check()) return true;
    }
    return QThreadPool::globalInstance()->activeThreadCount() > 0;
  };
  // Queued writes hand their next step back to this thread, so events keep flowing meanwhile.
  while (busy()) {
    if (deadline.hasExpired()) {
      desktopLog().warn("Quit before every write finished.");
      return;
    }
    QThreadPool::globalInstance()->waitForDone(20);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  }
}

void DesktopIntegration::quit() {
  if (quitting_) return;
  quitting_ = true;
  flushPendingWrites();
  if (tray_) {
    tray_->hide();
    tray_->deleteLater();
    tray_ = nullptr;
  }
  if (windowReady_ && window_) {
    window_->removeEventFilter(this);
    window_->hide();
  }
  options_.exit(0);
}

bool DesktopIntegration::trayAvailable() const {
  return options_.trayAvailable();
}

void DesktopIntegration::initTray(std::function<void(TrayAction)> onAction, const QIcon& icon) {
  if (tray_) return;
  if (!trayAvailable()) {
    desktopLog().info("Tray unavailable: the desktop shows no status icons.");
    return;
  }
  tray_ = new QSystemTrayIcon(icon);
  tray_->setToolTip(QStringLiteral("TOLVARA"));
  menu_ = std::make_unique<QMenu>();
  const auto add = [&](const QString& text, TrayAction action) {
    QAction* entry = menu_->addAction(text);
    connect(entry, &QAction::triggered, this, [onAction, action] { onAction(action); });
  };
  add(QStringLiteral("Open TOLVARA"), TrayAction::show);
  add(QStringLiteral("New post…"), TrayAction::compose);
  add(QStringLiteral("Publish due posts now"), TrayAction::publishDue);
  menu_->addSeparator();
  add(QStringLiteral("Quit TOLVARA"), TrayAction::quit);
  tray_->setContextMenu(menu_.get());
  connect(tray_, &QSystemTrayIcon::activated, this,
          [onAction](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
              onAction(TrayAction::show);
            }
          });
  tray_->show();
}

void DesktopIntegration::setTrayStatus(const QString& text) {
  if (tray_) tray_->setToolTip(text);
}

std::filesystem::path DesktopIntegration::autostartFile() const {
  if (options_.autostartFolder.empty()) return {};
  return options_.autostartFolder / (std::string(kLoginItem) + ".desktop");
}

bool DesktopIntegration::launchAtLoginSupported() const {
  return !options_.autostartFolder.empty();
}

bool DesktopIntegration::isLaunchAtLoginEnabled() const {
  if (!launchAtLoginSupported()) return false;
  QFile file(QString::fromStdString(autostartFile().string()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (const QByteArray& line : lines) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

std::optional<QString> DesktopIntegration::loginItemEntry() const {
  const auto exec = desktopExecArgument(options_.executable);
  if (!exec) return std::nullopt;
  return QStringLiteral(
             "[Desktop Entry]\nType=Application\nName=TOLVARA\nExec=%1 --minimized\n"
             "Icon=%2\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
      .arg(*exec, QString::fromLatin1(kLoginItem));
}

bool DesktopIntegration::setLaunchAtLogin(bool enabled) {
  if (!launchAtLoginSupported()) return false;
  const QString path = QString::fromStdString(autostartFile().string());
  try {
    if (!enabled) {
      if (QFile::exists(path) && !QFile::remove(path)) {
        throw std::runtime_error("could not remove " + path.toStdString());
      }
      return true;
    }
    const auto entry = loginItemEntry();
    if (!entry) throw std::runtime_error("the program's path holds a line break");
    std::error_code error;
    std::filesystem::create_directories(options_.autostartFolder, error);
    if (error) throw std::runtime_error(error.message());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
      throw std::runtime_error(file.errorString().toStdString());
    file.write(entry->toUtf8());
    if (!file.commit()) throw std::runtime_error(file.errorString().toStdString());
    return true;
  } catch (const std::exception& error) {
    desktopLog().warn(std::string("Launch at login failed: ") + error.what());
    return false;
  }
}

}  // namespace tolvara
