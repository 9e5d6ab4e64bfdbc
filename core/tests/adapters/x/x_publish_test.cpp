#include <gtest/gtest.h>

#include "adapters/x/x_fixture.h"

namespace tolvara {
namespace {

class XPublishTest : public XFixture {};

TEST_F(XPublishTest, SignedPostWithPhotoAndAltText) {
  PostVariant v = post("Hello from TOLVARA");
  v.media = {photo("p1", "  A red kite over the hills  ")};
  const PublishResult result = publish(v, keysAccount(), keys());
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(server.signatureFailures(), 0);
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].text, "Hello from TOLVARA");
  const auto media = server.media();
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(posts[0].mediaIds, std::vector<std::string>{media[0].id});
  EXPECT_EQ(media[0].category, "tweet_image");
  EXPECT_EQ(media[0].mimeType, "image/jpeg");
  EXPECT_EQ(media[0].bytes, folder.read("p1"));
  EXPECT_EQ(media[0].altText, "A red kite over the hills");
  EXPECT_EQ(result.remoteId, posts[0].id);
  EXPECT_EQ(result.remoteUrl, server.base() + "/alice/status/" + posts[0].id);
}

TEST_F(XPublishTest, WrongKeysAreRefusedByTheSignatureCheck) {
  AccountSecrets wrong = keys();
  wrong["oauth1_token_secret"] = "other";
  const PublishResult result = publish(post("hi"), keysAccount(), wrong);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(server.signatureFailures(), 1);
  EXPECT_TRUE(server.posts().empty());
}

// Parts 1 and 3 carry media: a photo with a GIF-free video processed by X after three polls.
TEST_F(XPublishTest, ThreadWithMediaOnSeveralParts) {
  server.configure([](testing::FakeXConfig& c) {
    c.processingPolls = 2;
    c.checkAfterSecs = 3;
  });
  PostVariant v = thread({"one", "two", "three"});
  v.media = {photo("p1"), file("v1", "video/mp4", 4 * 1024 * 1024 + 1)};
  v.mediaPartIndexes = {0, 2};
  v.extra = Json{{"replySettings", "following"}};
  const PublishResult result = publish(v, bearerAccount(), bearer());
  ASSERT_TRUE(result.success) << result.toString();
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].replyTo, std::nullopt);
  EXPECT_EQ(posts[1].replyTo, posts[0].id);
  EXPECT_EQ(posts[2].replyTo, posts[1].id);
  for (const auto& p : posts) EXPECT_EQ(p.replySettings, "following");
  const auto media = server.media();
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(posts[0].mediaIds, std::vector<std::string>{media[0].id});
  EXPECT_TRUE(posts[1].mediaIds.empty());
  EXPECT_EQ(posts[2].mediaIds, std::vector<std::string>{media[1].id});
  EXPECT_EQ(media[1].category, "tweet_video");
  EXPECT_EQ(media[1].segments, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(media[1].receivedBytes, 4 * 1024 * 1024 + 1);
  EXPECT_TRUE(said("Uploading video: part 2 of 2"));
  EXPECT_TRUE(said("X is processing the video (50%)"));
  EXPECT_EQ(sleeps,
            (std::vector<std::chrono::microseconds>{
                std::chrono::seconds(3), std::chrono::seconds(3), std::chrono::seconds(3)}));
  EXPECT_EQ(result.threadRemoteIds,
            (std::vector<std::string>{posts[0].id, posts[1].id, posts[2].id}));
}

TEST_F(XPublishTest, BrokenThreadResumesAfterTheLiveParts) {
  PostVariant v = thread({"one", "two", "three"});
  v.media = {photo("p1"), photo("p3")};
  v.mediaPartIndexes = {0, 2};
  server.configure([](testing::FakeXConfig& c) {
    c.failCreates[2] = testing::FakeXAnswer{
        429, Json{{"title", "Too Many Requests"}, {"detail", "Too Many Requests"}}, {}};
  });
  const PublishResult broken = publish(v, keysAccount(), keys());
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(broken.resumable);
  ASSERT_EQ(server.posts().size(), 1u);
  const std::string first = server.posts()[0].id;
  EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{first});
  EXPECT_EQ(broken.remoteId, first);
  EXPECT_EQ(broken.error->message.rfind("Part 2 of 3 failed: X rate limit reached", 0), 0u)
      << broken.error->message;

  // The retry posts parts 2 and 3 only, the second replying to the live first part, and
  // uploads only the media of the parts still to post.
  const std::size_t uploadsBefore = server.media().size();
  PostVariant again = v;
  again.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(again, keysAccount(), keys());
  ASSERT_TRUE(resumed.success) << resumed.toString();
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1].text, "two");
  EXPECT_EQ(posts[1].replyTo, first);
  EXPECT_EQ(posts[2].replyTo, posts[1].id);
  EXPECT_EQ(server.media().size(), uploadsBefore + 1);
  EXPECT_EQ(resumed.threadRemoteIds, (std::vector<std::string>{first, posts[1].id, posts[2].id}));
}

