// Publishing to Reddit end to end against the local fake: every kind of post, the streamed media
// upload, the status socket's three outcomes, Reddit's refusals, and a submit whose answer is
// lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "adapters/reddit/reddit_media.h"
#include "reddit_fixture.h"

namespace tolvara {
namespace {

using K = PublishErrorKind;
using testing::WebSocketScript;

class RedditPublishTest : public RedditFixture {
 protected:
  Json lastSubmission() {
    return reddit.with(
        [](auto& d) { return d.submissions.empty() ? Json() : d.submissions.back(); });
  }
  int submitRequests() {
    return reddit.with([](auto& d) { return d.submitRequests; });
  }
  bool logged(const std::string& part) { return everything().find(part) != std::string::npos; }
};

TEST_F(RedditPublishTest, ATextPostCarriesTheOptionsAndTheUserAgent) {
  const auto connected = account();
  PostVariant variant = post("  Self-hosting notes ", "Part one");
  variant.threadParts = {"Part one", "Part two", "Part three"};
  variant.sensitive = true;
  variant.contentWarning = "spoilers";
  variant.extra = Json{
      {"flair_id", " 9f1c "}, {"flairText", "Guide"}, {"sendreplies", "false"}, {"resubmit", 0}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const Json form = lastSubmission();
  EXPECT_EQ(form["api_type"], "json");
  EXPECT_EQ(form["sr"], "selfhosted");
  EXPECT_EQ(form["title"], "Self-hosting notes");
  EXPECT_EQ(form["kind"], "self");
  EXPECT_EQ(form["text"], "Part one\n\nPart two\n\nPart three");
  EXPECT_EQ(form["nsfw"], "true");
  EXPECT_EQ(form["spoiler"], "true");
  EXPECT_EQ(form["sendreplies"], "false");
  EXPECT_EQ(form["resubmit"], "true");  // a number is no toggle value: the fallback holds
  EXPECT_EQ(form["validate_on_submit"], "true");
  EXPECT_EQ(form["flair_id"], "9f1c");
  EXPECT_EQ(form["flair_text"], "Guide");
  const std::string id = *result.remoteId;
  EXPECT_EQ(result.remoteUrl, "https://www.reddit.com/r/selfhosted/comments/" + id + "/a_title/");
  for (const auto& agent : reddit.with([](auto& d) { return d.userAgents; })) {
    EXPECT_EQ(agent, "cross-platform:org.tolvara.app:v0.1.0 (by /u/ada_posts)");
  }
  EXPECT_TRUE(reddit.with([](auto& d) { return d.comments.empty(); }));
}

TEST_F(RedditPublishTest, EveryWayOfWritingTheSubredditPostsToItsName) {
  const auto connected = account("");
  const std::vector<std::pair<std::string, std::string>> cases{
      {"r/selfhosted", "selfhosted"},
      {"/r/selfhosted//", "selfhosted"},
      {"https://old.reddit.com/r/selfhosted/", "selfhosted"},
      {"selfhosted", "selfhosted"},
      {"u/ada_posts", "u_ada_posts"},
      {"/user/ada_posts/", "u_ada_posts"}};
  for (const auto& [typed, name] : cases) {
    SCOPED_TRACE(typed);
    PostVariant variant = post("Title", "Body");
    variant.extra = Json{{"sr", typed}};
    const PublishResult result = publish(variant, connected);
    ASSERT_TRUE(result.success) << result.error->message;
    EXPECT_EQ(lastSubmission()["sr"], name);
  }
  EXPECT_TRUE(logged("Posting to your profile"));
  EXPECT_TRUE(logged("Posting to r/selfhosted"));
}

TEST_F(RedditPublishTest, ChecksBeforeAnyRequest) {
  struct Case {
    std::string name;
    PostVariant variant;
    PlatformTier tier;
    K kind;
    std::string message;
  };
  PostVariant oneLetter = post("Title", "x");
  oneLetter.extra = Json{{"subreddit", "r/a"}};
  PostVariant shortUser = post("Title", "x");
  shortUser.extra = Json{{"subreddit", "u/ab"}};
  const std::vector<Case> cases{
      {"hand-off", post("Title", "x"), PlatformTier::handoff, K::unsupported,
       "This Reddit account posts through hand-off, not the API"},
      {"one letter", oneLetter, PlatformTier::byokApi, K::validation,
       "\"a\" is not a valid subreddit name"},
      {"short user", shortUser, PlatformTier::byokApi, K::validation,
       "\"u_ab\" is not a valid subreddit name"},
      {"no title", post(" ", "x"), PlatformTier::byokApi, K::validation,
       "Reddit posts need a title"},
      {"long title", post(std::string(301, 'T'), "x"), PlatformTier::openApi, K::validation,
       "The title is 301/300 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto connected = account();
    connected.account.tier = c.tier;
    const PublishResult result = publish(c.variant, connected);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_EQ(result.error->message, c.message);
  }
  auto unsigned_ = account();
  unsigned_.secrets.clear();
  EXPECT_EQ(publish(post("Title", "x"), unsigned_).error->message,
            "No Reddit sign-in stored for this account; reconnect it");
  auto nowhere = account("");
  EXPECT_EQ(publish(post("Title", "x"), nowhere).error->message,
            "Choose a subreddit for this Reddit post (or set a default subreddit on the account)");
  EXPECT_EQ(submitRequests(), 0);
}

TEST_F(RedditPublishTest, ALinkPostGetsItsTextAsTheFirstComment) {
  const auto connected = account();
  PostVariant variant = post("A link", "Why this matters");
  variant.link = " https://example.org/article ";
  PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(lastSubmission()["kind"], "link");
  EXPECT_EQ(lastSubmission()["url"], "https://example.org/article");
  auto comments = reddit.with([](auto& d) { return d.comments; });
  ASSERT_EQ(comments.size(), 1U);
  EXPECT_EQ(comments[0]["thing_id"], "t3_" + *result.remoteId);
  EXPECT_EQ(comments[0]["text"], "Why this matters");

  variant.extra = Json{{"bodyAsComment", "false"}};
  ASSERT_TRUE(publish(variant, connected).success);
  EXPECT_EQ(reddit.with([](auto& d) { return d.comments.size(); }), 1U);

  // A refused comment leaves the post standing.
  reddit.with([](auto& d) {
    d.commentRefusal =
        Json{{"json", {{"errors", Json::array({Json::array({"TOO_OLD", "x", ""})})}}}};
  });
  variant.extra = Json::object();
  result = publish(variant, connected);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(logged("The post was created but Reddit refused the text as a comment"));
}

TEST_F(RedditPublishTest, AnImageStreamsFromDiskAndTheSocketNamesThePost) {
  const auto connected = account();
  PostVariant variant = post("My cat", "She sleeps");
  variant.link = "https://example.org/cats";
  variant.media = {media("img1", "image/jpg", std::string(300'000, 'j'), "cat.jpeg")};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_TRUE(wholeReads.empty()) << "the file was read whole into memory";
  const auto uploads = reddit.with([](auto& d) { return d.uploads; });
  ASSERT_EQ(uploads.size(), 1U);
  EXPECT_EQ(uploads[0].size, 300'000U);
  EXPECT_EQ(uploads[0].fileName, "cat.jpeg");
  EXPECT_EQ(uploads[0].contentType, "image/jpeg");
  EXPECT_EQ(uploads[0].fieldValue("success_action_status"), "201");
  EXPECT_EQ(uploads[0].fieldValue("x-amz-meta-empty"), "");
  EXPECT_EQ(uploads[0].fieldValue("acl"), "private");
  const auto leases = reddit.with([](auto& d) { return d.leases; });
  EXPECT_EQ(leases[0]["filepath"], "cat.jpeg");
  EXPECT_EQ(leases[0]["mimetype"], "image/jpeg");

  const Json form = lastSubmission();
  EXPECT_EQ(form["kind"], "image");
  EXPECT_EQ(form["url"], reddit.storage() + "/reddit-uploaded-media/" + uploads[0].key);
  EXPECT_EQ(result.remoteId, "m3d1a");
  EXPECT_EQ(result.remoteUrl, "https://www.reddit.com/r/selfhosted/comments/m3d1a/a_title/");
  const auto comments = reddit.with([](auto& d) { return d.comments; });
  ASSERT_EQ(comments.size(), 1U);
  EXPECT_EQ(comments[0]["thing_id"], "t3_m3d1a");
  EXPECT_EQ(comments[0]["text"], "She sleeps\n\nhttps://example.org/cats");
  EXPECT_TRUE(logged("Waiting for Reddit to process the media"));
}

TEST_F(RedditPublishTest, AVideoGetsThePlaceholderPosterAndAFailedStatusFails) {
  const auto connected = account();
  reddit.statusSocket().setScript(WebSocketScript{
      .frames = {{.text = R"({"type": "failed", "payload": {"message": "Video too short"}})"}}});
  PostVariant variant = post("Clip", "");
  variant.media = {media("pic", "image/png", "png"), media("vid", "video/mp4", "mp4bytes")};
  const PublishResult result = publish(variant, connected);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, K::validation);
  EXPECT_EQ(result.error->message, "Reddit could not process the media: Video too short");
  const auto uploads = reddit.with([](auto& d) { return d.uploads; });
  ASSERT_EQ(uploads.size(), 2U);  // the picture of a video post is not sent
  EXPECT_EQ(uploads[0].fileName, "vid.mp4");
  EXPECT_EQ(uploads[1].fileName, "poster.png");
  EXPECT_EQ(uploads[1].contentType, "image/png");
  EXPECT_EQ(uploads[1].size, placeholderPosterPng().size());
  const Json form = lastSubmission();
  EXPECT_EQ(form["kind"], "video");
  EXPECT_EQ(form["video_poster_url"],
            reddit.storage() + "/reddit-uploaded-media/" + uploads[1].key);
  EXPECT_TRUE(wholeReads.empty());
}

TEST_F(RedditPublishTest, ASocketThatNeverAnswersEndsWithinItsDeadline) {
  const auto connected = account();
  for (const bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "open but silent" : "never ready");
    reddit.statusSocket().setScript(WebSocketScript{.handshake = ready});
    PostVariant variant = post("Clip", "");
    variant.media = {
        media("vid", "video/quicktime", "mov"),
    };
    variant.extra = Json{{"videogif", true}};
    const PublishResult result = publish(variant, connected);
    ASSERT_TRUE(result.success) << result.error->message;
    EXPECT_EQ(result.remoteId, std::nullopt);
    EXPECT_EQ(result.remoteUrl, "https://www.reddit.com/user/ada_posts/submitted/");
    EXPECT_EQ(lastSubmission()["kind"], "videogif");
    EXPECT_TRUE(
        logged("Reddit media status socket failed; the post is probably still being "
               "created"));
    EXPECT_TRUE(logged("Reddit did not report the new post id; it was most likely created"));
  }
}

TEST_F(RedditPublishTest, ASocketClosedWithoutAMessageLeavesThePostWithoutAnId) {
  const auto connected = account();
  reddit.statusSocket().setScript(WebSocketScript{.closeAfter = true});
  PostVariant variant = post("Pic", "");
  variant.media = {media("img", "image/gif", "gif")};
  PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, std::nullopt);
  const auto targets = reddit.statusSocket().targets();
  ASSERT_EQ(targets.size(), 1U);
  EXPECT_TRUE(targets[0].starts_with("/post/")) << targets[0];

  // An answer that names no post, no address and no socket is not taken as a success, nor as
  // a failure a Retry may repeat: Reddit accepted the submission.
  reddit.with([](auto& d) { d.mediaSocketInSubmit = false; });
  result = publish(variant, connected);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(result.error->message, "TOLVARA could not confirm this. Check Reddit before retrying.");
  EXPECT_NE(result.error->raw->find("Reddit accepted the request but returned no post"),
            std::string::npos);
  EXPECT_EQ(reddit.statusSocket().targets().size(), 1U);
}

TEST_F(RedditPublishTest, ACancelledRunStopsWaitingForTheSocket) {
  const auto connected = account();
  reddit.statusSocket().setScript(WebSocketScript{});
  RedditAdapter patient{settings(std::chrono::seconds(60))};
  auto cancel = std::make_shared<CancellationSignal>();
  auto context = makeContext(std::chrono::seconds(10), cancel);
  std::thread canceller([&] {
    while (reddit.statusSocket().targets().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel->cancel();
  });
  PostVariant variant = post("Pic", "");
  variant.media = {media("img", "image/png", "png")};
  const PublishResult result =
      patient.publish(variant, connected.account, connected.secrets, *context);
  canceller.join();
  EXPECT_EQ(submitRequests(), 1);
  // The submission was accepted: the post stands, only its id is not known.
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.remoteId, std::nullopt);
}

TEST_F(RedditPublishTest, ACancelDuringTheFirstCommentLeavesThePostLive) {
  const auto connected = account();
  reddit.with([](auto& d) { d.slowComment = true; });
  auto cancel = std::make_shared<CancellationSignal>();
  auto context = makeContext(std::chrono::seconds(10), cancel);
  std::thread canceller([&] {
    while (reddit.with([](auto& d) { return d.commentRequests; }) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel->cancel();
  });
  PostVariant variant = post("A link", "Why this matters");
  variant.link = "https://example.org/article";
  const PublishResult result =
      adapter.publish(variant, connected.account, connected.secrets, *context);
  canceller.join();
  ASSERT_TRUE(result.success) << result.error->message;
  ASSERT_TRUE(result.remoteId.has_value());
  EXPECT_EQ(result.remoteUrl,
            "https://www.reddit.com/r/selfhosted/comments/" + *result.remoteId + "/a_title/");
  EXPECT_TRUE(result.notice.has_value());
  EXPECT_EQ(submitRequests(), 1);
}

TEST_F(RedditPublishTest, ServerIdsAndAddressesAreCheckedBeforeUse) {
  const auto connected = account();
  PostVariant variant = post("A link", "Why this matters");
  variant.link = "https://example.org/article";
  // An id that would change the comment's target or the post's address: the post is made, so
  // it is unconfirmed, and nothing is sent with the id.
  for (const char* id : {"p1/../p2", "..", "p 1", "p1\\x"}) {
    SCOPED_TRACE(id);
    reddit.with([&](auto& d) { d.submitData = Json{{"id", id}}; });
    const int before = submitRequests();
    const PublishResult result = publish(variant, connected);
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(submitRequests(), before + 1);
  }
  EXPECT_EQ(reddit.with([](auto& d) { return d.commentRequests; }), 0);

  // An address that is no web address is not kept; the post's own one is built from its id.
  reddit.with([](auto& d) { d.submitData = Json{{"id", "p42"}, {"url", "javascript:alert(1)"}}; });
  PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteUrl, reddit.web() + "/comments/p42");

  // Without an id, the profile's page stands in, but only for a plain user name.
  ConnectResult renamed = connected;
  renamed.account.config["username"] = "../../evil";
  reddit.with([](auto& d) {
    d.submitData = Json{{"user_submitted_page", "file:///etc/passwd"}, {"url", "ftp://x"}};
  });
  result = publish(variant, renamed);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteId, std::nullopt);
  EXPECT_EQ(result.remoteUrl, std::nullopt);
}

TEST_F(RedditPublishTest, AVideoPosterComesOnlyFromTheMediaFolder) {
  const auto connected = account();
  testing::TempFolder library;
  testing::TempFolder elsewhere;
  library.write("clip.mp4", "mp4bytes");
  library.write("cover.png", "PNG-cover");
  elsewhere.write("id_ed25519", "PRIVATE KEY");
  std::filesystem::create_symlink(elsewhere / "id_ed25519", library / "linked.png");
  // As the application runs: no locator, every file at its own path.
  const auto context = [&] {
    HttpSettings http{.logger = Logger("http")};
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr, [](const std::string&) {},
        [](const MediaAttachment&) { return std::string(); },
        AdapterContextOptions{.clock = clock.clock(), .log = Logger("reddit")});
  };
  PostVariant variant = post("Clip", "");
  variant.media = {MediaAttachment{.id = "vid",
                                   .path = (library / "clip.mp4").string(),
                                   .mimeType = "video/mp4",
                                   .sizeBytes = 8,
                                   .fileName = "clip.mp4"}};
  reddit.statusSocket().setScript(WebSocketScript{.closeAfter = true});

  const auto posted = [&](const std::string& poster) {
    variant.extra = Json{{"videoPoster", poster}};
    auto run = context();
    return adapter.publish(variant, connected.account, connected.secrets, *run);
  };
  const PublishResult chosen = posted((library / "cover.png").string());
  ASSERT_TRUE(chosen.success) << chosen.error->message;
  auto uploads = reddit.with([](auto& d) { return d.uploads; });
  ASSERT_EQ(uploads.size(), 2U);
  EXPECT_EQ(uploads[1].size, std::string("PNG-cover").size());

  for (const std::string& poster :
       {(elsewhere / "id_ed25519").string(), (library / "linked.png").string(),
        (library.path() / ".." / elsewhere.path().filename() / "id_ed25519").string()}) {
    SCOPED_TRACE(poster);
    const int before = submitRequests();
    const PublishResult refused = posted(poster);
    ASSERT_FALSE(refused.success);
    EXPECT_EQ(refused.error->kind, K::validation) << refused.error->message;
    EXPECT_EQ(submitRequests(), before);
    EXPECT_EQ(reddit.with([](auto& d) { return d.uploads.size(); }), 2U) << "nothing was sent";
  }
}

TEST_F(RedditPublishTest, AGalleryCarriesItsTextAndNoComment) {
  const auto connected = account();
  PostVariant variant = post("Three", "All of them");
  variant.media = {media("a", "image/jpeg", "aa"), media("b", "image/png", "bb"),
                   media("c", "image/gif", "cc")};
  variant.extra = Json{{"flairId", "f1"}};
  const PublishResult result = publish(variant, connected);
  ASSERT_TRUE(result.success) << result.error->message;
  const Json body = lastSubmission();
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"api_type", "sr", "title", "items", "nsfw", "spoiler",
                                            "sendreplies", "show_error_list", "validate_on_submit",
                                            "flair_id", "text"}));
  ASSERT_EQ(body["items"].size(), 3U);
  EXPECT_EQ(body["items"][0]["caption"], "");
  EXPECT_EQ(body["nsfw"], false);
  EXPECT_EQ(body["sendreplies"], true);
  EXPECT_EQ(body["text"], "All of them");
  EXPECT_EQ(result.remoteUrl, "https://www.reddit.com/gallery/" + *result.remoteId);
  EXPECT_TRUE(reddit.with([](auto& d) { return d.comments.empty(); }));
  EXPECT_TRUE(reddit.statusSocket().targets().empty());
}

TEST_F(RedditPublishTest, RedditsRefusalsKeepTheirWording) {
  const auto connected = account();
  reddit.with([](auto& d) {
    d.submitRefusal = Json{
        {"json",
         {{"errors",
           Json::array({Json::array({"RATELIMIT", "Take a break for 9 minutes", "ratelimit"})})},
          {"ratelimit", 540.2}}}};
  });
  PublishResult result = publish(post("Title", "x"), connected);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, K::quota);
  EXPECT_TRUE(result.error->retryable);
  EXPECT_EQ(result.error->retryAfter, std::chrono::microseconds(std::chrono::seconds(541)));
  EXPECT_TRUE(logged("Reddit publish failed: Reddit refused the post: Take a break"));

  PostVariant unknown = post("Title", "x");
  unknown.extra = Json{{"subreddit", "nosuchplace"}};
  result = publish(unknown, connected);
  EXPECT_EQ(result.error->kind, K::validation);
  EXPECT_EQ(result.error->message, "Reddit refused the post: that subreddit doesn't exist [sr]");
  EXPECT_EQ(result.error->statusCode, std::nullopt);

  reddit.with([](auto& d) {
    d.submitStatus = 429;
    d.submitBody = Json{{"message", "Too Many Requests"}, {"error", 429}};
    d.submitHeaders = {{"x-ratelimit-reset", "7.3"}};
  });
  result = publish(post("Title", "x"), connected);
  EXPECT_EQ(result.error->kind, K::quota);
  EXPECT_EQ(result.error->statusCode, 429);
  EXPECT_EQ(result.error->retryAfter, std::chrono::microseconds(std::chrono::seconds(8)));
}

TEST_F(RedditPublishTest, TheStoragesXmlRefusalEndsThePostBeforeItIsMade) {
  const auto connected = account();
  reddit.with([](auto& d) { d.maxImageBytes = 2 * 1'048'576; });
  PostVariant variant = post("Big", "");
  variant.media = {media("big", "image/png", std::string(3 * 1'048'576, 'p'))};
  const PublishResult result = publish(variant, connected);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, K::validation);
  EXPECT_EQ(result.error->message, "The file is too large for Reddit (limit 2 MB)");
  EXPECT_EQ(result.error->statusCode, 400);
  EXPECT_EQ(submitRequests(), 0);
  EXPECT_TRUE(wholeReads.empty());
}

TEST_F(RedditPublishTest, ALostSubmitAnswerIsUnconfirmedAndSentOnce) {
  struct Marks : CreateRecorder {
    std::vector<std::string> marks;
    void begin() override { marks.push_back("begin"); }
    // true: the journal keeps the create as possibly made, so it is never sent again.
    void end(bool kept) override { marks.push_back(kept ? "kept" : "dropped"); }
  };
  auto marks = std::make_shared<Marks>();
  recorder = marks;
  const auto connected = account();
  reddit.with([](auto& d) { d.slowSubmit = true; });
  const PublishResult result =
      publish(post("Title", "x"), connected, std::chrono::milliseconds(300));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.error->message;
  EXPECT_EQ(submitRequests(), 1);
  EXPECT_EQ(marks->marks, (std::vector<std::string>{"begin", "kept"}));
}

TEST_F(RedditPublishTest, NoTokenReachesALogLineProgressLineOrError) {
  auto connected = account();
  connected.secrets["refresh_token"] = "rd-refresh-very-secret";
  std::vector<PublishResult> results;
  results.push_back(publish(post("Title", "x"), connected));
  reddit.with([](auto& d) {
    d.submitStatus = 401;
    d.submitBody = Json{{"message", "Unauthorized"}, {"error", 401}};
  });
  results.push_back(publish(post("Title", "x"), connected));
  PostVariant variant = post("Clip", "words");
  variant.media = {media("vid", "video/mp4", "mp4")};
  reddit.with([](auto& d) {
    d.submitStatus = 200;
    d.storageStatus = 403;
    d.storageBody = "<Error><Code>AccessDenied</Code></Error>";
  });
  results.push_back(publish(variant, connected));
  ASSERT_TRUE(results[0].success);
  EXPECT_EQ(results[1].error->kind, K::auth);
  EXPECT_EQ(results[2].error->message, "Reddit's media storage refused the upload: AccessDenied");
  const std::string token = connected.secrets.at("access_token");
  std::string all = everything();
  for (const auto& result : results) {
    if (result.error) all += result.error->message + result.error->raw.value_or("");
  }
  EXPECT_EQ(all.find(token), std::string::npos);
  EXPECT_EQ(all.find("rd-refresh-very-secret"), std::string::npos);
}

}  // namespace
}  // namespace tolvara
