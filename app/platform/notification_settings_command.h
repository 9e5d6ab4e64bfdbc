// The program that opens this desktop's own notification settings: Linux desktops keep them in
// their settings programs, each under its own name.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tolvara {

// The program and its arguments for the desktops named in `currentDesktops` (the value of
// XDG_CURRENT_DESKTOP, names joined by ":") first, else the first of the known ones that is
// installed; none when no such program is installed.
std::optional<QStringList> notificationSettingsCommand(
    const QString& currentDesktops, const std::function<bool(const QString& program)>& installed);

// Starts it for the running desktop; false when there is none.
bool openDesktopNotificationSettings();

}  // namespace tolvara
