#include "main/window_setup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "brand/tolvara_mark.h"
#include "platform/desktop_integration.h"

namespace tolvara {

QSizeF windowSizeFor(const QSizeF& display) {
  if (display.width() <= 0 || display.height() <= 0) return {1320, 860};
  return {std::clamp(display.width() * 0.92, 420.0, 1320.0),
          std::clamp(display.height() * 0.86, 560.0, 860.0)};
}

void initWindow(QWidget* window, bool minimized) {
  QScreen* screen =
      QGuiApplication::screens().isEmpty() ? nullptr : QGuiApplication::screens().first();
  // Qt's screen geometry is already in logical pixels.
  const QSizeF display = screen ? QSizeF(screen->geometry().size()) : QSizeF();
  const QSize size = windowSizeFor(display).toSize();
  window->setWindowTitle(QStringLiteral("TOLVARA"));
  window->setMinimumSize(420, 560);
  window->resize(size);
  if (screen) {
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  DesktopIntegration::instance().initWindow(window, minimized);
}

}  // namespace tolvara
