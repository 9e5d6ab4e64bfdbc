#include "platform/notification_settings_command.h"

#include <QProcess>
#include <QStandardPaths>

#include "platform/app_log.h"

namespace tolvara {

namespace {

struct SettingsProgram {
  QStringList desktops;  // as XDG_CURRENT_DESKTOP names them, lower case
  QStringList command;
};

const std::vector<SettingsProgram>& settingsPrograms() {
  static const std::vector<SettingsProgram> programs = {
      {{QStringLiteral("gnome"), QStringLiteral("unity"), QStringLiteral("ubuntu")},
       {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")}},
      {{QStringLiteral("kde")},
       {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}},
      {{QStringLiteral("kde")},
       {QStringLiteral("systemsettings5"), QStringLiteral("kcm_notifications")}},
      {{QStringLiteral("xfce")}, {QStringLiteral("xfce4-notifyd-config")}},
      {{QStringLiteral("x-cinnamon"), QStringLiteral("cinnamon")},
       {QStringLiteral("cinnamon-settings"), QStringLiteral("notifications")}},
      {{QStringLiteral("mate")}, {QStringLiteral("mate-notification-properties")}},
      {{QStringLiteral("budgie"), QStringLiteral("budgie-desktop")},
       {QStringLiteral("budgie-control-center"), QStringLiteral("notifications")}},
      {{QStringLiteral("lxqt")}, {QStringLiteral("lxqt-config-notificationd")}},
  };
  return programs;
}

}  // namespace

std::optional<QStringList> notificationSettingsCommand(
    const QString& currentDesktops, const std::function<bool(const QString& program)>& installed) {
  const QStringList running = currentDesktops.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& desktop : running)
    for (const auto& program : settingsPrograms())
      if (program.desktops.contains(desktop) && installed(program.command.front()))
        return program.command;
  for (const auto& program : settingsPrograms())
    if (installed(program.command.front())) return program.command;
  return std::nullopt;
}

bool openDesktopNotificationSettings() {
  const auto command = notificationSettingsCommand(
      qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
      [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); });
  if (!command) {
    appLogger("notifications").info("No notification settings program found on this desktop");
    return false;
  }
  const bool started = QProcess::startDetached(command->front(), command->mid(1));
  if (!started)
    appLogger("notifications")
        .info("Could not start " + command->front().toStdString() + " for notification settings");
  return started;
}

}  // namespace tolvara
