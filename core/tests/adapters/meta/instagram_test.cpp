#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/meta/instagram_adapter.h"
#include "handoff/handoff_plan.h"
#include "http/transport_failures.h"
#include "meta_fixture.h"

namespace tolvara {
namespace {

using std::chrono::days;
using testing::gatewayPage;
using testing::GraphAnswer;

HttpFailure instagramAnswered(int status, const Json& body,
                              std::map<std::string, std::string> headers = {}) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body.dump();
  response.headers = std::move(headers);
  response.url = "https://graph.instagram.com/v25.0/1/media";
  return HttpFailure(response);
}

class InstagramTest : public MetaFixture {
 protected:
  InstagramAdapter adapter{InstagramSettings{
      .hosts = hosts(), .clock = clock.clock(), .sleeper = [this](std::chrono::microseconds d) {
        sleep(d);
      }}};

  static ConnectedAccount account() {
    ConnectedAccount a;
    a.id = "instagram-ig-user-1";
    a.platformId = "instagram";
    a.tier = PlatformTier::byokApi;
    a.displayName = "@alice";
    a.config = Json{{"igUserId", "ig-user-1"}, {"username", "alice"}};
    return a;
  }

  AccountSecrets secrets() const {
    return {{"access_token", server.instagramToken}, {"token_type", "Bearer"}};
  }

  MediaAttachment photo(const std::string& id, const std::string& alt = "") {
    MediaAttachment m = file(id, "image/jpeg", 200, alt);
    m.width = 1080;
    m.height = 1080;
    return m;
  }

  PublishResult publish(const PostVariant& variant, bool withHost = true) {
    auto context = makeContext(withHost);
    return adapter.publish(variant, account(), secrets(), *context);
  }

  std::vector<testing::GraphRequest> containers() const {
    return server.requestsTo("/ig-user-1/media");
  }
};

TEST_F(InstagramTest, APhotoIsHostedForADayPublishedAndRemovedAfterwards) {
  PostVariant v = post("  Fresh bread  ");
  v.media = {photo("a", "   ")};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto made = containers();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].params.at("image_url"), "https://files.test/a");
  EXPECT_EQ(made[0].params.at("caption"), "Fresh bread");
  EXPECT_FALSE(made[0].params.contains("alt_text"));
  EXPECT_EQ(made[0].headers.at("Authorization"), "Bearer " + server.instagramToken);
  EXPECT_EQ(host->ttls.at(0), std::chrono::hours(24));
  EXPECT_EQ(host->deleted, std::vector<std::string>{"https://files.test/a"});
  // The photo went to the host from disk, in full; it was not read into memory first.
  EXPECT_TRUE(wholeReads.empty());
  EXPECT_EQ(host->streamedFrom, std::vector<std::filesystem::path>{folder / "a"});
  EXPECT_EQ(host->uploads.at(0), (std::pair<std::string, std::size_t>{"a", 200}));
  EXPECT_EQ(result.remoteUrl, "https://instagram.test/p/" + *result.remoteId + "/");
  EXPECT_EQ(everythingSaid(result.error).find(server.instagramToken), std::string::npos);
}

TEST_F(InstagramTest, ReelOptionsAreSentOnlyWhenSet) {
  PostVariant reel = post("Oven");
  reel.media = {file("v", "video/mp4", 200, "alt is not sent")};
  reel.extra = Json{{"shareToFeed", false}, {"thumbOffsetMs", 2500}};
  ASSERT_TRUE(publish(reel).success);
  auto made = containers();
  EXPECT_EQ(made[0].params.at("media_type"), "REELS");
  EXPECT_EQ(made[0].params.at("share_to_feed"), "false");
  EXPECT_EQ(made[0].params.at("thumb_offset"), "2500");
  EXPECT_FALSE(made[0].params.contains("alt_text"));
  reel.extra = Json::object();
  ASSERT_TRUE(publish(reel).success);
  made = containers();
  EXPECT_FALSE(made[1].params.contains("share_to_feed"));
  EXPECT_FALSE(made[1].params.contains("thumb_offset"));
}

