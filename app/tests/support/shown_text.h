// What a person sees of a label's text: markup is read as markup only where the label would read
// it, the way the label lays it out (and a screen reader says it).
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QString>

namespace tolvara::testing_support {

inline QString shownText(QLabel* label) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
  return face ? face->text(QAccessible::Name) : QString();
}

// A tooltip guesses at markup exactly as a label left to guess does.
inline QString shownToolTip(const QString& tooltip) {
  QLabel probe;
  probe.setText(tooltip);
  return shownText(&probe);
}

}  // namespace tolvara::testing_support
