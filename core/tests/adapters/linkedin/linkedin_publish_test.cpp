#include <gtest/gtest.h>

#include "linkedin_fixture.h"

namespace tolvara {
namespace {

using LinkedInPublishTest = LinkedInFixture;

TEST_F(LinkedInPublishTest, PostsTheEscapedTextWithItsOptions) {
  PostVariant v = post("Big news (really) @team #launch   \n");
  v.visibility = Visibility::followers;
  v.extra = Json{{"linkedinVisibility", "logged_in"}, {"linkedinDisableReshare", true}};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  ASSERT_EQ(server.posts().size(), 1u);
  EXPECT_EQ(server.posts()[0], (Json{{"author", "urn:li:person:AbC123"},
                                     {"commentary", "Big news \\(really\\) \\@team #launch"},
                                     {"visibility", "LOGGED_IN"},
                                     {"distribution",
                                      {{"feedDistribution", "MAIN_FEED"},
                                       {"targetEntities", Json::array()},
                                       {"thirdPartyDistributionChannels", Json::array()}}},
                                     {"lifecycleState", "PUBLISHED"},
                                     {"isReshareDisabledByAuthor", true}}));
  EXPECT_EQ(result.remoteId, result.remoteId.value_or("").rfind("urn:li:share:", 0) == 0
                                 ? result.remoteId
                                 : std::nullopt);
  EXPECT_EQ(result.remoteUrl, server.base() + "/feed/update/" + *result.remoteId + "/");
}

TEST_F(LinkedInPublishTest, VisibilityFromTheOptionOrThePost) {
  const struct {
    Json option;
    Visibility visibility;
    const char* expected;
  } cases[] = {
      {"connections", Visibility::public_, "CONNECTIONS"},
      {"friends", Visibility::public_, "PUBLIC"},
      {nullptr, Visibility::unlisted, "PUBLIC"},
      {nullptr, Visibility::followers, "CONNECTIONS"},
      {nullptr, Visibility::private_, "CONNECTIONS"},
  };
  for (const auto& c : cases) {
    PostVariant v = post("x");
    v.visibility = c.visibility;
    if (!c.option.is_null()) v.extra = Json{{"linkedinVisibility", c.option}};
    EXPECT_EQ(LinkedInAdapter::visibilityFor(v), c.expected) << c.option.dump();
  }
}

TEST_F(LinkedInPublishTest, ContentOfTheVariant) {
  {
    SCOPED_TRACE("a link alone becomes a link card, titled by its host");
    PostVariant v = post("Read this");
    v.link = " https://www.example.org/story ";
    v.extra = Json{{"linkDescription", " Long read "}};
    ASSERT_TRUE(publish(v).success);
    const Json sent = server.posts().back();
    EXPECT_EQ(sent["commentary"], "Read this");
    EXPECT_EQ(sent["content"], (Json{{"article",
                                      {{"source", "https://www.example.org/story"},
                                       {"title", "example.org"},
                                       {"description", "Long read"}}}}));
  }
  {
    SCOPED_TRACE("the title, else the link title option, names the card");
    PostVariant v = post("x");
    v.link = "https://example.org/a";
    v.extra = Json{{"linkTitle", "Chosen"}};
    ASSERT_TRUE(publish(v).success);
    EXPECT_EQ(server.posts().back()["content"]["article"]["title"], "Chosen");
    v.title = "The title";
    ASSERT_TRUE(publish(v).success);
    EXPECT_EQ(server.posts().back()["content"]["article"]["title"], "The title");
  }
  {
    SCOPED_TRACE("with a photo the link goes into the text, once");
    PostVariant v = post("See");
    v.link = "https://example.org/a";
    v.media = {photo("p1")};
    ASSERT_TRUE(publish(v).success);
    EXPECT_EQ(server.posts().back()["commentary"], "See\n\nhttps://example.org/a");
    EXPECT_EQ(server.posts().back()["content"].begin().key(), "media");
    v.text = "See example.org/a today";
    ASSERT_TRUE(publish(v).success);
    EXPECT_EQ(server.posts().back()["commentary"], "See example.org/a today");
  }
  {
    SCOPED_TRACE("a video and photos: only the video goes");
    PostVariant v = post("x");
    v.media = {photo("p2"), file("v1", "video/mp4", 90'000), photo("p3")};
    const auto before = server.uploads().size();
    ASSERT_TRUE(publish(v).success);
    EXPECT_EQ(server.uploads().size(), before + 1);
    EXPECT_EQ(server.uploads().back().kind, "video");
  }
}

TEST_F(LinkedInPublishTest, RefusesBeforeAnyRequest) {
  AccountSecrets expired = signedIn();
  expired["expires_at"] = formatTimestamp(clock.now() - std::chrono::seconds(1));
  AccountSecrets closeToEnd = signedIn();
  closeToEnd["expires_at"] = formatTimestamp(clock.now() + std::chrono::seconds(1));
  ConnectedAccount noMember = memberAccount();
  noMember.config = Json{{"clientId", "77abcdefghij12"}};
  PostVariant thread = post("one");
  thread.threadParts = {"one", "two"};

  const struct {
    const char* name;
    PostVariant variant;
    ConnectedAccount account;
    AccountSecrets secrets;
    PublishErrorKind kind;
    const char* message;
  } cases[] = {
      {"hand-off",
       post("x"),
       handoffAccount(),
       {},
       PublishErrorKind::unsupported,
       "Hand-off LinkedIn accounts are posted by hand"},
      {"thread", thread, memberAccount(), signedIn(), PublishErrorKind::validation,
       "LinkedIn has no threads; shorten the text to 3000 characters"},
      {"no token",
       post("x"),
       memberAccount(),
       {},
       PublishErrorKind::auth,
       "LinkedIn is not signed in. Reconnect LinkedIn in Accounts."},
      {"expired a second ago", post("x"), memberAccount(), expired, PublishErrorKind::auth,
       "Your LinkedIn sign-in has expired (LinkedIn tokens last 60 days). Reconnect LinkedIn in "
       "Accounts."},
      {"no member", post("x"), noMember, signedIn(), PublishErrorKind::configuration,
       "This LinkedIn account has no member id; reconnect it"},
  };
  for (const auto& c : cases) {
    const PublishResult result = publish(c.variant, c.account, c.secrets);
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.error->kind, c.kind) << c.name;
    EXPECT_EQ(result.error->message, c.message) << c.name;
    EXPECT_FALSE(result.error->retryable) << c.name;
  }
  EXPECT_TRUE(server.log().empty());

  // A token with a second left is still used: publishing allows no leeway.
  EXPECT_TRUE(publish(post("x"), memberAccount(), closeToEnd).success);
  ConnectedAccount bySub = memberAccount();
  bySub.config.erase("personUrn");
  EXPECT_TRUE(publish(post("y"), bySub).success);
}

TEST_F(LinkedInPublishTest, ALostAnswerToTheCreateEndsUnconfirmedAndIsSentOnce) {
  timeout = std::chrono::milliseconds(700);
  server.configure([](auto& c) {
    c.slowCreates = {1};
    c.holdBack = std::chrono::milliseconds(1500);
  });
  const PublishResult lost = publish(post("Once only"));
  ASSERT_FALSE(lost.success);
  EXPECT_TRUE(lost.error->outcomeUnknown);
  EXPECT_FALSE(lost.error->retryable);
  EXPECT_EQ(lost.error->message, "TOLVARA could not confirm this. Check LinkedIn before retrying.");
  EXPECT_EQ(server.creates(), 1);
  EXPECT_EQ(server.posts().size(), 1u);
}

TEST_F(LinkedInPublishTest, AnsweredCreateFailuresAreSentOnce) {
  const struct {
    const char* name;
    testing::FakeLinkedInAnswer answer;
    PublishErrorKind kind;
    bool retryable;
    bool outcomeUnknown;
  } cases[] = {
      {"gateway: the post may exist",
       {.status = 502, .body = Json{{"message", "Bad gateway"}}},
       PublishErrorKind::network,
       false,
       true},
      {"daily limit",
       {.status = 429,
        .body = Json{{"status", 429}, {"code", "TOO_MANY_REQUESTS"}, {"message", "Too many"}}},
       PublishErrorKind::quota,
       true,
       false},
      {"duplicate",
       {.status = 422,
        .body = Json{{"status", 422}, {"message", "Content is a duplicate of urn:li:share:5"}}},
       PublishErrorKind::validation,
       false,
       false},
  };
  int sent = 0;
  for (const auto& c : cases) {
    server.configure([&](auto& config) { config.failCreates = {{sent + 1, c.answer}}; });
    const PublishResult result = publish(post("hello"));
    ++sent;
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_EQ(server.creates(), sent) << c.name;
    EXPECT_EQ(result.error->kind, c.kind) << c.name;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.name;
    EXPECT_EQ(result.error->outcomeUnknown, c.outcomeUnknown) << c.name;
  }
  EXPECT_TRUE(server.posts().empty());
}

TEST_F(LinkedInPublishTest, APostAcceptedWithoutItsIdIsUnconfirmed) {
  // LinkedIn made the post: a Retry could post it twice.
  server.queueAnswer("POST", "/rest/posts", {.status = 201, .body = Json::object()});
  const PublishResult result = publish(post("x"));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(result.error->message,
            "TOLVARA could not confirm this. Check LinkedIn before retrying.");
  EXPECT_NE(result.error->raw->find("LinkedIn accepted the post but did not return its id (HTTP "
                                    "201)"),
            std::string::npos);
  server.queueAnswer("POST", "/rest/posts",
                     {.status = 201, .body = Json{{"id", "urn:li:ugcPost:77"}}});
  const PublishResult fromBody = publish(post("x"));
  ASSERT_TRUE(fromBody.success);
  EXPECT_EQ(fromBody.remoteId, "urn:li:ugcPost:77");
}

TEST_F(LinkedInPublishTest, ProgressShapeWaitsForVideos) {
  PostVariant v = post("x");
  v.media = {photo("p1")};
  EXPECT_EQ(adapter().progressShape(v).family, ProgressFamily::direct);
  v.media.push_back(file("v1", "video/mp4", 80'000));
  EXPECT_EQ(adapter().progressShape(v).family, ProgressFamily::waitNoNumber);
}

}  // namespace
}  // namespace tolvara
