// Empties a layout that is rebuilt from state: its widgets are hidden at once (a widget waiting
// for deletion would still paint) and deleted later, nested layouts likewise.
#pragma once

class QLayout;

namespace tolvara {

void clearLayout(QLayout* layout);

}  // namespace tolvara
