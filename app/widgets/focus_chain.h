// Where Tab goes next. Qt chains a window's controls in the order they were made, so controls made
// again later (rows rebuilt when their data changes) or made before their neighbours fall out of
// the order a person reads them in; these put them back.
#pragma once

#include <QPointer>
#include <QString>
#include <vector>

class QLayout;
class QWidget;

namespace tolvara {

// The controls inside `container` that Tab stops at, in the window's focus chain order; a compound
// control (a spin box and its field) counts once.
std::vector<QWidget*> focusStops(QWidget* container);

// Moves the focus stops of `container`, keeping their own order, to follow `before` in the focus
// chain. `before` must take the focus itself (a control, or a widget given Qt::TabFocus); returns
// the last control placed, or `before` when there was none.
QWidget* placeFocusChainAfter(QWidget* before, QWidget* container);

// Chains `stops` one after the other where the earliest of them stood in the window's focus chain.
void chainFocusInOrder(const std::vector<QWidget*>& stops);

// The focus stops of `container` in the order its layouts lay them out: nested layouts, the
// widgets they hold and the contents of scroll areas are followed down to the controls (a grid
// row by row); a control's own parts, and what no layout holds, keep their chain order.
std::vector<QWidget*> focusStopsInLayoutOrder(QWidget* container);

// Keeps Tab following the layout of `owner` for as long as it lives, through every rebuild of its
// controls: just before Tab or Shift+Tab moves the focus in its window while it shows, its stops
// are chained in layout order.
void keepFocusInLayoutOrder(QWidget* owner);

// Keeps the keyboard's place while the rows of `rows` are made again from state (the minute moving
// on, a switch just pressed): made before the old rows go, it holds the focus on `holder` (hiding
// the focused row would otherwise send the focus on and scroll the page to it); once the new rows
// show, the control of the same object name takes it back. Unnamed controls are not followed.
class FocusAcrossRebuild {
 public:
  FocusAcrossRebuild(QWidget* holder, QWidget* rows);
  ~FocusAcrossRebuild();
  FocusAcrossRebuild(const FocusAcrossRebuild&) = delete;
  FocusAcrossRebuild& operator=(const FocusAcrossRebuild&) = delete;

 private:
  QPointer<QWidget> holder_;
  QPointer<QWidget> rows_;
  QString name_;
};

}  // namespace tolvara
