#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/tumblr/tumblr_fixture.h"

namespace tolvara {
namespace {

using TumblrPublishTest = TumblrFixture;

TEST_F(TumblrPublishTest, ThreadPartsBecomeOnePostWithTitleTagsAndLinkCard) {
  const ConnectResult account = oauth2Account();
  PostVariant variant = post("first");
  variant.threadParts = {"first", "second"};
  variant.title = " Hello ";
  variant.tags = {"#art", "Art"};
  variant.link = "https://example.com/page";
  variant.extra = Json{{"linkTitle", " Page "}};
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].blog, "t:uuid-main");
  EXPECT_EQ(posts[0].post.at("content"),
            Json::parse(R"([{"type":"text","subtype":"heading1","text":"Hello"},
                            {"type":"text","text":"first"},{"type":"text","text":"second"},
                            {"type":"link","url":"https://example.com/page","title":"Page"}])"));
  EXPECT_EQ(posts[0].post.at("state"), "published");
  EXPECT_EQ(posts[0].post.at("tags"), "art");
  EXPECT_EQ(posts[0].post.at("source_url"), "https://example.com/page");
  EXPECT_EQ(result.remoteId, posts[0].id);
  EXPECT_EQ(result.remoteUrl, "https://mainblog.tumblr.com/post/" + posts[0].id);
  EXPECT_EQ(result.publishedAt, clock.now());
}

// The headings, lists and quotations of a document become Tumblr's heading, list and quote
// blocks; the same words without them stay plain text blocks.
TEST_F(TumblrPublishTest, ADocumentsHeadingsAndListsBecomeTheirBlocks) {
  const ConnectResult account = oauth2Account();
  PostVariant variant = post(
      "Packing\n\n\u2022 bread\n\u2022 tea\n\nRoute\n\n1. north\n2. "
      "east\n\n\u201CGo\nslowly\u201D");
  variant.blockStyles = {{.text = "Packing", .kind = TextBlockKind::heading, .level = 2},
                         {.text = "Route", .kind = TextBlockKind::heading, .level = 1},
                         {.text = "\u2022 bread\n\u2022 tea", .kind = TextBlockKind::list},
                         {.text = "1. north\n2. east", .kind = TextBlockKind::list},
                         {.text = "\u201CGo\nslowly\u201D", .kind = TextBlockKind::quote}};
  ASSERT_TRUE(publish(variant, account).success);
  variant.blockStyles.clear();
  ASSERT_TRUE(publish(variant, account).success);
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].post.at("content"),
            Json::parse(R"([{"type":"text","subtype":"heading2","text":"Packing"},
                            {"type":"text","subtype":"unordered-list-item","text":"bread"},
                            {"type":"text","subtype":"unordered-list-item","text":"tea"},
                            {"type":"text","subtype":"heading1","text":"Route"},
                            {"type":"text","subtype":"ordered-list-item","text":"north"},
                            {"type":"text","subtype":"ordered-list-item","text":"east"},
                            {"type":"text","subtype":"quote","text":"Go"},
                            {"type":"text","subtype":"quote","text":"slowly"}])"));
  EXPECT_EQ(posts[1].post.at("content"),
            Json::parse(R"([{"type":"text","text":"Packing"},{"type":"text","text":"\u2022 bread"},
                            {"type":"text","text":"\u2022 tea"},{"type":"text","text":"Route"},
                            {"type":"text","text":"1. north"},{"type":"text","text":"2. east"},
                            {"type":"text","text":"\u201CGo"},{"type":"text","text":"slowly\u201D"}])"));
}

TEST_F(TumblrPublishTest, StateFollowsTheOptionTheVisibilityAndTheSchedule) {
  const ConnectResult account = oauth2Account();
  const Timestamp later = clock.now() + std::chrono::hours(1);
  struct Case {
    std::string name;
    Json extra;
    Visibility visibility;
    std::optional<Timestamp> scheduledAt;
    std::string state;
    bool publishOn;
    bool url;
  };
  const std::vector<Case> cases{
      {"default", Json::object(), Visibility::public_, std::nullopt, "published", false, true},
      {"queued spelled loosely", Json{{"state", " Queued "}}, Visibility::public_, std::nullopt,
       "queue", false, false},
      {"publish means published", Json{{"state", "publish"}}, Visibility::public_, std::nullopt,
       "published", false, true},
      {"private visibility", Json::object(), Visibility::private_, std::nullopt, "private", false,
       true},
      {"scheduled goes to the queue", Json::object(), Visibility::public_, later, "queue", true,
       false},
      {"a scheduled draft is a draft now", Json{{"state", "draft"}}, Visibility::public_, later,
       "draft", false, false},
      {"a past time is ignored", Json::object(), Visibility::public_,
       clock.now() - std::chrono::hours(1), "published", false, true},
  };
  for (const Case& c : cases) {
    PostVariant variant = post(c.name);
    variant.extra = c.extra;
    variant.visibility = c.visibility;
    variant.scheduledAt = c.scheduledAt;
    const PublishResult result = publish(variant, account);
    ASSERT_TRUE(result.success) << c.name << ": " << result.toString();
    const Json sent = server.posts().back().post;
    EXPECT_EQ(sent.at("state"), c.state) << c.name;
    EXPECT_EQ(sent.contains("publish_on"), c.publishOn) << c.name;
    EXPECT_EQ(result.remoteUrl.has_value(), c.url || c.publishOn) << c.name;
    if (c.publishOn) {
      EXPECT_EQ(sent.at("publish_on"), formatTimestamp(later));
      EXPECT_EQ(result.scheduledFor, later);
      EXPECT_EQ(result.remoteUrl, "https://mainblog.tumblr.com/");
    }
  }
  PostVariant unknown = post("x");
  unknown.extra = Json{{"state", "later"}};
  const PublishResult refused = publish(unknown, account);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(refused.error->message,
            "Unknown Tumblr post state \"later\"; use published, queue, draft or private");
}

