// Where Tab goes next. Qt chains a window's controls in the order they were made, so controls made
// again later (rows rebuilt when their data changes) or made before their neighbours fall out of
// the order a person reads them in; these put them back.
#pragma once

#include <vector>

class QWidget;

namespace tolvara {

// The controls inside `container` that Tab stops at, in the window's focus chain order; a compound
// control (a spin box and its field) counts once.
std::vector<QWidget*> focusStops(QWidget* container);

// Moves the focus stops of `container`, keeping their own order, to follow `before` in the focus
// chain. `before` must take the focus itself (a control, or a widget given Qt::TabFocus); returns
// the last control placed, or `before` when there was none.
QWidget* placeFocusChainAfter(QWidget* before, QWidget* container);

}  // namespace tolvara
