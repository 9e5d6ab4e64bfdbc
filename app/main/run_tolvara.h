// The entry of the application library: from the host's empty window to the root widget over
// the opened workspace.
#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <memory>

class QWidget;

namespace tolvara {

class AppServices;
class TolvaraRoot;

// What the process sets up before a workspace opens: the licences shown in About, the readers
// and fonts media use, the emoji names, the window's size and place (hidden when `minimized`)
// and the desktop's notifications.
void prepareTolvara(QWidget* window, bool minimized);

// Starts what runs beside an opened workspace (the browser bridge, cloud sync) and builds the
// root widget over it in `window`, tied to the desktop: the tray, notifications, the scheduler
// and the update checks.
TolvaraRoot* startTolvaraRoot(std::unique_ptr<AppServices> services, QWidget* window);

// Sizes and shows `window` (hidden with "--minimized"), opens the data folder and the
// workspace "mode.json" names, starts the browser bridge and cloud sync, and puts the root
// widget into the window. Returns at once; the workspace opens on the event loop.
void runTolvara(QWidget* window, const QStringList& arguments, QElapsedTimer sinceStart = {});

}  // namespace tolvara