// The second create is made on X but its answer never arrives: the result says so, the part is
// not sent again, and nothing after it is posted.
TEST_F(XPublishTest, LostCreateAnswerIsUnconfirmedAndNeverRepeated) {
  timeout = std::chrono::milliseconds(800);
  server.configure([](testing::FakeXConfig& c) {
    c.slowCreates = {2};
    c.holdBack = std::chrono::milliseconds(1500);
  });
  const PublishResult result = publish(thread({"one", "two", "three"}), keysAccount(), keys());
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_EQ(server.creates(), 2);
  EXPECT_EQ(server.posts().size(), 2u);  // X made it; we could not know
  EXPECT_EQ(result.threadRemoteIds, std::vector<std::string>{server.posts()[0].id});
  // Retry must not go on after part 1: the thread is finished by hand.
  EXPECT_FALSE(result.resumable);
  EXPECT_TRUE(result.error->message.ends_with("finish the thread by hand."))
      << result.error->message;
}

// Cancelled once the first part is live: the result still names it, so a retry goes on after it.
TEST_F(XPublishTest, CancelAfterALivePartKeepsIt) {
  onEvent = [this](const ProgressEvent& event) {
    if (event.stepDone == 1) cancellation->cancel();
  };
  const PublishResult result = publish(thread({"one", "two", "three"}), keysAccount(), keys());
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::cancelled) << result.error->message;
  ASSERT_EQ(server.posts().size(), 1u);
  EXPECT_EQ(result.threadRemoteIds, std::vector<std::string>{server.posts()[0].id});
  EXPECT_TRUE(result.resumable);
}

TEST_F(XPublishTest, SixPhotosGoInOnePostAndTheAccountLearnsIt) {
  PostVariant v = post("six");
  for (int i = 0; i < 6; ++i) v.media.push_back(photo("p" + std::to_string(i)));
  const PublishResult result = publish(v, keysAccount(), keys());
  ASSERT_TRUE(result.success) << result.toString();
  ASSERT_EQ(server.posts().size(), 1u);
  EXPECT_EQ(server.posts()[0].mediaIds.size(), 6u);
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0]["largeMediaPosts"]["result"], "accepted");
  EXPECT_EQ(configs[0]["largeMediaPosts"]["at"], "2026-03-05T10:00:00.000Z");
}

TEST_F(XPublishTest, RefusedLargePostGoesOutAsAThread) {
  server.configure([](testing::FakeXConfig& c) {
    c.failCreates[1] = testing::FakeXAnswer{
        400, Json{{"title", "Invalid Request"}, {"detail", "Too many media attachments"}}, {}};
  });
  PostVariant v = post("six");
  for (int i = 0; i < 6; ++i) v.media.push_back(photo("p" + std::to_string(i)));
  const PublishResult result = publish(v, keysAccount(), keys());
  ASSERT_TRUE(result.success) << result.toString();
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].text, "six");
  EXPECT_EQ(posts[0].mediaIds.size(), 4u);
  EXPECT_EQ(posts[1].text, "");
  EXPECT_EQ(posts[1].mediaIds.size(), 2u);
  EXPECT_EQ(posts[1].replyTo, posts[0].id);
  EXPECT_EQ(server.media().size(), 6u);  // nothing uploaded twice
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0]["largeMediaPosts"]["result"], "refused");
  EXPECT_TRUE(
      logged("X refused 6 photos and videos in one post (HTTP 400): Too many media "
             "attachments); posting them as a thread"));
  EXPECT_EQ(result.threadRemoteIds.size(), 2u);
}

TEST_F(XPublishTest, RefusalReplansWhenNothingIsLiveYet) {
  server.configure([](testing::FakeXConfig& c) {
    c.failCreates[1] =
        testing::FakeXAnswer{400, Json{{"detail", "Your media IDs are invalid: too many"}}, {}};
  });
  PostVariant v = post("six");
  for (int i = 0; i < 6; ++i) v.media.push_back(photo("p" + std::to_string(i)));
  std::vector<ConnectedAccount> asked;
  const PublishResult result =
      publish(v, keysAccount(), keys(), [&](const ConnectedAccount& account) {
        asked.push_back(account);
        PostVariant planned = thread({"six (1/2)", "six (2/2)"});
        planned.media = v.media;
        planned.mediaPartIndexes = {0, 0, 0, 0, 1, 1};
        return std::optional<PostVariant>(planned);
      });
  ASSERT_TRUE(result.success) << result.toString();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].config["largeMediaPosts"]["result"], "refused");
  const auto posts = server.posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].text, "six (1/2)");
  EXPECT_EQ(posts[1].text, "six (2/2)");
  EXPECT_EQ(server.media().size(), 6u);
}

