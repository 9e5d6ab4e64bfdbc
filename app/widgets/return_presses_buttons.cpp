#include "widgets/return_presses_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace tolvara {

ReturnPressesButtons::ReturnPressesButtons(QObject* parent) : QObject(parent) {
  qApp->installEventFilter(this);
}

ReturnPressesButtons::~ReturnPressesButtons() {
  qApp->removeEventFilter(this);
}

bool ReturnPressesButtons::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
    return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || button != QApplication::focusWidget() || !button->isEnabled()) return false;
  // A dialog's buttons answer Return themselves; a check box or radio button in a form leaves
  // Return to the form.
  if (const auto* push = qobject_cast<QPushButton*>(button); push && push->autoDefault())
    return false;
  if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
  if (delivering_) return false;
  // The button sees the key first: one that answers Return itself keeps doing so.
  delivering_ = true;
  event->setAccepted(false);
  QCoreApplication::sendEvent(button, event);
  delivering_ = false;
  if (!event->isAccepted() && button->isEnabled()) button->animateClick();
  return true;
}

}  // namespace tolvara
