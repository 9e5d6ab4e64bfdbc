// Counts the layout requests sent to the widgets it watches: a change that leaves their sizes
// alone sends none.
#pragma once

#include <QEvent>
#include <QObject>

namespace tolvara::testing_support {

struct LayoutRequests : QObject {
  int layouts = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++layouts;
    return false;
  }
};

}  // namespace tolvara::testing_support
