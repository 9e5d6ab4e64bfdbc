// What a page of the shell shows while this build has no screen for it: the section's name
// and a plain sentence, never an imitation of the screen.
#pragma once

#include <QWidget>

#include "ui/shell/routes.h"

namespace tolvara {

class ShellEmptyState : public QWidget {
  Q_OBJECT
 public:
  ShellEmptyState(const RouteMatch& match, QWidget* parent = nullptr);
  static QString titleFor(const RouteMatch& match);
  static QString bodyText();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvara
