// Reading the notification status over its channel and the texts of the settings row and the
// shell's banner.
#include <gtest/gtest.h>

#include <QVariantMap>

#include "platform/notification_access.h"
#include "platform/notification_settings_command.h"
#include "platform/platform_channel.h"

namespace tolvara {
namespace {

const QString kAccessChannel = QString::fromLatin1(PlatformChannels::kNotificationAccess);

class NotificationAccessTest : public ::testing::Test {
 protected:
  ~NotificationAccessTest() override { PlatformChannels::instance().remove(kAccessChannel); }
  void answer(ChannelReply reply) {
    PlatformChannels::instance().install(
        kAccessChannel, [reply](const QString&, const QVariant&) { return reply; });
  }
};

TEST_F(NotificationAccessTest, FactsFromTheHostsAnswer) {
  struct Case {
    ChannelReply reply;
    NotificationFacts facts;
    NotificationAccess access;
  };
  const QVariantMap denied{{"status", "denied"}};
  const std::vector<Case> cases = {
      {ChannelReply::of(denied), DarwinNotificationFacts{"denied"}, NotificationAccess::blocked},
      {ChannelReply::of(QVariantMap{{"status", "notDetermined"}}),
       DarwinNotificationFacts{"notDetermined"}, NotificationAccess::notAsked},
      {ChannelReply::of(QVariantMap{{"status", "provisional"}}),
       DarwinNotificationFacts{"provisional"}, NotificationAccess::quiet},
      {ChannelReply::of(QVariantMap{{"status", "authorized"}}),
       DarwinNotificationFacts{"authorized"}, NotificationAccess::granted},
      {ChannelReply::of(QVariantMap{}), DarwinNotificationFacts{"unknown"},
       NotificationAccess::blocked},
      {ChannelReply::of({}), NoPromptFacts{true}, NotificationAccess::notRequired},
      {ChannelReply::failure("boom", "It broke."), NoPromptFacts{true},
       NotificationAccess::notRequired},
      {ChannelReply::notImplemented(), NoPromptFacts{true}, NotificationAccess::notRequired},
  };
  for (const auto& c : cases) {
    answer(c.reply);
    const NotificationFacts facts = NotificationAccessPlatform::read();
    EXPECT_EQ(facts, c.facts);
    EXPECT_EQ(notificationAccessFrom(facts), c.access);
  }
  PlatformChannels::instance().remove(kAccessChannel);
  EXPECT_EQ(NotificationAccessPlatform::read(), NotificationFacts(NoPromptFacts{true}));
}

TEST(NotificationAccessTexts, RowsBannersAndActions) {
  const std::string base = "TOLVARA cannot tell you how a post went while you are away.";
  NotificationAccessView blocked{NotificationAccess::blocked, true, false, std::nullopt};
  EXPECT_EQ(notificationRowText(blocked, false, "Linux"),
            (NotificationRowText{"Linux is blocking notifications", base, "Open settings"}));
  EXPECT_EQ(notificationBannerText(blocked, false).action, "Open settings");
  EXPECT_EQ(primaryActionFor(NotificationAccess::notAsked),
            NotificationAccessAction::explainThenAsk);
  EXPECT_EQ(primaryActionFor(NotificationAccess::askedUnclear), NotificationAccessAction::tryAsk);
  EXPECT_EQ(primaryActionFor(NotificationAccess::granted), NotificationAccessAction::none);
  EXPECT_EQ(notificationRowText({NotificationAccess::notAsked, true}, true, "Linux"),
            (NotificationRowText{"Notifications are off",
                                 "Scheduled posts will not remind you at their time.", "Turn on"}));
  EXPECT_EQ(notificationRowText({NotificationAccess::notRequired, true, true}, false, "Linux"),
            (NotificationRowText{"Notifications", "TOLVARA could not read this setting from Linux.",
                                 "Open settings"}));
  EXPECT_EQ(notificationRowText({NotificationAccess::granted, true}, false, "Linux").title,
            "Notifications are on");
  EXPECT_EQ(notificationBannerText({NotificationAccess::quiet, true}, true),
            (NotificationBannerText{"Scheduled posts will not remind you. Turn on notifications.",
                                    "Turn on", true}));
}

TEST(NotificationAccessTexts, BannerVisibility) {
  const Timestamp yesterday = *parseTimestamp("2026-03-04T10:00:00Z");
  const Timestamp today = *parseTimestamp("2026-03-05T10:00:00Z");
  NotificationAccessView quiet{NotificationAccess::quiet, true, false, std::nullopt};
  EXPECT_TRUE(quiet.isOff());
  EXPECT_TRUE(notificationBannerVisible(quiet, std::nullopt, false, std::nullopt));
  EXPECT_FALSE(notificationBannerVisible(quiet, std::nullopt, true, std::nullopt));
  EXPECT_FALSE(notificationBannerVisible({NotificationAccess::quiet, false}, std::nullopt, false,
                                         std::nullopt));
  EXPECT_FALSE(notificationBannerVisible({NotificationAccess::notRequired, true, true},
                                         std::nullopt, false, std::nullopt));
  EXPECT_FALSE(notificationBannerVisible(quiet, yesterday, false, std::nullopt));
  quiet.lastResultAt = today;
  EXPECT_TRUE(notificationBannerVisible(quiet, yesterday, false, std::nullopt));
  quiet.lastResultAt = std::nullopt;
  EXPECT_TRUE(notificationBannerVisible(quiet, yesterday, false, today));
  EXPECT_FALSE(notificationBannerVisible(quiet, today, false, yesterday));
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

// The running desktop's own settings program first, else any installed one; nothing when none
// is installed.
TEST(NotificationSettingsCommand, PicksTheRunningDesktopsProgram) {
  const QStringList everything = {"gnome-control-center", "systemsettings", "xfce4-notifyd-config",
                                  "cinnamon-settings"};
  struct Case {
    const char* desktops;
    QStringList installed;
    std::optional<QStringList> command;
  };
  const Case cases[] = {
      {"ubuntu:GNOME", everything, QStringList{"gnome-control-center", "notifications"}},
      {"KDE", everything, QStringList{"systemsettings", "kcm_notifications"}},
      {"KDE", {"systemsettings5"}, QStringList{"systemsettings5", "kcm_notifications"}},
      {"XFCE", everything, QStringList{"xfce4-notifyd-config"}},
      {"X-Cinnamon", everything, QStringList{"cinnamon-settings", "notifications"}},
      // An unknown desktop, or one whose own program is missing: the first installed one.
      {"", {"xfce4-notifyd-config"}, QStringList{"xfce4-notifyd-config"}},
      {"GNOME", {"mate-notification-properties"}, QStringList{"mate-notification-properties"}},
      {"GNOME", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto command = notificationSettingsCommand(
        c.desktops, [&](const QString& program) { return c.installed.contains(program); });
    EXPECT_EQ(command, c.command) << c.desktops;
  }
}

}  // namespace
}  // namespace tolvara
