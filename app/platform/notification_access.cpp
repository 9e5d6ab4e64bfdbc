#include "platform/notification_access.h"

#include <QVariantMap>

#include "platform/app_log.h"
#include "platform/notification_service.h"
#include "platform/platform_channel.h"

namespace tolvara {

bool NotificationAccessView::isOff() const {
  switch (access) {
    case NotificationAccess::quiet:
    case NotificationAccess::notAsked:
    case NotificationAccess::canAskAgain:
    case NotificationAccess::askedUnclear:
    case NotificationAccess::blocked:
      return true;
    case NotificationAccess::notRequired:
    case NotificationAccess::granted:
      break;
  }
  return false;
}

NotificationFacts NotificationAccessPlatform::read() {
  const ChannelReply reply = PlatformChannels::instance().invoke(
      QString::fromLatin1(PlatformChannels::kNotificationAccess), QStringLiteral("read"));
  if (!reply.isValue()) {
    appLogger("notifications")
        .info("Could not read notification access: " +
              (reply.kind == ChannelReply::Kind::notImplemented
                   ? std::string("not implemented")
                   : reply.error.message.toStdString()));
    return NoPromptFacts{true};
  }
  if (reply.value.isNull() || reply.value.typeId() != QMetaType::QVariantMap) {
    return NoPromptFacts{true};
  }
  const QVariant status = reply.value.toMap().value(QStringLiteral("status"));
  return DarwinNotificationFacts{status.typeId() == QMetaType::QString
                                     ? status.toString().toStdString()
                                     : std::string("unknown")};
}

bool NotificationAccessPlatform::request() {
  return NotificationService::instance().requestPermission();
}

bool NotificationAccessPlatform::openSettings() {
  return NotificationService::instance().openSystemSettings();
}

NotificationAccess notificationAccessFrom(const NotificationFacts& facts) {
  if (std::holds_alternative<NoPromptFacts>(facts)) return NotificationAccess::notRequired;
  const std::string& status = std::get<DarwinNotificationFacts>(facts).status;
  if (status == "notDetermined") return NotificationAccess::notAsked;
  if (status == "authorized") return NotificationAccess::granted;
  if (status == "provisional") return NotificationAccess::quiet;
  return NotificationAccess::blocked;
}

NotificationAccessAction primaryActionFor(NotificationAccess access) {
  switch (access) {
    case NotificationAccess::notRequired:
    case NotificationAccess::granted:
      return NotificationAccessAction::none;
    case NotificationAccess::quiet:
    case NotificationAccess::notAsked:
    case NotificationAccess::canAskAgain:
      return NotificationAccessAction::explainThenAsk;
    case NotificationAccess::askedUnclear:
      return NotificationAccessAction::tryAsk;
    case NotificationAccess::blocked:
      break;
  }
  return NotificationAccessAction::openSettings;
}

NotificationRowText notificationRowText(const NotificationAccessView& view, bool aboutReminders,
                                        const std::string& systemName) {
  const std::string base = aboutReminders
                               ? "Scheduled posts will not remind you at their time."
                               : "TOLVARA cannot tell you how a post went while you are away.";
  if (view.unreadable) {
    return {"Notifications", "TOLVARA could not read this setting from " + systemName + ".",
            "Open settings"};
  }
  switch (view.access) {
    case NotificationAccess::granted:
    case NotificationAccess::notRequired:
      // Nothing needs asking for, so the row reads as on.
      return {"Notifications are on",
              aboutReminders
                  ? "A notification at the scheduled time lets you publish with one click."
                  : "TOLVARA tells you how each post went.",
              "Manage"};
    case NotificationAccess::quiet:
      return {"Notifications are quiet",
              "They go to Notification Center without a sound or a banner. " + base, "Turn on"};
    case NotificationAccess::notAsked:
    case NotificationAccess::canAskAgain:
    case NotificationAccess::askedUnclear:
      return {"Notifications are off", base, "Turn on"};
    case NotificationAccess::blocked:
      break;
  }
  return {systemName + " is blocking notifications", base, "Open settings"};
}

NotificationBannerText notificationBannerText(const NotificationAccessView& view,
                                              bool aboutReminders) {
  const std::string action = primaryActionFor(view.access) == NotificationAccessAction::openSettings
                                 ? "Open settings"
                                 : "Turn on";
  if (aboutReminders) {
    return {"Scheduled posts will not remind you. Turn on notifications.", action, true};
  }
  return {"Notifications are off, so TOLVARA cannot tell you how a post went while you are away.",
          action, false};
}

bool notificationBannerVisible(const NotificationAccessView& view,
                               std::optional<Timestamp> closedAt, bool demo,
                               std::optional<Timestamp> latestDue) {
  if (demo || !view.loaded) return false;
  if (!view.isOff()) return false;
  if (!closedAt) return true;
  if (view.lastResultAt && *view.lastResultAt > *closedAt) return true;
  return latestDue && *latestDue > *closedAt;
}

QString notificationOsName() {
  // "ubuntu:GNOME" names the desktop last; a desktop that says nothing is "your desktop".
  const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").section(QLatin1Char(':'), -1);
  return desktop.trimmed().isEmpty() ? QStringLiteral("your desktop") : desktop.trimmed();
}

}  // namespace tolvara
