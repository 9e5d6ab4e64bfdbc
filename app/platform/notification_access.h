// Whether the desktop lets TOLVARA show notifications, read over the notification-status
// channel, and what the settings row and the shell's banner say about it.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <variant>

#include "util/timestamp.h"

namespace tolvara {

// The status word the host answered.
struct DarwinNotificationFacts {
  std::string status;
  bool operator==(const DarwinNotificationFacts&) const = default;
};
// No permission to read: nothing asked, or the host could not answer.
struct NoPromptFacts {
  bool unreadable = false;
  bool operator==(const NoPromptFacts&) const = default;
};
using NotificationFacts = std::variant<DarwinNotificationFacts, NoPromptFacts>;

enum class NotificationAccess {
  notRequired,
  granted,
  quiet,
  notAsked,
  canAskAgain,
  askedUnclear,
  blocked
};
enum class NotificationAccessAction { none, explainThenAsk, tryAsk, openSettings };

struct NotificationAccessView {
  NotificationAccess access = NotificationAccess::notRequired;
  bool loaded = false;
  bool unreadable = false;
  std::optional<Timestamp> lastResultAt{};

  [[nodiscard]] bool isOff() const;
  [[nodiscard]] bool needsAttention() const { return isOff(); }
};

struct NotificationRowText {
  std::string title;
  std::string text;
  std::optional<std::string> action;
  bool operator==(const NotificationRowText&) const = default;
};

struct NotificationBannerText {
  std::string text;
  std::string action;
  bool aboutReminders = false;
  bool operator==(const NotificationBannerText&) const = default;
};

class NotificationAccessPlatform {
 public:
  // Never fails: a host that cannot answer gives unreadable no-prompt facts.
  [[nodiscard]] static NotificationFacts read();
  // No permission is asked here (always false).
  static bool request();
  // False when the desktop has no notification settings TOLVARA can open.
  static bool openSettings();
  static bool openResultsChannelSettings() { return openSettings(); }
};

[[nodiscard]] NotificationAccess notificationAccessFrom(const NotificationFacts& facts);
[[nodiscard]] NotificationAccessAction primaryActionFor(NotificationAccess access);
[[nodiscard]] NotificationRowText notificationRowText(const NotificationAccessView& view,
                                                      bool aboutReminders,
                                                      const std::string& systemName);
[[nodiscard]] NotificationBannerText notificationBannerText(const NotificationAccessView& view,
                                                            bool aboutReminders);
[[nodiscard]] bool notificationBannerVisible(const NotificationAccessView& view,
                                             std::optional<Timestamp> closedAt, bool demo,
                                             std::optional<Timestamp> latestDue);
// The system's name inside sentences ("If … did not ask"): the desktop's name when it gives one.
[[nodiscard]] QString notificationOsName();

}  // namespace tolvara
