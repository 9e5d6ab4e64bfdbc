// The dialog a step of a test opened, found among the application's shown windows by name, and
// the control of a name that a window shows.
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

// The shown control called `name` under `root`. A rebuilt screen's old controls stay its children,
// hidden, until their deletion runs, and that waits while a step runs inside an event handler
// (its deletion was asked for at the same depth): the first by name may be one of them.
template <typename T = QWidget>
T* shownChild(const QObject* root, const QString& name) {
  for (T* widget : root->findChildren<T*>(name))
    if (widget->isVisible()) return widget;
  return nullptr;
}

}  // namespace tolvara::testing_support
