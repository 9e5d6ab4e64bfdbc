// The dialog a step of a test opened, found among the application's shown windows by name.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QWidget>

namespace tolvara::testing_support {

// The shown top-level window called `name` as a T; null when none shows (or it is not a T).
template <typename T = QDialog>
T* shownDialog(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
  return nullptr;
}

}  // namespace tolvara::testing_support
