#include "platform/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace tolvara {

std::optional<AppLifecycleState> currentAppLifecycleState() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return std::nullopt;
  switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationInactive:
      break;
  }
  // Closing to the tray leaves the application inactive with no window showing.
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible() && window->visibility() != QWindow::Minimized) {
      return AppLifecycleState::inactive;
    }
  }
  return AppLifecycleState::hidden;
}

bool appInFront(std::optional<AppLifecycleState> state) {
  return !state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive;
}

AppLifecycleListener::AppLifecycleListener(QObject* parent)
    : QObject(parent), last_(currentAppLifecycleState()) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  connect(app, &QGuiApplication::applicationStateChanged, this, [this] { check(); });
  app->installEventFilter(this);
}

void AppLifecycleListener::check() {
  const auto now = currentAppLifecycleState();
  if (!now || now == last_) return;
  last_ = now;
  Q_EMIT changed(*now);
}

bool AppLifecycleListener::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
      qobject_cast<QWindow*>(watched)) {
    // The window's visibility settles after the event is handled.
    QTimer::singleShot(0, this, [this] { check(); });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tolvara