TEST_F(InstagramTest, PostAndStoryHostEachFileOnce) {
  PostVariant v = post("Both");
  v.extra = Json{{"placement", "feedAndStory"}};
  v.media = {photo("a"), photo("b")};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(host->uploads.size(), 2u);
  const auto made = containers();
  ASSERT_EQ(made.size(), 5u);  // two items, the carousel, two story frames
  EXPECT_EQ(made[2].params.at("media_type"), "CAROUSEL");
  EXPECT_EQ(made[3].params.at("media_type"), "STORIES");
  EXPECT_EQ(result.additionalRemoteIds.size(), 2u);
  EXPECT_EQ(server.published().size(), 3u);
}

TEST_F(InstagramTest, TheProgressShapeForetellsTheUploadsAndPostsOfARun) {
  struct Case {
    std::string name;
    std::string placement;
    std::vector<std::string> media;
    std::vector<std::string> slots;
    std::int64_t steps;
    bool interleaved;
  };
  for (const auto& c : std::vector<Case>{
           {"photo", "", {"a"}, {"a"}, 1, false},
           {"carousel", "feed", {"a", "b", "c"}, {"a", "b", "c"}, 1, false},
           {"story", "story", {"a", "b"}, {"a", "b"}, 2, true},
           // Each file is hosted once, though it goes to the feed and to the story.
           {"post and story", "feedAndStory", {"a", "b"}, {"a", "b"}, 3, true},
       }) {
    events.clear();
    PostVariant v = post(c.placement == "story" ? "" : "Bread");
    if (!c.placement.empty()) v.extra = Json{{"placement", c.placement}};
    for (const auto& id : c.media) v.media.push_back(photo(id));
    const ProgressShape shape = adapter.progressShape(v);
    EXPECT_EQ(shape.family, ProgressFamily::pullFromUrl) << c.name;
    EXPECT_EQ(keysOf(shape), c.slots) << c.name;
    for (const auto& slot : shape.slots) EXPECT_EQ(slot.bytes, 200) << c.name;
    EXPECT_EQ(shape.steps, c.steps) << c.name;
    EXPECT_EQ(shape.interleaved, c.interleaved) << c.name;
    const PublishResult result = publish(v);
    ASSERT_TRUE(result.success) << c.name << ": " << result.error->message;
    EXPECT_EQ(seenProgress().slots, c.slots) << c.name;
    EXPECT_EQ(seenProgress().posted, c.steps) << c.name;
  }
}

TEST_F(InstagramTest, AStoryFrameFailingAfterOthersAreLiveNamesThem) {
  PostVariant v = post("Both");
  v.extra = Json{{"placement", "feedAndStory"}};
  v.media = {photo("a")};
  v.storyMedia = {photo("s1"), photo("s2"), photo("s3")};
  server.answerNext("/media_publish", GraphAnswer{200, Json{{"id", "feed-1"}}});
  server.answerNext("/media_publish", GraphAnswer{200, Json{{"id", "story-1"}}});
  server.answerNext("/media_publish",
                    GraphAnswer{400, Json{{"error", {{"message", "Fatal"}, {"code", 100}}}}});
  const PublishResult result = publish(v);
  ASSERT_FALSE(result.success);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(result.error->message.rfind("Story frame 2 of 3 failed: ", 0), 0u)
      << result.error->message;
  EXPECT_NE(
      result.error->message.find(
          ". the post and 1 story frame are already live on Instagram (feed-1, story-1); post "
          "the rest by hand."),
      std::string::npos);
  EXPECT_EQ(result.remoteId, "feed-1");
  EXPECT_EQ(host->deleted.size(), 4u);

  PostVariant onlyStory = post("");
  onlyStory.extra = Json{{"placement", "story"}};
  onlyStory.media = {photo("x")};
  server.answerNext("/media_publish",
                    GraphAnswer{400, Json{{"error", {{"message", "No"}, {"code", 100}}}}});
  const PublishResult plain = publish(onlyStory);
  EXPECT_EQ(plain.error->kind, PublishErrorKind::validation);
  EXPECT_FALSE(plain.resumable);
}

