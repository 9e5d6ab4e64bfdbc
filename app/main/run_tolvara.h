// The entry of the application library: from the host's empty window to the root widget over
// the opened workspace.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <functional>

class QWidget;

namespace tolvara {

class DesktopIntegration;
class TolvaraRoot;
enum class TrayAction;

// What the tray menu's entries do to the window and to the workspace the root holds now.
std::function<void(TrayAction)> trayActionHandler(TolvaraRoot* root, DesktopIntegration& desktop);

// Sizes and shows `window` (hidden with "--minimized"), opens the data folder and the
// workspace "mode.json" names, starts the browser bridge and cloud sync, and puts the root
// widget into the window. Returns at once; the workspace opens on the event loop.
void runTolvara(QWidget* window, const QStringList& arguments, QElapsedTimer sinceStart = {});

}  // namespace tolvara
