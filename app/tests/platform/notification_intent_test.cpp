// The notification payload grammar, key ids and the post's keys.
#include <gtest/gtest.h>

#include "platform/notification_intent.h"
#include "platform/notification_service.h"
#include "util/base64.h"

namespace tolvara {
namespace {

TEST(NotificationIntentParse, PayloadsAndActions) {
  const std::string https = base64UrlEncode("https://example.org/@me/1");
  const std::string bare = base64UrlEncode("example.org/x");
  const std::string ftp = base64UrlEncode("ftp://example.org/x");
  using I = std::optional<NotificationIntent>;
  struct Case {
    std::optional<std::string> payload;
    std::optional<std::string> action;
    I expected;
  };
  const std::vector<Case> cases = {
      {"post:p1", std::nullopt, OpenPostIntent{"p1"}},
      {"post:p1:x", "open", OpenPostIntent{"p1"}},
      {"post", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"handoff:p1:acct:2", std::nullopt, RunHandoffIntent{"p1", "acct:2"}},
      {"handoff:p1", std::nullopt, std::nullopt},
      {"retry:p1:t1", "retry", RetryTargetIntent{"p1", "t1"}},
      {"retry:p1:t1", std::nullopt, OpenPostIntent{"p1"}},
      {"retry:p1", "retry", std::nullopt},
      {"posted:p1:" + https, "open_link", OpenLinkIntent{"https://example.org/@me/1"}},
      {"posted:p1:" + bare, "open_link", std::nullopt},
      {"posted:p1:" + ftp, "open_link", std::nullopt},
      {"posted:p1:!!", "open_link", std::nullopt},
      {"posted:p1:" + https, std::nullopt, OpenPostIntent{"p1"}},
      {"posted::x", std::nullopt, std::nullopt},
      {"signins", std::nullopt, OpenSignInsIntent{}},
      {"signins:x", "retry", OpenSignInsIntent{}},
      {"publish:p1", "open", PublishDueIntent{"p1"}},
      {"Post:p1", std::nullopt, std::nullopt},
      {"other:p1", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.value_or("<none>") + " / " + c.action.value_or("<none>"));
    EXPECT_EQ(parseNotificationIntent(c.payload, c.action), c.expected);
  }
}

TEST(NotificationKeys, IdsKeysAndPayloadsNamingAPost) {
  EXPECT_EQ(notificationId("a"), 1678518572u);
  EXPECT_EQ(notificationId("due:1"), 240389828u);
  EXPECT_LT(notificationId("result:\xF0\x9F\x98\x80 long key with emoji"), 0x80000000u);
  EXPECT_EQ(NotificationService::postKeys("p", {"a", "b"}),
            (std::vector<std::string>{"due:p", "result:p", "handoff:p", "paused:p", "result:p:a",
                                      "handoff:p:a", "result:p:b", "handoff:p:b"}));
  EXPECT_TRUE(NotificationService::payloadNamesPost("retry:p:t", "p"));
  EXPECT_TRUE(NotificationService::payloadNamesPost("post:p", "p"));
  EXPECT_FALSE(NotificationService::payloadNamesPost("post:px", "p"));
  EXPECT_FALSE(NotificationService::payloadNamesPost("signins", "p"));
  EXPECT_FALSE(NotificationService::payloadNamesPost("other:p", "p"));
  EXPECT_FALSE(NotificationService::payloadNamesPost(std::nullopt, "p"));
}

TEST(NotificationServiceNotReady, DoesNothingBeforeInit) {
  NotificationService service;
  service.show("a", "t", "b", "post:p");
  service.schedule("due:p", "t", "b", "post:p", systemClock() + std::chrono::hours(1));
  service.showResults(
      {ResultNotice{.key = "result:p", .title = "t", .body = "", .payload = "post:p"}});
  service.cancel("a");
  EXPECT_FALSE(service.ready());
  EXPECT_EQ(service.pendingCount(), 0);
  EXPECT_FALSE(service.requestPermission());
}

}  // namespace
}  // namespace tolvara