TEST_F(InstagramTest, LostPublishAnswerIsUnconfirmedAndSentOnce) {
  PostVariant v = post("x");
  v.media = {photo("a")};
  server.loseNext("/media_publish");
  const PublishResult result = publish(v);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_EQ(server.requestsTo("/media_publish").size(), 1u);
  EXPECT_EQ(host->deleted.size(), 1u);
}

TEST_F(InstagramTest, AnAnswerThatMayHideALivePostLeavesItsOutcomeUnknown) {
  struct Case {
    std::string name;
    std::function<void()> answer;
  };
  std::vector<Case> cases{
      {"gateway", [&] { server.answerAfterNext("/media_publish", gatewayPage(502)); }},
      {"unavailable",
       [&] {
         server.answerAfterNext(
             "/media_publish",
             GraphAnswer{503, Json{{"error", {{"message", "Please retry"}, {"code", 2}}}}});
       }},
      {"no id",
       [&] {
         server.answerAfterNext("/media_publish", GraphAnswer{200, Json::object()});
       }},
  };
  for (const std::string& id : kHostileIds) {
    cases.push_back({"id " + id.substr(0, 10), [&, id] {
                       server.answerAfterNext("/media_publish", GraphAnswer{200, Json{{"id", id}}});
                     }});
  }
  for (const auto& c : cases) {
    PostVariant v = post("x");
    v.media = {photo("a")};
    c.answer();
    const std::size_t live = server.published().size();
    const std::size_t sent = server.requests().size();
    const std::size_t publishes = server.requestsTo("/media_publish").size();
    const PublishResult result = publish(v);
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_TRUE(result.error->outcomeUnknown) << c.name;
    EXPECT_FALSE(result.error->retryable) << c.name;
    EXPECT_EQ(server.published().size() - live, 1u) << c.name;
    // Sent once, and nothing after it: no read names an id that could change its path.
    const auto requests = server.requests();
    ASSERT_GT(requests.size(), sent) << c.name;
    EXPECT_TRUE(requests.back().path.ends_with("/media_publish")) << requests.back().path;
    EXPECT_EQ(server.requestsTo("/media_publish").size() - publishes, 1u) << c.name;
  }

  // A container whose id could change the path of its status reads: nothing is live yet.
  for (const std::string& id : kHostileIds) {
    PostVariant v = post("x");
    v.media = {photo("b")};
    server.answerNext("/ig-user-1/media", GraphAnswer{200, Json{{"id", id}}});
    const std::size_t sent = server.requests().size();
    const PublishResult result = publish(v);
    ASSERT_FALSE(result.success) << id;
    EXPECT_FALSE(result.error->outcomeUnknown) << id;
    EXPECT_EQ(result.error->kind, PublishErrorKind::platform) << id;
    EXPECT_EQ(server.requests().size() - sent, 1u) << id;
  }
}