TEST_F(TumblrPublishTest, LinkBlockOnlyWhenTheTextLacksTheLinkAndSourceOptionWins) {
  const ConnectResult account = oauth2Account();
  PostVariant inText = post("read example.com/page now");
  inText.link = "https://example.com/page";
  inText.extra = Json{{"tumblrSourceUrl", "   "}};
  ASSERT_TRUE(publish(inText, account).success);
  const Json sent = server.posts().back().post;
  for (const Json& block : sent.at("content")) EXPECT_NE(block.at("type"), "link");
  // A blank source option means no source, not the post's link.
  EXPECT_FALSE(sent.contains("source_url"));
}

TEST_F(TumblrPublishTest, FilesTravelInOneMultipartRequestNamedByIdentifier) {
  const ConnectResult account = oauth2Account();
  PostVariant variant = post("pictures");
  MediaAttachment a = media("a", "image/jpeg", "JPEGDATA-A", "beach day.jpg");
  a.altText = "Sand";
  a.width = 640;
  a.height = 480;
  variant.media = {a, media("b", "image/png", "PNGDATA-B"), media("c", "video/mp4", "MP4DATA")};
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_EQ(posts[0].files.size(), 3u);
  std::map<std::string, testing::FakeTumblrPart> parts;
  for (const auto& part : posts[0].files) parts[part.name] = part;
  EXPECT_EQ(parts["media0"].fileName, "beach_day.jpg");
  EXPECT_EQ(parts["media0"].bytes, "JPEGDATA-A");
  EXPECT_EQ(parts["media1"].fileName, "media1.png");
  EXPECT_EQ(parts["media2"].fileName, "media2.mp4");
  EXPECT_EQ(parts["media2"].contentType, "video/mp4");
  const Json& content = posts[0].post.at("content");
  EXPECT_EQ(content[0], Json::parse(R"({"type":"image","media":[{"type":"image/jpeg",
      "identifier":"media0","width":640,"height":480}],"alt_text":"Sand"})"));
  EXPECT_EQ(content[2].at("type"), "video");
  EXPECT_TRUE(content[2].at("media").is_object());  // one object, not a list
  EXPECT_EQ(content[2].at("media").at("identifier"), "media2");
  EXPECT_EQ(content[3].at("text"), "pictures");
}

TEST_F(TumblrPublishTest, KeysSignEveryRequestAfresh) {
  const ConnectResult account = oauth1Account();
  ASSERT_TRUE(publish(post("one"), account).success);
  ASSERT_TRUE(publish(post("two"), account).success);
  EXPECT_EQ(server.signatureFailures(), 0);
  EXPECT_EQ(server.posts().size(), 2u);
  EXPECT_EQ(server.posts()[0].authorization.rfind("OAuth ", 0), 0u);
}

TEST_F(TumblrPublishTest, ALostAnswerEndsUnconfirmedAndIsSentOnce) {
  server.configure([](testing::FakeTumblrConfig& config) { config.slowCreates = {1}; });
  const ConnectResult account = oauth2Account();
  PostVariant variant = post("with a file");
  variant.media = {media("a", "image/jpeg", "JPEGDATA")};
  const PublishResult result = publish(variant, account, std::chrono::milliseconds(300));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(server.creates(), 1);
  EXPECT_EQ(server.posts().size(), 1u);
}

