// The entry of the application library: from the host's empty window to the root widget over
// the opened workspace.
#pragma once

#include <QElapsedTimer>
#include <QStringList>

class QWidget;

namespace tolvara {

// Sizes and shows `window` (hidden with "--minimized"), opens the data folder and the
// workspace "mode.json" names, starts the browser bridge and cloud sync, and puts the root
// widget into the window. Returns at once; the workspace opens on the event loop.
void runTolvara(QWidget* window, const QStringList& arguments, QElapsedTimer sinceStart = {});

}  // namespace tolvara