TEST_F(InstagramTest, AnythingAfterTheLivePostLeavesItLive) {
  // The address of the post is read while publishing is cancelled: the post stays live.
  PostVariant photoPost = post("x");
  photoPost.media = {photo("a")};
  server.answerNext("/media_publish", GraphAnswer{200, Json{{"id", "m-live"}}});
  server.loseNext("/m-live");
  cancelOnceAsked("/m-live");
  const PublishResult cancelled = publish(photoPost);
  ASSERT_TRUE(cancelled.success) << cancelled.error->message;
  EXPECT_EQ(cancelled.remoteId, "m-live");
  EXPECT_EQ(cancelled.notice,
            "Instagram has the post; publishing was cancelled before its address was read.");
  EXPECT_EQ(host->deleted.size(), 1u);

  // Of a story-only post, every frame is kept.
  cancellation = std::make_shared<CancellationSignal>();
  PostVariant story = post("");
  story.extra = Json{{"placement", "story"}};
  story.media = {photo("s1"), photo("s2")};
  server.answerNext("/media_publish", GraphAnswer{200, Json{{"id", "s-one"}}});
  server.answerNext("/media_publish", GraphAnswer{200, Json{{"id", "s-two"}}});
  server.loseNext("/s-one");
  cancelOnceAsked("/s-one");
  const PublishResult frames = publish(story);
  ASSERT_TRUE(frames.success) << frames.error->message;
  EXPECT_EQ(frames.remoteId, "s-one");
  EXPECT_EQ(frames.additionalRemoteIds, std::vector<std::string>{"s-two"});
  EXPECT_TRUE(frames.notice);

  // A read that fails, or gives no web address, only leaves the post without its address.
  cancellation = std::make_shared<CancellationSignal>();
  for (const GraphAnswer& read :
       {GraphAnswer{500, Json{{"error", {{"message", "Oops"}, {"code", 1}}}}},
        GraphAnswer{200, Json{{"permalink", "javascript:alert(1)"}}}}) {
    server.answerNext("/media_publish", GraphAnswer{200, Json{{"id", "m-quiet"}}});
    server.answerNext("/m-quiet", read);
    const PublishResult quiet = publish(photoPost);
    ASSERT_TRUE(quiet.success) << quiet.error->message;
    EXPECT_EQ(quiet.remoteId, "m-quiet");
    EXPECT_EQ(quiet.remoteUrl, std::nullopt);
    EXPECT_EQ(quiet.notice, std::nullopt);
  }
}

TEST_F(InstagramTest, AMediaHostThatFailsIsNamedNotInstagram) {
  struct Case {
    std::string name;
    std::function<void()> failure;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
  };
  const std::vector<Case> cases{
      {"unreachable",
       [] { throw ConnectionFailed("https://files.test/up", "reset by peer", false); },
       PublishErrorKind::network, true,
       "Could not reach your media host (Test host): The connection to files.test failed."},
      {"timed out",
       [] {
         throw RequestTimedOut("The request to files.test timed out", std::chrono::seconds(30),
                               "no answer", std::nullopt);
       },
       PublishErrorKind::network, true,
       "Could not reach your media host (Test host): The request to files.test timed out"},
      {"broken", [] { throw std::runtime_error("the bucket is gone"); },
       PublishErrorKind::configuration, false,
       "Your media host (Test host) failed: the bucket is gone"},
  };
  for (const auto& c : cases) {
    host->breaks = c.failure;
    PostVariant v = post("x");
    v.media = {photo("a")};
    const PublishResult result = publish(v);
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.error->kind, c.kind) << c.name;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.name;
    EXPECT_EQ(result.error->message, c.message) << c.name;
  }
  EXPECT_TRUE(containers().empty());
}

TEST_F(InstagramTest, ServerCountsAndTextsAreKeptWithinBounds) {
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const Timestamp now = clock.clock()();
  for (const Json& lifetime : {Json(most), Json(std::to_string(most)),
                               Json(std::numeric_limits<std::int64_t>::min()), Json(-5)}) {
    server.answerNext(
        "/refresh_access_token",
        GraphAnswer{200, Json{{"access_token", server.instagramToken}, {"expires_in", lifetime}}});
    AccountSecrets s = secrets();
    s["refreshed_at"] = formatTimestamp(now - days(8));
    s["expires_at"] = formatTimestamp(now + days(5));
    auto context = makeContext();
    const auto renewed = adapter.refreshSecrets(account(), s, *context);
    ASSERT_TRUE(renewed) << lifetime.dump();
    const auto expires = parseTimestamp(renewed->at("expires_at"));
    ASSERT_TRUE(expires) << renewed->at("expires_at");
    // A huge lifetime ends far ahead, a negative one in the past: neither wraps around.
    EXPECT_EQ(*expires > now, lifetime.dump().front() != '-') << lifetime.dump();
  }

  // A status text of any length keeps only its start.
  const PublishError failed = instagramContainerError("2207026 " + std::string(1 << 20, 'x'));
  EXPECT_EQ(failed.kind, PublishErrorKind::validation);
  ASSERT_TRUE(failed.raw);
  EXPECT_LE(failed.raw->size(), 1000u);
  EXPECT_LE(failed.message.size(), 1100u);
}

