#include "widgets/live_window_scale.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <optional>

// Qt changes the scale of its windows at run time only through its private high-DPI support;
// this file is the one place that touches it.
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

namespace tolvara {

namespace {

struct LiveScale {
  // Qt's global factor before the first change: the user's QT_SCALE_FACTOR, or 1.
  std::optional<double> desktopFactor;
  double scale = 1.0;
};

LiveScale& liveScale() {
  static LiveScale state;
  return state;
}

// Qt warns that its global factor is meant to be set before windows exist, and platforms without
// window-manager size limits (offscreen) warn when asked to pass them on. Both are expected
// while rescaling; everything else goes to the handler that was there.
QtMessageHandler liveScaleOuterHandler = nullptr;

void dropExpectedRescaleWarnings(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QHighDpiScaling::setFactor:")) ||
       message == QLatin1String("This plugin does not support propagateSizeHints()")))
    return;
  liveScaleOuterHandler(type, context, message);
}

void relayoutAtCurrentScale(QWindow* window) {
  QPlatformWindow* platform = window->handle();
  if (!platform) return;  // not created yet: it starts at the new scale
  // The window keeps its size in device pixels. Reporting that size again makes Qt work out the
  // new logical size and resize the widgets inside, as when the desktop resizes the window.
  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
      window, platform->geometry());
  // The window manager keeps the minimum and maximum size in device pixels: they changed too.
  platform->propagateSizeHints();
}

// What lies under the pointer changed: let hover highlights follow without waiting for the
// mouse to move. Never while a button is held, so nothing is dragged.
void resendHoverPosition() {
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  const QPoint global = QCursor::pos();
  QWidget* top = QApplication::topLevelAt(global);
  QWindow* window = top ? top->windowHandle() : nullptr;
  if (!window) return;
  const QPointF local = window->mapFromGlobal(QPointF(global));
  QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::NoButton,
                   QGuiApplication::keyboardModifiers());
  QGuiApplication::sendEvent(window, &move);
}

}  // namespace

void setLiveWindowScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  LiveScale& state = liveScale();
  if (!state.desktopFactor)
    state.desktopFactor = QHighDpiScaling::factor(static_cast<const QPlatformScreen*>(nullptr));
  if (std::abs(scale - state.scale) < 1e-9) return;
  state.scale = scale;
  liveScaleOuterHandler = qInstallMessageHandler(dropExpectedRescaleWarnings);
  // The global factor multiplies each screen's own factor, so every screen (and one attached
  // later) keeps the desktop's scale under ours.
  QHighDpiScaling::setGlobalFactor(*state.desktopFactor * scale);
  for (QWindow* window : QGuiApplication::topLevelWindows()) relayoutAtCurrentScale(window);
  qInstallMessageHandler(liveScaleOuterHandler);
  // Everything drawn so far is at the old pixel ratio.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) widget->update();
  resendHoverPosition();
}

double liveWindowScale() {
  return liveScale().scale;
}

}  // namespace tolvara
