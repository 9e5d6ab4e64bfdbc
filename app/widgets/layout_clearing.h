// Empties a layout that is rebuilt from state: its widgets are hidden at once (a widget waiting
// for deletion would still paint) and deleted later, nested layouts likewise; a single widget
// that is rebuilt is retired the same way.
#pragma once

class QLayout;
class QWidget;

namespace tolvara {

void clearLayout(QLayout* layout);

// Takes a widget that is built again out of its parent at once (it may be the button whose
// click led here) and deletes it later.
void retireWidget(QWidget* widget);

}  // namespace tolvara