TEST_F(InstagramTest, ProcessingPollsFollowTheSeriesAndGiveUp) {
  server.containerPolls = 100;
  PostVariant v = post("x");
  v.media = {photo("a")};
  const PublishResult result = publish(v);
  EXPECT_EQ(result.error->message,
            "Instagram is still processing your photo after 5 minutes; try again later");
  std::chrono::microseconds waited{0};
  for (const auto& s : sleeps) waited += s;
  EXPECT_EQ(waited, std::chrono::seconds(303));
  EXPECT_EQ(server.requestsTo("/ic101").size(), 10u);

  EXPECT_EQ(publish(v, false).error->kind, PublishErrorKind::configuration);
}

TEST(InstagramErrors, AnswersMapWithCodesAndSubcodes) {
  const PublishError download = instagramHttpFailure(
      instagramAnswered(
          400,
          Json{{"error", {{"message", "Bad link"}, {"code", 9004}, {"error_subcode", 2207052}}}}),
      "creating your photo");
  EXPECT_EQ(download.kind, PublishErrorKind::configuration);
  EXPECT_EQ(download.message.rfind(
                "Instagram refused creating your photo: Bad link (Instagram could not download", 0),
            0u);

  const PublishError denied = instagramHttpFailure(
      instagramAnswered(403, Json{{"error", {{"message", "No"}, {"code", 10}}}}));
  EXPECT_EQ(denied.kind, PublishErrorKind::auth);
  EXPECT_TRUE(denied.notAllowed);
  EXPECT_EQ(denied.message, "No (reconnect your Instagram account)");
  EXPECT_FALSE(instagramHttpFailure(
                   instagramAnswered(400, Json{{"error", {{"message", "No"}, {"code", 190}}}}))
                   .notAllowed);

  const PublishError limited = instagramHttpFailure(instagramAnswered(
      429, Json{{"error", {{"message", "Slow"}}}},
      {{"x-business-use-case-usage",
        R"({"1":[{"estimated_time_to_regain_access":7},{"estimated_time_to_regain_access":"12"}]})"}}));
  EXPECT_EQ(limited.kind, PublishErrorKind::quota);
  EXPECT_EQ(limited.retryAfter, std::chrono::minutes(12));

  const Json loginStyle{{"error_type", "OAuthException"}, {"error_message", "Invalid code"}};
  EXPECT_EQ(instagramHttpFailure(instagramAnswered(400, loginStyle)).kind, PublishErrorKind::auth);
  EXPECT_EQ(instagramHttpFailure(instagramAnswered(502, loginStyle)).kind,
            instagramAnswered(502, loginStyle).toPublishError().kind);
  EXPECT_EQ(instagramHttpFailure(instagramAnswered(400, Json{{"error_type", "x"}})),
            instagramAnswered(400, Json{{"error_type", "x"}}).toPublishError());

  EXPECT_EQ(instagramContainerError("Error 2207026 in upload").kind, PublishErrorKind::validation);
  const PublishError other = instagramContainerError("Something odd");
  EXPECT_EQ(other.kind, PublishErrorKind::platform);
  EXPECT_EQ(other.message, "Instagram could not process the media: Something odd");
}

