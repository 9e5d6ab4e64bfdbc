#include "ui/shell/nav_input.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ui/shell/nav_history.h"

namespace tolvara {

bool focusIsInEditableText() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (qobject_cast<QAbstractSpinBox*>(w)) return true;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable();
  }
  return false;
}

NavKeyboardShortcuts::NavKeyboardShortcuts(NavHistory* history, QObject* parent)
    : QObject(parent), history_(history) {
  qApp->installEventFilter(this);
}

NavKeyboardShortcuts::~NavKeyboardShortcuts() {
  if (qApp) qApp->removeEventFilter(this);
}

bool NavKeyboardShortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (!enabled_ || !history_ || event->type() != QEvent::KeyPress || !watched->isWidgetType())
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  if (key->key() == Qt::Key_Back) {
    history_->back();
    return true;
  }
  if (key->key() == Qt::Key_Forward) {
    history_->forward();
    return true;
  }
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::ControlModifier) return false;
  const bool back = key->key() == Qt::Key_BracketLeft;
  const bool forward = key->key() == Qt::Key_BracketRight;
  if (!back && !forward) return false;
  if (focusIsInEditableText()) return false;
  if (back)
    history_->back();
  else
    history_->forward();
  return true;
}

NavMouseButtons::NavMouseButtons(NavHistory* history, QObject* parent)
    : QObject(parent), history_(history) {
  qApp->installEventFilter(this);
}

NavMouseButtons::~NavMouseButtons() {
  if (qApp) qApp->removeEventFilter(this);
}

bool NavMouseButtons::eventFilter(QObject* watched, QEvent* event) {
  if (!enabled_ || !history_ || !watched->isWidgetType()) return false;
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->pointingDevice() && mouse->pointingDevice()->type() != QInputDevice::DeviceType::Mouse)
    return false;
  constexpr Qt::MouseButtons navButtons = Qt::BackButton | Qt::ForwardButton;
  const bool navButton = mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton;
  if (!navButton) return false;
  // Only the navigation buttons held: no widget under the pointer sees the click.
  const bool swallow = (mouse->buttons() & ~navButtons) == Qt::NoButton;
  // Events that go on to parent widgets pass the application's filter again: act once.
  const auto stamp = std::make_pair(mouse->timestamp(), static_cast<int>(mouse->button()));
  if (type == QEvent::MouseButtonPress && stamp != lastPress_) {
    lastPress_ = stamp;
    if (mouse->button() == Qt::BackButton) history_->back();
    if (mouse->button() == Qt::ForwardButton) history_->forward();
  }
  return swallow;
}

}  // namespace tolvara
