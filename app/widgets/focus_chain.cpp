#include "widgets/focus_chain.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace tolvara {

namespace {

// Whether `w` moves with a compound control above it (a spin box's field, a combo box's editor):
// Qt moves such a control together with the children its focus proxy points into.
bool insideCompound(const QWidget* w, const QWidget* container) {
  for (const QWidget* p = w->parentWidget(); p && p != container; p = p->parentWidget())
    if (p->focusProxy() && p->isAncestorOf(p->focusProxy())) return true;
  return false;
}

// Whether `w` hands its focus to a widget holding it (a spin box's field): no stop of its own.
bool standsForHolder(const QWidget* w) {
  return w->focusProxy() && w->focusProxy()->isAncestorOf(w);
}

}  // namespace

std::vector<QWidget*> focusStops(QWidget* container) {
  std::vector<QWidget*> stops;
  if (!container) return stops;
  QWidget* start = container->window();
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
    if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
        !insideCompound(w, container) && !standsForHolder(w))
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

void chainFocusInOrder(const std::vector<QWidget*>& stops) {
  if (stops.size() < 2) return;
  const QSet<QWidget*> ours(stops.begin(), stops.end());
  QWidget* window = stops.front()->window();
  QWidget* earliest = nullptr;
  for (QWidget* w = window->nextInFocusChain(); w && w != window && !earliest;
       w = w->nextInFocusChain())
    if (ours.contains(w)) earliest = w;
  // The first stop goes where the earliest stood, after the stop before it; with none before it
  // in the window, the first stop stays and the others follow it.
  QWidget* previous = nullptr;
  if (earliest && earliest != stops.front())
    for (QWidget* w = earliest->previousInFocusChain(); w && w != window && w != earliest;
         w = w->previousInFocusChain())
      if (w->focusPolicy() != Qt::NoFocus) {
        previous = w;
        break;
      }
  for (QWidget* w : stops) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

namespace {

struct LayoutWalk {
  std::vector<QWidget*> stops;
  QSet<QWidget*> seen;

  void add(QWidget* w) {
    if (!seen.contains(w)) {
      seen.insert(w);
      stops.push_back(w);
    }
  }

  void widget(QWidget* w) {
    if (w->isWindow()) return;
    const bool compound = w->focusProxy() && w->isAncestorOf(w->focusProxy());
    auto* area = qobject_cast<QScrollArea*>(w);
    QWidget* inner = area ? area->widget() : nullptr;
    QLayout* own = w->layout();
    if (compound || (!inner && !own)) {
      // A control, or a widget that places its children itself: its own chain order.
      if (compound) {
        if (w->focusPolicy() & Qt::TabFocus) add(w);
        return;
      }
      const auto children = w->findChildren<QWidget*>();
      const bool parts = std::any_of(children.begin(), children.end(), [](const QWidget* c) {
        return !c->isWindow() && (c->focusPolicy() & Qt::TabFocus) && !standsForHolder(c);
      });
      if (!parts) {
        if (w->focusPolicy() & Qt::TabFocus) add(w);
        return;
      }
      for (QWidget* stop : focusStops(w)) add(stop);
      return;
    }
    if (w->focusPolicy() & Qt::TabFocus) add(w);
    if (inner) {
      widget(inner);
      return;
    }
    QSet<QWidget*> placed;
    layout(own, placed);
    // Children no layout holds (a control lying over the others) follow.
    for (QObject* child : w->children())
      if (auto* c = qobject_cast<QWidget*>(child); c && !placed.contains(c)) widget(c);
  }

  void layout(QLayout* l, QSet<QWidget*>& placed) {
    std::vector<int> items;
    for (int i = 0; i < l->count(); ++i) items.push_back(i);
    if (auto* grid = qobject_cast<QGridLayout*>(l)) {
      const auto cell = [grid](int i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        return std::pair(row, column);
      };
      std::stable_sort(items.begin(), items.end(),
                       [&](int a, int b) { return cell(a) < cell(b); });
    } else if (auto* box = qobject_cast<QBoxLayout*>(l)) {
      if (box->direction() == QBoxLayout::RightToLeft ||
          box->direction() == QBoxLayout::BottomToTop)
        std::reverse(items.begin(), items.end());
    }
    for (int i : items) {
      QLayoutItem* item = l->itemAt(i);
      if (QWidget* w = item->widget()) {
        placed.insert(w);
        widget(w);
      } else if (QLayout* inner = item->layout()) {
        layout(inner, placed);
      }
    }
  }
};

// Puts the chain in order when a key is about to move the focus; the application's filter sees
// the key before the focused control does.
class FocusOrderKeeper : public QObject {
 public:
  explicit FocusOrderKeeper(QWidget* owner) : QObject(owner), owner_(owner) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    if (!owner_->isVisible() || static_cast<QWidget*>(watched)->window() != owner_->window())
      return false;
    chainFocusInOrder(focusStopsInLayoutOrder(owner_));
    return false;
  }

 private:
  QWidget* owner_;
};

}  // namespace

std::vector<QWidget*> focusStopsInLayoutOrder(QWidget* container) {
  LayoutWalk walk;
  if (container) walk.widget(container);
  return walk.stops;
}

void keepFocusInLayoutOrder(QWidget* owner) {
  if (owner) new FocusOrderKeeper(owner);
}

FocusAcrossRebuild::FocusAcrossRebuild(QWidget* holder, QWidget* rows)
    : holder_(holder), rows_(rows) {
  // The window's own focus, which it keeps while another window is active.
  QWidget* focused = rows->window()->focusWidget();
  if (!focused || !rows->isAncestorOf(focused) || focused->objectName().isEmpty()) return;
  name_ = focused->objectName();
  holder->setFocus(Qt::OtherFocusReason);
}

FocusAcrossRebuild::~FocusAcrossRebuild() {
  if (name_.isEmpty() || !rows_) return;
  // New rows show once their layout has run, on the events queued before this call.
  QTimer::singleShot(0, rows_, [holder = holder_, rows = rows_, name = name_] {
    // A person who moved the focus on meanwhile keeps it where they put it.
    if (!holder || !rows || rows->window()->focusWidget() != holder) return;
    for (QWidget* w : rows->findChildren<QWidget*>(name))
      if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::OtherFocusReason);
        return;
      }
  });
}

}  // namespace tolvara