TEST_F(InstagramTest, PhotoFitFollowsTheTierAndTheStoryPlacement) {
  ConnectedAccount handoff = account();
  handoff.tier = PlatformTier::handoff;
  const std::set<std::string> jpegOnly{"image/jpeg"};
  const std::set<std::string> shared{"image/jpeg", "image/png", "image/gif"};
  struct Case {
    ConnectedAccount account;
    std::string placement;  // empty: none set
    std::string label;
    std::optional<double> minAspect;
    std::optional<double> maxAspect;
    std::set<std::string> types;
    std::optional<std::int64_t> maxBytes;
  };
  for (const auto& c : std::vector<Case>{
           {account(), "", "Instagram feed photos", 0.8, 1.91, jpegOnly, 8'388'608},
           {account(), "feed", "Instagram feed photos", 0.8, 1.91, jpegOnly, 8'388'608},
           {account(), "feedAndStory", "Instagram feed photos", 0.8, 1.91, jpegOnly, 8'388'608},
           {account(), "story", "Instagram stories", std::nullopt, std::nullopt, jpegOnly,
            8'388'608},
           {handoff, "story", "Instagram", std::nullopt, std::nullopt, shared, std::nullopt},
           {handoff, "feed", "Instagram", std::nullopt, std::nullopt, shared, std::nullopt},
       }) {
    PostVariant v = post("fit");
    if (!c.placement.empty()) v.extra = Json{{"placement", c.placement}};
    const PlatformAdapter& frame = adapter;  // asked as the composer asks
    const PhotoFit fit = frame.photoFitFor(c.account, v);
    const std::string name = c.placement + "/" + std::string(enumName(c.account.tier));
    EXPECT_EQ(fit.label, c.label) << name;
    EXPECT_EQ(fit.minAspect, c.minAspect) << name;
    EXPECT_EQ(fit.maxAspect, c.maxAspect) << name;
    EXPECT_EQ(fit.mimeTypes, c.types) << name;
    EXPECT_EQ(fit.maxBytes, c.maxBytes) << name;
    EXPECT_TRUE(fit.includeGifs) << name;  // the API takes no GIF: it goes as a video
  }
}

TEST_F(InstagramTest, ChecksForRatiosGifsMentionsAndStories) {
  const auto codes = [&](const PostVariant& v, PlatformTier tier) {
    ConnectedAccount a = account();
    a.tier = tier;
    std::vector<std::string> out;
    for (const auto& issue : adapter.validate(v, a)) out.push_back(issue.code);
    return out;
  };
  const auto has = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  struct Case {
    std::int64_t width, height;
    bool ratioError, small;
  };
  for (const Case& c : {Case{1080, 1350, false, false}, Case{1080, 1370, true, false},
                        Case{300, 300, false, true}}) {
    PostVariant v = post("x");
    MediaAttachment m = photo("p");
    m.width = c.width;
    m.height = c.height;
    v.media = {m};
    const auto found = codes(v, PlatformTier::byokApi);
    EXPECT_EQ(has(found, "instagram.aspect_ratio"), c.ratioError) << c.width << "x" << c.height;
    EXPECT_EQ(has(found, "instagram.image_small"), c.small) << c.width << "x" << c.height;
    EXPECT_FALSE(has(codes(v, PlatformTier::handoff), "instagram.image_small"));
  }
  PostVariant gif = post("x");
  gif.media = {file("g", "image/gif", 100)};
  EXPECT_TRUE(has(codes(gif, PlatformTier::byokApi), "instagram.gif"));
  EXPECT_FALSE(has(codes(gif, PlatformTier::handoff), "instagram.gif"));

  std::string mentions = "mail me@example.com ";
  for (int i = 0; i < 21; ++i) mentions += "@user" + std::to_string(i) + " ";
  PostVariant many = post(mentions);
  many.media = {photo("p")};
  EXPECT_TRUE(has(codes(many, PlatformTier::byokApi), "instagram.too_many_mentions"));
  many.text = mentions.substr(0, mentions.find("@user20"));
  EXPECT_FALSE(has(codes(many, PlatformTier::byokApi), "instagram.too_many_mentions"));

  PostVariant story = post("caption");
  story.extra = Json{{"placement", "story"}};
  for (int i = 0; i < 11; ++i) story.media.push_back(photo("s" + std::to_string(i)));
  const auto storyCodes = codes(story, PlatformTier::byokApi);
  EXPECT_FALSE(has(storyCodes, "instagram.carousel_too_big"));
  EXPECT_TRUE(has(storyCodes, "instagram.story_frames"));
  EXPECT_TRUE(has(storyCodes, "instagram.story_no_caption"));
  EXPECT_FALSE(has(codes(story, PlatformTier::handoff), "instagram.story_no_caption"));

  PostVariant both = post("caption");
  both.extra = Json{{"placement", "feedAndStory"}};
  both.media = {photo("p")};
  const auto plan = adapter.buildHandoff(both, account());
  EXPECT_EQ(std::count(plan->steps.begin(), plan->steps.end(), '\n'), 4);
  EXPECT_NE(plan->steps.find("share the same file to"), std::string::npos);
}