TEST_F(XPublishTest, ErrorAnswersAreWordedForTheUser) {
  struct Case {
    testing::FakeXAnswer answer;
    PublishErrorKind kind;
    std::string start;
    bool retryable;
  };
  const auto reset = std::chrono::duration_cast<std::chrono::seconds>(
                         (clock.clock()() + std::chrono::seconds(90)).time_since_epoch())
                         .count();
  const Case cases[] = {
      {{429,
        Json{{"title", "Too Many Requests"}, {"detail", "Too Many Requests"}},
        {{"x-rate-limit-reset", std::to_string(reset)}}},
       PublishErrorKind::quota,
       "X rate limit reached: Too Many Requests",
       true},
      {{402, Json{{"title", "CreditsDepleted"}, {"detail", "No credits"}}, {}},
       PublishErrorKind::quota,
       "Your X developer account has no API credits left. Top up at console.x.test",
       true},
      {{403, Json{{"detail", "You are not permitted to perform this action."}}, {}},
       PublishErrorKind::auth,
       "X does not let this app post for the account: You are not permitted",
       false},
      {{403, Json{{"errors", Json::array({{{"message", "Text is too long"}}})}}, {}},
       PublishErrorKind::validation,
       "X refused the post length",
       false},
      // X may have made the post before it failed: only the user can tell.
      {{500, Json{{"title", "Internal Error"}}, {{"retry-after", "7"}}},
       PublishErrorKind::network,
       "TOLVARA could not confirm this. Check X before retrying.",
       false},
  };
  for (const Case& c : cases) {
    const int before = server.creates();
    server.configure([&](testing::FakeXConfig& config) {
      config.failCreates = {{before + 1, c.answer}};
    });
    const PublishResult result = publish(post("hello"), keysAccount(), keys());
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind) << result.error->message;
    EXPECT_EQ(result.error->message.rfind(c.start, 0), 0u) << result.error->message;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.start;
    EXPECT_EQ(result.error->statusCode, c.answer.status);
    if (c.answer.status == 429) {
      EXPECT_EQ(result.error->retryAfter, std::chrono::seconds(90));
    }
    EXPECT_EQ(result.error->outcomeUnknown, c.answer.status == 500);
    if (c.answer.status == 403 && c.kind == PublishErrorKind::auth) {
      EXPECT_TRUE(result.error->notAllowed);
    }
    // The client repeats only what is safe: a refused create is sent once.
    EXPECT_EQ(server.creates(), before + 1);
    server.configure([](testing::FakeXConfig& config) { config.failCreates.clear(); });
  }
}

TEST_F(XPublishTest, ArticlesAsDraftOrPublished) {
  PostVariant v = post("short version");
  v.title = "  Kites  ";
  v.extra = Json{{"xArticle", true}};
  ArticleDocument doc;
  doc.blocks = {ArticleParagraph{"p1", {ArticleSpan{.text = "Long text about kites."}}}};
  doc.status = ArticleStatus::draft;
  v.article = doc;
  const PublishResult draft = publish(v, keysAccount(), keys());
  ASSERT_TRUE(draft.success) << draft.toString();
  EXPECT_EQ(draft.remoteId, "draft-1");
  EXPECT_EQ(draft.notice, "The Article is saved as a draft on X.");
  EXPECT_EQ(draft.remoteUrl, std::nullopt);
  EXPECT_TRUE(server.posts().empty());

  v.article->status = ArticleStatus::published;
  const PublishResult published = publish(v, keysAccount(), keys());
  ASSERT_TRUE(published.success) << published.toString();
  ASSERT_EQ(server.posts().size(), 1u);
  EXPECT_EQ(published.remoteId, server.posts()[0].id);
  EXPECT_EQ(server.articleDrafts().size(), 2u);
  EXPECT_TRUE(logged("X Article draft-2 published as post " + server.posts()[0].id));

  v.title = " ";
  const PublishResult untitled = publish(v, keysAccount(), keys());
  ASSERT_FALSE(untitled.success);
  EXPECT_EQ(untitled.error->message, "X Articles need a title");
}

TEST_F(XPublishTest, AccountsThatCannotPost) {
  ConnectedAccount handoff = keysAccount();
  handoff.tier = PlatformTier::handoff;
  const PublishResult viaHandoff = publish(post("hi"), handoff, {});
  ASSERT_FALSE(viaHandoff.success);
  EXPECT_EQ(viaHandoff.error->kind, PublishErrorKind::unsupported);

  const PublishResult noKeys = publish(post("hi"), keysAccount(), {{"oauth1_consumer_key", "ck"}});
  ASSERT_FALSE(noKeys.success);
  EXPECT_EQ(noKeys.error->message,
            "The X keys of this account are missing; reconnect it and paste the four keys again");
  const PublishResult noToken = publish(post("hi"), bearerAccount(), {});
  ASSERT_FALSE(noToken.success);
  EXPECT_EQ(noToken.error->message, "No X sign-in stored for this account; reconnect it");
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST_F(XPublishTest, APostWithAnUnusableIdIsUnconfirmedAndOpensNoOtherPage) {
  server.configure([](testing::FakeXConfig& c) {
    c.failCreates[1] =
        testing::FakeXAnswer{201, Json{{"data", {{"id", "../../../x?y="}, {"text", "t"}}}}, {}};
  });
  const PublishResult result = publish(post("Once"), keysAccount(), keys());
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_FALSE(result.error->retryable);
  EXPECT_FALSE(result.remoteUrl);
}

}  // namespace
}  // namespace tolvara
