#include "widgets/focus_chain.h"

#include <QWidget>

namespace tolvara {

namespace {

// Whether `w` moves with a compound control above it (a spin box's field, a combo box's editor):
// Qt moves such a control together with the children its focus proxy points into.
bool insideCompound(const QWidget* w, const QWidget* container) {
  for (const QWidget* p = w->parentWidget(); p && p != container; p = p->parentWidget())
    if (p->focusProxy() && p->isAncestorOf(p->focusProxy())) return true;
  return false;
}

}  // namespace

std::vector<QWidget*> focusStops(QWidget* container) {
  std::vector<QWidget*> stops;
  if (!container) return stops;
  QWidget* start = container->window();
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
    if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
        !insideCompound(w, container))
      stops.push_back(w);
  return stops;
}

QWidget* placeFocusChainAfter(QWidget* before, QWidget* container) {
  if (!before || !container) return before;
  QWidget* previous = before;
  for (QWidget* w : focusStops(container)) {
    QWidget::setTabOrder(previous, w);
    previous = w;
  }
  return previous;
}

}  // namespace tolvara