// ---- Sign-in ----

TEST_F(InstagramTest, ReturnedAddressesMustCarryTheStateSent) {
  const auto refusal = [](const std::string& landed) {
    try {
      (void)InstagramAdapter::extractCode(landed, "s1");
    } catch (const ConnectException& refused) {
      return refused.message();
    }
    return std::string("accepted");
  };
  const std::string mismatch = "The sign-in response did not match this request; try again";
  EXPECT_EQ(refusal("https://localhost:52771/callback?code=abc"), mismatch);
  EXPECT_EQ(refusal("https://localhost:52771/callback?code=abc&state=s2"), mismatch);
  EXPECT_EQ(
      InstagramAdapter::extractCode("https://localhost:52771/callback?code=abc%23_&state=s1", "s1"),
      "abc");
  EXPECT_EQ(
      refusal(
          "https://localhost:52771/callback?error=access_denied&error_reason=user_denied&state=s1"),
      "You declined the Instagram permissions");
}

TEST_F(InstagramTest, PastedTokensOfPersonalAccountsAreRefused) {
  auto context = makeContext();
  const ConnectResult ok =
      adapter.connect(PlatformTier::byokApi, {{"access_token", server.instagramToken}}, *context);
  EXPECT_EQ(ok.account.id, "instagram-ig-user-1");
  EXPECT_EQ(ok.account.config["tokenSource"], "dashboard");
  EXPECT_FALSE(ok.secrets.contains("expires_at_source"));

  // An id that is no single path segment would change the path of every create.
  server.instagramProfile["user_id"] = "../ig-user-1";
  try {
    (void)adapter.connect(PlatformTier::byokApi, {{"access_token", server.instagramToken}},
                          *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message().rfind("Instagram did not return your account id", 0), 0u);
  }
  server.instagramProfile["user_id"] = "ig-user-1";

  server.instagramProfile["account_type"] = "PERSONAL";
  try {
    (void)adapter.connect(PlatformTier::byokApi, {{"access_token", server.instagramToken}},
                          *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message().rfind("This is a personal Instagram account.", 0), 0u);
  }
  try {
    (void)adapter.connect(PlatformTier::byokApi, {{"access_token", "stale"}}, *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.field(), "access_token");
    EXPECT_TRUE(refused.message().ends_with(
        ". Generate a new token for your account and paste all of it."));
  }
  try {
    (void)adapter.connect(
        PlatformTier::byokApi,
        {{"app_id", "1"}, {"app_secret", "s"}, {"redirect_uri", "http://x.test/cb"}}, *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message(), "Instagram only accepts https:// redirect URIs");
  }
}

TEST_F(InstagramTest, RefreshFollowsAgeAndExpiry) {
  const Timestamp now = clock.clock()();
  struct Case {
    std::chrono::hours age;
    std::chrono::hours left;
    bool refreshes;
  };
  for (const Case& c :
       {Case{days(3), days(30), false}, Case{days(3), days(5), true}, Case{days(8), days(50), true},
        Case{std::chrono::hours(2), days(3), false}}) {
    AccountSecrets s = secrets();
    s["refreshed_at"] = formatTimestamp(now - c.age);
    s["expires_at"] = formatTimestamp(now + c.left);
    auto context = makeContext();
    const auto renewed = adapter.refreshSecrets(account(), s, *context);
    EXPECT_EQ(renewed.has_value(), c.refreshes) << c.age.count() << "h " << c.left.count() << "h";
    if (renewed) {
      EXPECT_EQ(renewed->at("expires_at_source"), "computed");
      EXPECT_EQ(renewed->at("expires_at"), formatTimestamp(now + days(60)));
    }
  }
  AccountSecrets recent = secrets();
  recent["refreshed_at"] = formatTimestamp(now - std::chrono::hours(2));
  auto context = makeContext();
  EXPECT_EQ(adapter.renewSignInNow(account(), recent, *context), std::nullopt);
}

}  // namespace
}  // namespace tolvara