TEST_F(TumblrPublishTest, APostMadeWithoutAUsableIdIsUnconfirmedNeverRepeated) {
  const ConnectResult account = oauth2Account();
  const std::vector<std::pair<const char*, Json>> cases = {
      {"a path", Json{{"id_string", "7/../8"}}},
      {"dot dot", Json{{"id_string", ".."}}},
      {"a blank", Json{{"id_string", "7 8"}}},
      {"a back slash", Json{{"id", "7\\8"}}},
      {"too long", Json{{"id_string", std::string(300, '7')}}},
      {"no id", Json{{"state", "published"}}},
  };
  int made = 0;
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    ++made;
    server.configure([&, answer = answer](testing::FakeTumblrConfig& config) {
      config.createdAnswers[made] = answer;
    });
    const PublishResult result = publish(post("made"), account);
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(result.error->message,
              "TOLVARA could not confirm this. Check Tumblr before retrying.");
    EXPECT_EQ(result.remoteUrl, std::nullopt);
    EXPECT_EQ(server.creates(), made);
    EXPECT_EQ(server.posts().size(), static_cast<std::size_t>(made));
  }
}

TEST_F(TumblrPublishTest, BlogNamesGoIntoAddressesAndPathsOnlyWhenPlain) {
  // A name that would move the post's link to another host: the post is made, without a link.
  ConnectResult hostile = oauth2Account();
  hostile.account.config["blogName"] = "evil.example/x?";
  const PublishResult linkless = publish(post("hello"), hostile);
  ASSERT_TRUE(linkless.success) << linkless.error->message;
  EXPECT_EQ(linkless.remoteUrl, std::nullopt);
  EXPECT_EQ(server.posts().back().blog, "t:uuid-main");
  const PublishResult linked = publish(post("hello"), oauth2Account());
  EXPECT_EQ(linked.remoteUrl, "https://mainblog.tumblr.com/post/" + *linked.remoteId);

  // An id that would change the request's path is never sent.
  for (const char* uuid : {"../t:uuid-main", "t:uuid-main/post/delete", "t:x?y=1", ".."}) {
    SCOPED_TRACE(uuid);
    ConnectResult moved = oauth2Account();
    moved.account.config["blogUuid"] = uuid;
    moved.account.config["blogName"] = uuid;
    const PublishResult refused = publish(post("hello"), moved);
    ASSERT_FALSE(refused.success);
    EXPECT_EQ(refused.error->message, "No Tumblr blog selected; reconnect Tumblr");
  }
  EXPECT_EQ(server.creates(), 2);
}

TEST_F(TumblrPublishTest, FailuresBecomeResultsWithoutSecrets) {
  const ConnectResult account = oauth2Account("tumblr-access-secret-xyz");
  server.configure([](testing::FakeTumblrConfig& config) {
    config.failCreates[1] = {400, testing::tumblrErrorBody(400, "Bad Request", 8022, "Queue full")};
  });
  const PublishResult full = publish(post("x"), account);
  ASSERT_FALSE(full.success);
  EXPECT_EQ(full.error->kind, PublishErrorKind::quota);
  EXPECT_EQ(full.error->message,
            "This blog's queue is full; publish or delete queued posts first (Bad Request: Queue "
            "full)");

  ConnectResult expired = account;
  clock.advance(std::chrono::minutes(43));
  const PublishResult late = publish(post("x"), expired);
  ASSERT_FALSE(late.success);
  EXPECT_EQ(late.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(late.error->message,
            "Your Tumblr sign-in has expired (not renewed for about 42 days, or revoked). "
            "Reconnect Tumblr in Accounts.");
  EXPECT_EQ(server.creates(), 1);

  ConnectResult noBlog = oauth2Account("tumblr-access-2");
  noBlog.account.config.erase("blogUuid");
  noBlog.account.config["blogName"] = "";
  const PublishResult unset = publish(post("x"), noBlog);
  EXPECT_EQ(unset.error->message, "No Tumblr blog selected; reconnect Tumblr");

  const std::string all = everything() + full.toString() + late.toString();
  for (const std::string secret : {"tumblr-access-secret-xyz", "tumblr-secret-key-0123456789",
                                   "refresh-unknown", "tumblr-access-2"}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

TEST_F(TumblrPublishTest, CancellingAQueuedPostAllowsAGraceForOneAlreadyGone) {
  const ConnectResult account = oauth1Account();
  PostVariant variant = post("queued");
  variant.scheduledAt = clock.now() + std::chrono::hours(2);
  const PublishResult held = publish(variant, account);
  ASSERT_TRUE(held.success);
  auto context = makeContext();
  adapter.cancelScheduled(held, account.account, account.secrets, *context);
  EXPECT_EQ(server.deleted(), std::vector<std::string>{*held.remoteId});
  EXPECT_EQ(server.signatureFailures(), 0);  // the form field "id" is part of the signature

  // Gone already: fine before the due time plus five minutes, a warning after it.
  adapter.cancelScheduled(held, account.account, account.secrets, *context);
  EXPECT_TRUE(logged("Tumblr post " + *held.remoteId + " was already gone from the queue"));
  clock.advance(std::chrono::hours(2) + std::chrono::minutes(6));
  try {
    adapter.cancelScheduled(held, account.account, account.secrets, *context);
    FAIL() << "expected a failure";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::platform);
    EXPECT_EQ(failure.error().statusCode, 404);
    EXPECT_NE(failure.error().message.find("so it may already be live"), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvara
