// What the desktop asks of the open workspace: a tap or button of a notification (an intent) and
// an entry of the tray menu. The window comes to the front first; then the page or the action
// the intent names, in the workspace's frame.
#pragma once

#include <QUrl>

#include <functional>

#include "platform/desktop_integration.h"
#include "platform/notification_intent.h"

namespace tolvara {

class AppServices;
class TolvaraApp;

// What the actions reach outside the workspace; an empty member uses the desktop's own.
struct DesktopActionHooks {
  std::function<void()> showWindow{};
  std::function<void(const QUrl&)> openUrl{};
  std::function<void()> quit{};
};

// `services` and `app`: the open workspace and its frame; either may be missing (the workspace
// is being switched), and then the intent ends once the window is shown.
void handleNotificationIntent(AppServices* services, TolvaraApp* app,
                              const NotificationIntent& intent,
                              const DesktopActionHooks& hooks = {});
void handleTrayAction(AppServices* services, TolvaraApp* app, TrayAction action,
                      const DesktopActionHooks& hooks = {});

}  // namespace tolvara
