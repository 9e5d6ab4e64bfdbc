#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/meta/facebook_adapter.h"
#include "handoff/handoff_plan.h"
#include "meta_fixture.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::GraphAnswer;

HttpFailure answered(int status, const Json& body,
                     std::map<std::string, std::string> headers = {}) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body.dump();
  response.headers = std::move(headers);
  response.url = "https://graph.facebook.com/v25.0/111/feed";
  return HttpFailure(response);
}

Json graphErrorBody(Json error) {
  return Json{{"error", std::move(error)}};
}

TEST(GraphConventions, AddressesTokensAndErrorText) {
  EXPECT_EQ(graphAddress("https://g", "v25.0", "/me/accounts"),
            graphAddress("https://g", "v25.0", "me/accounts"));
  EXPECT_EQ(graphAddress("https://g", "v25.0", "me", {}), "https://g/v25.0/me");
  EXPECT_EQ(withToken({{"a", "1"}}, "tok", ""),
            (QueryParameters{{"a", "1"}, {"access_token", "tok"}}));
  const auto proofed = withToken({}, "tok", "sec");
  ASSERT_EQ(proofed.size(), 2u);
  EXPECT_EQ(proofed[1].second, lowerHex(hmacSha256("sec", "tok")));
  EXPECT_EQ(proofed[1].second.size(), 64u);

  const Json numbers{{"s", ""}, {"i", 12}, {"f", 1.5}, {"b", true}};
  EXPECT_EQ(graphString(numbers, "s"), std::nullopt);
  EXPECT_EQ(graphString(numbers, "i"), "12");
  EXPECT_EQ(graphString(numbers, "f"), "1.5");
  EXPECT_EQ(graphString(numbers, "b"), std::nullopt);

  const auto noCode =
      GraphError::parse(graphErrorBody({{"message", "Oops"}, {"error_subcode", 460}}));
  ASSERT_TRUE(noCode);
  EXPECT_EQ(noCode->display(), "Oops");
  const auto textCode = GraphError::parse(graphErrorBody({{"message", "Bad"},
                                                          {"code", "190"},
                                                          {"error_subcode", 460},
                                                          {"error_user_msg", "Log in again"}}));
  EXPECT_EQ(textCode->display(), "Bad (#190/460) - Log in again");
  EXPECT_FALSE(GraphError::parse(Json{{"error", "text"}}));
}

TEST(GraphConventions, FailuresMapByCodeSubcodeAndStatus) {
  struct Case {
    int status;
    Json error;
    PublishErrorKind kind;
    bool retryable;
    std::string suffix;
    bool notAllowed;
  };
  const std::vector<Case> cases{
      {400,
       {{"message", "m"}, {"code", 190}, {"error_subcode", 460}},
       PublishErrorKind::auth,
       false,
       ". Reconnect the Facebook account.",
       false},
      {400,
       {{"message", "m"}, {"code", 2}, {"error_subcode", 463}},
       PublishErrorKind::auth,
       false,
       ". Reconnect the Facebook account.",
       false},
      {403,
       {{"message", "m"}, {"code", 200}},
       PublishErrorKind::auth,
       false,
       ". Reconnect and grant all requested Page permissions.",
       true},
      {400,
       {{"message", "m"}, {"code", 368}},
       PublishErrorKind::quota,
       true,
       ". Facebook temporarily blocked posting from this Page.",
       false},
      {400,
       {{"message", "m"}, {"code", 506}},
       PublishErrorKind::validation,
       false,
       ". Facebook rejects a post identical to a recent one.",
       false},
      {400,
       {{"message", "m"}, {"code", 1609005}},
       PublishErrorKind::validation,
       false,
       ". Facebook would not attach this link.",
       false},
      {500, {{"message", "m"}, {"code", 1}}, PublishErrorKind::network, true, "", false},
      {500,
       {{"message", "m"}, {"code", 99}, {"is_transient", true}},
       PublishErrorKind::network,
       true,
       "",
       false},
      {400, {{"message", "m"}}, PublishErrorKind::validation, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.dump());
    const PublishError error =
        mapGraphFailure(answered(c.status, graphErrorBody(c.error)), "Posting");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.notAllowed, c.notAllowed);
    EXPECT_EQ(error.statusCode, c.status);
    EXPECT_EQ(error.message.rfind("Posting: Facebook: m", 0), 0u) << error.message;
    EXPECT_TRUE(error.message.ends_with(c.suffix.empty() ? ")" : c.suffix) ||
                error.message == "Posting: Facebook: m")
        << error.message;
  }
  // A throttle says how long to wait in its usage header (minutes); a broken header says nothing.
  const PublishError throttled = mapGraphFailure(answered(
      400, graphErrorBody({{"message", "Limit"}, {"code", 4}}),
      {{"x-business-use-case-usage",
        R"({"111":[{"estimated_time_to_regain_access":3},{"estimated_time_to_regain_access":"7"}]})"}}));
  EXPECT_EQ(throttled.kind, PublishErrorKind::quota);
  EXPECT_TRUE(throttled.retryable);
  EXPECT_EQ(throttled.retryAfter, std::chrono::minutes(7));
  const PublishError unreadable =
      mapGraphFailure(answered(400, graphErrorBody({{"message", "Limit"}, {"code", 4}}),
                               {{"x-business-use-case-usage", "not json"}}));
  EXPECT_EQ(unreadable.retryAfter, std::nullopt);
  // No Graph error: the plain HTTP mapping.
  EXPECT_EQ(mapGraphFailure(answered(503, Json{{"oops", 1}})).kind,
            answered(503, Json{{"oops", 1}}).toPublishError().kind);
}

TEST(GraphConventions, PageKeys) {
  const MetaHosts hosts;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"@examplebakery", "examplebakery"},
      {"examplebakery", "examplebakery"},
      {"https://www.facebook.com/examplebakery/", "examplebakery"},
      {"facebook.com/examplebakery", "examplebakery"},
      {"https://m.facebook.com/profile.php?id=12345", "12345"},
      {"https://facebook.com/profile.php?id=abc", "https://facebook.com/profile.php?id=abc"},
      {"https://facebook.com/pages/Example-Bakery/987654", "987654"},
      {"https://fb.com/pg/examplebakery/about", "examplebakery"},
      {"https://example.com/examplebakery", "https://example.com/examplebakery"},
  };
  for (const auto& [input, key] : cases) EXPECT_EQ(facebookPageKey(input, hosts), key) << input;
}

class FacebookTest : public MetaFixture {
 protected:
  FacebookAdapter adapter{FacebookSettings{.hosts = hosts(), .clock = clock.clock()}};

  static ConnectedAccount pageAccount() {
    ConnectedAccount a;
    a.id = "facebook-111";
    a.platformId = "facebook";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Bakery";
    a.config =
        Json{{"app_id", "1234567"}, {"page_id", "111"}, {"page_url", "https://fb.test/bakery"}};
    return a;
  }

  AccountSecrets secrets() const {
    return {{"access_token", server.pageToken},
            {"token_type", "Bearer"},
            {"app_secret", server.appSecret}};
  }

  PublishResult publish(const PostVariant& variant) {
    auto context = makeContext(false);
    return adapter.publish(variant, pageAccount(), secrets(), *context);
  }

  void expectNoSecretSaid(const std::optional<PublishError>& error = std::nullopt) const {
    const std::string all = everythingSaid(error);
    for (const std::string& secret :
         {server.pageToken, server.appSecret, server.userToken, server.longUserToken,
          lowerHex(hmacSha256(server.appSecret, server.pageToken))}) {
      EXPECT_EQ(all.find(secret), std::string::npos) << secret << " leaked:\n" << all;
    }
  }
};

TEST_F(FacebookTest, TextPostCarriesTokenProofAndLinksToThePost) {
  PostVariant v = post("Fresh bread today");
  v.link = "https://bakery.test/menu";
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.remoteUrl, "https://www.facebook.test/111/posts/" + result.remoteId->substr(4));
  const auto feed = server.requestsTo("/111/feed");
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].params.at("message"), "Fresh bread today");
  EXPECT_EQ(feed[0].params.at("link"), "https://bakery.test/menu");
  expectNoSecretSaid();
}

TEST_F(FacebookTest, PhotosAreStreamedFromDiskAndAttachedToOnePost) {
  PostVariant v = post("Two loaves");
  v.link = "https://bakery.test";
  v.media = {file("a", "image/jpeg", 4000, "  crust  "), file("b", "image/png", 5000)};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto photos = server.requestsTo("/111/photos");
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos[0].fileBytes, folder.read("a"));
  EXPECT_EQ(photos[0].params.at("published"), "false");
  EXPECT_EQ(photos[0].params.at("alt_text_custom"), "crust");
  EXPECT_FALSE(photos[1].params.contains("alt_text_custom"));
  const auto feed = server.requestsTo("/111/feed");
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].params.at("message"), "Two loaves\n\nhttps://bakery.test");
  EXPECT_EQ(feed[0].params.at("attached_media[0]"), "{\"media_fbid\":\"101\"}");
  EXPECT_EQ(feed[0].params.at("attached_media[1]"), "{\"media_fbid\":\"102\"}");
  // Nothing read a whole file into memory.
  EXPECT_TRUE(wholeReads.empty());
}

TEST_F(FacebookTest, VideoGoesAloneAndIsNeverReadWhole) {
  PostVariant v = post("Oven tour");
  v.extra = Json{{"videoTitle", "  Tour  "}};
  v.media = {file("v", "video/mp4", 300'000)};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto videos = server.requestsTo("/111/videos");
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].fileBytes.size(), 300'000u);
  EXPECT_EQ(videos[0].params.at("title"), "Tour");
  EXPECT_EQ(result.remoteUrl, "https://www.facebook.test/111/videos/" + *result.remoteId);
  EXPECT_TRUE(wholeReads.empty());

  PostVariant mixed = post("x");
  mixed.media = {file("v2", "video/mp4", 100), file("p", "image/jpeg", 100)};
  const std::size_t before = server.requests().size();
  const PublishResult refused = publish(mixed);
  EXPECT_EQ(refused.error->message, "Facebook posts take one video and no photos alongside it.");
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(FacebookTest, HeldPostsRespectTheScheduleWindow) {
  PostVariant soon = post("x");
  soon.scheduledAt = clock.clock()() + std::chrono::minutes(5);
  EXPECT_EQ(publish(soon).error->message,
            "Facebook can only schedule posts at least 10 minutes ahead.");

  PostVariant far = post("x");
  far.media = {file("p", "image/jpeg", 100)};
  far.scheduledAt = clock.clock()() + std::chrono::days(31);
  EXPECT_EQ(publish(far).error->message, "Facebook schedules posts up to 30 days ahead.");

  PostVariant held = post("Two");
  held.media = {file("a", "image/jpeg", 100), file("b", "image/jpeg", 100)};
  held.scheduledAt = clock.clock()() + std::chrono::hours(2);
  const PublishResult result = publish(held);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(result.scheduledFor, held.scheduledAt);
  EXPECT_EQ(server.requestsTo("/photos").at(0).params.at("temporary"), "true");
  const auto feed = server.requestsTo("/feed").at(0);
  EXPECT_EQ(feed.params.at("unpublished_content_type"), "SCHEDULED");
  EXPECT_EQ(feed.params.at("published"), "false");
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(held.scheduledAt->time_since_epoch())
          .count();
  EXPECT_EQ(feed.params.at("scheduled_publish_time"), std::to_string(seconds));
}

TEST_F(FacebookTest, TheProgressShapeForetellsTheUploadsAndPostsOfARun) {
  struct Case {
    std::string name;
    std::function<PostVariant()> make;
    std::vector<std::string> slots;
    std::int64_t steps;
    bool interleaved;
  };
  const auto withPlacement = [](PostVariant v, const std::string& placement) {
    v.extra = Json{{"placement", placement}};
    return v;
  };
  const std::vector<Case> cases{
      {"text", [&] { return post("Fresh bread"); }, {}, 1, false},
      {"two photos",
       [&] {
         PostVariant v = post("Loaves");
         v.media = {file("a", "image/jpeg", 300), file("b", "image/png", 200)};
         return v;
       },
       {"feed:a", "feed:b"},
       1,
       false},
      {"video",
       [&] {
         PostVariant v = post("Oven");
         v.media = {file("v", "video/mp4", 500)};
         return v;
       },
       {"feed:v"},
       1,
       false},
      {"story of two frames",
       [&] {
         PostVariant v = post("");
         v.media = {file("s1", "image/jpeg", 100), file("s2", "image/jpeg", 100)};
         return withPlacement(v, "story");
       },
       {"story:s1", "story:s2"},
       2,
       true},
      {"post and story",
       [&] {
         PostVariant v = post("Both");
         v.media = {file("p", "image/jpeg", 100)};
         return withPlacement(v, "feedAndStory");
       },
       {"feed:p", "story:p"},
       2,
       true},
  };
  for (const auto& c : cases) {
    events.clear();
    const PostVariant v = c.make();
    const ProgressShape shape = adapter.progressShape(v);
    EXPECT_EQ(shape.family, ProgressFamily::direct) << c.name;
    EXPECT_EQ(keysOf(shape), c.slots) << c.name;
    for (const auto& slot : shape.slots) {
      const std::string id = slot.key.substr(slot.key.find(':') + 1);
      EXPECT_EQ(slot.bytes, static_cast<std::int64_t>(folder.read(id).size())) << slot.key;
    }
    EXPECT_EQ(shape.steps, c.steps) << c.name;
    EXPECT_EQ(shape.interleaved, c.interleaved) << c.name;
    // The run opens exactly the planned slots and posts the planned items.
    const PublishResult result = publish(v);
    ASSERT_TRUE(result.success) << c.name << ": " << result.error->message;
    EXPECT_EQ(seenProgress().slots, c.slots) << c.name;
    EXPECT_EQ(seenProgress().posted, c.steps) << c.name;
  }
}

TEST_F(FacebookTest, LostAnswerToTheCreateIsUnconfirmedAndSentOnce) {
  server.loseNext("/111/feed");
  const PublishResult result = publish(post("Hello"));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(server.requestsTo("/111/feed").size(), 1u);
}

TEST_F(FacebookTest, CancellingMidUploadIsACancelNotARetry) {
  onEvent = [this](const ProgressEvent& event) {
    if (event.stage == ProgressStage::uploading) cancellation->cancel();
  };
  PostVariant v = post("x");
  v.media = {file("a", "image/jpeg", 100), file("b", "image/jpeg", 100)};
  const PublishResult result = publish(v);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::cancelled);
  EXPECT_FALSE(result.error->retryable);
}

TEST_F(FacebookTest, RateLimitsWaitAsTheUsageHeaderSaysAndLeakNoSecret) {
  server.answerNext(
      "/111/feed",
      GraphAnswer{
          429,
          Json{{"error",
                {{"message", "Calls to this api have exceeded the rate limit."}, {"code", 32}}}},
          {{"x-business-use-case-usage",
            R"({"111":[{"type":"pages","estimated_time_to_regain_access":12}]})"}}});
  const PublishResult result = publish(post("x"));
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::quota);
  EXPECT_EQ(result.error->retryAfter, std::chrono::minutes(12));
  expectNoSecretSaid(result.error);
}

TEST_F(FacebookTest, ASecondStoryFrameFailingKeepsWhatIsLive) {
  PostVariant v = post("Both");
  v.extra = Json{{"placement", "feedAndStory"}};
  v.media = {file("a", "image/jpeg", 100)};
  v.storyMedia = {file("s1", "image/jpeg", 100), file("s2", "image/jpeg", 100)};
  server.answerNext("/photo_stories",
                    GraphAnswer{200, Json{{"success", true}, {"post_id", "st1"}}});
  server.answerNext("/photo_stories",
                    GraphAnswer{400, Json{{"error", {{"message", "Bad frame"}, {"code", 100}}}}});
  const PublishResult result = publish(v);
  ASSERT_FALSE(result.success);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_NE(result.error->message.find("Publishing story frame 2 of 2 failed: "), std::string::npos)
      << result.error->message;
  EXPECT_NE(
      result.error->message.find("the Page post and 1 story frame are already live on Facebook ("),
      std::string::npos);
  EXPECT_EQ(result.additionalRemoteIds, std::vector<std::string>{"st1"});
}

TEST_F(FacebookTest, WithdrawingAHeldPostDeletesEachIdAndToleratesGoneOnes) {
  PublishResult held = PublishResult::scheduled("111_5", clock.clock()() + std::chrono::hours(1));
  held.additionalRemoteIds = {"77"};
  server.answerNext(
      "/77",
      GraphAnswer{404,
                  Json{{"error", {{"message", "gone"}, {"code", 100}, {"error_subcode", 33}}}}},
      "DELETE");
  auto context = makeContext(false);
  adapter.cancelScheduled(held, pageAccount(), secrets(), *context);
  const auto deletes = server.requests();
  int count = 0;
  for (const auto& r : deletes) count += r.method == "DELETE" ? 1 : 0;
  EXPECT_EQ(count, 2);

  server.answerNext("/111_5", GraphAnswer{403, Json{{"error", {{"message", "No"}, {"code", 10}}}}},
                    "DELETE");
  try {
    adapter.cancelScheduled(held, pageAccount(), secrets(), *context);
    FAIL();
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().kind, PublishErrorKind::auth);
    EXPECT_EQ(refused.error().message.rfind("Removing the scheduled post: Facebook: No", 0), 0u);
  }
}

TEST_F(FacebookTest, StoryVideosAreUploadedOnlyToFacebooksOwnHosts) {
  PostVariant v = post("");
  v.extra = Json{{"placement", "story"}};
  MediaAttachment tall = file("t", "video/mp4", 1000);
  tall.durationMs = 3000;
  tall.width = 1080;
  tall.height = 1920;
  v.media = {tall};
  const PublishResult made = publish(v);
  ASSERT_TRUE(made.success) << made.error->message;
  const auto uploads = server.requestsTo("/video-upload/v25.0/101");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].fileBytes, folder.read("t"));
  EXPECT_EQ(server.requestsTo("/video_stories").size(), 2u);  // start and finish

  // An answer naming another owner's server gets no request, and so no Page token.
  testing::FakeGraphServer elsewhere;
  for (const std::string& address :
       {elsewhere.baseAtLocalhost() + "/video-upload/v25.0/9",
        std::string("https://upload.facebook.test.example/video-upload/9"),
        std::string("http://rupload.facebook.test/video-upload/9"),
        std::string("javascript:alert(1)")}) {
    server.answerNext("/111/video_stories",
                      GraphAnswer{200, Json{{"video_id", "9"}, {"upload_url", address}}});
    const std::size_t sent = server.requests().size();
    const PublishResult refused = publish(v);
    ASSERT_FALSE(refused.success) << address;
    EXPECT_EQ(refused.error->message,
              "Facebook returned an unusable upload address for the story video");
    EXPECT_EQ(server.requests().size() - sent, 1u) << address;  // the start only
    expectNoSecretSaid(refused.error);
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(FacebookTest, IdsThatCouldChangeAPathAreRefused) {
  for (const std::string& id : kHostileIds) {
    // The post Facebook made may be live: its outcome is unknown, never a plain failure.
    server.answerNext("/111/feed", GraphAnswer{200, Json{{"id", id}}});
    const PublishResult live = publish(post("Hello"));
    ASSERT_FALSE(live.success) << id;
    EXPECT_TRUE(live.error->outcomeUnknown) << id;
    EXPECT_FALSE(live.error->retryable) << id;

    // A photo Facebook made but named unusably: no post is made with it, and since the photo is
    // on the Page, nothing uploads it again by itself.
    PostVariant photos = post("Two");
    photos.media = {file("a", "image/jpeg", 100), file("b", "image/jpeg", 100)};
    server.answerNext("/111/photos", GraphAnswer{200, Json{{"id", id}}});
    const std::size_t feeds = server.requestsTo("/111/feed").size();
    const PublishResult upload = publish(photos);
    ASSERT_FALSE(upload.success) << id;
    EXPECT_TRUE(upload.error->outcomeUnknown) << id;
    EXPECT_FALSE(upload.error->retryable) << id;
    EXPECT_EQ(server.requestsTo("/111/feed").size(), feeds) << id;

    // A held post whose stored id is no path segment is not deleted by guesswork.
    PublishResult held = PublishResult::scheduled("111_5", clock.clock()() + std::chrono::hours(1));
    held.additionalRemoteIds = {id};
    auto context = makeContext(false);
    EXPECT_THROW(adapter.cancelScheduled(held, pageAccount(), secrets(), *context),
                 AdapterException);
  }
  for (const auto& request : server.requests()) EXPECT_NE(request.method, "DELETE");

  // A Page whose id is no path segment is not offered.
  server.pages.push_back(Json{{"id", "../111"}, {"name", "Odd"}, {"access_token", "odd-token"}});
  auto context = makeContext(false);
  const ConnectResult connected = adapter.connect(PlatformTier::byokApi,
                                                  {{"app_id", server.appId},
                                                   {"app_secret", server.appSecret},
                                                   {"user_access_token", server.userToken}},
                                                  *context);
  EXPECT_EQ(connected.account.config["available_pages"].size(), 1u);
}

TEST_F(FacebookTest, PagesAreListedOnlyFromTheGraphApiItself) {
  testing::FakeGraphServer elsewhere;
  elsewhere.pages = Json::array(
      {Json{{"id", "666"}, {"name", "Not yours"}, {"access_token", "stolen-page-token"}}});
  const std::string proof = lowerHex(hmacSha256(server.appSecret, server.longUserToken));
  const auto pageAfter = [&](const std::string& base) {
    return base + "/v25.0/me/accounts?after=QVFI&access_token=" + server.longUserToken +
           "&appsecret_proof=" + proof;
  };
  const FormValues values{{"app_id", server.appId},
                          {"app_secret", server.appSecret},
                          {"user_access_token", server.userToken}};
  auto context = makeContext(false);
  for (const std::string& next :
       {pageAfter(elsewhere.baseAtLocalhost()), pageAfter("https://graph.facebook.test.example")}) {
    server.answerNext("/me/accounts",
                      GraphAnswer{200, Json{{"data", server.pages}, {"paging", {{"next", next}}}}});
    const std::size_t asked = server.requestsTo("/me/accounts").size();
    const ConnectResult result = adapter.connect(PlatformTier::byokApi, values, *context);
    EXPECT_EQ(result.account.config["available_pages"].size(), 1u) << next;
    EXPECT_EQ(server.requestsTo("/me/accounts").size() - asked, 1u) << next;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_EQ(everythingSaid().find("stolen-page-token"), std::string::npos);

  // The Graph API's own next page is read.
  server.answerNext("/me/accounts",
                    GraphAnswer{200, Json{{"data", Json::array()},
                                          {"paging", {{"next", pageAfter(server.base())}}}}});
  const std::size_t asked = server.requestsTo("/me/accounts").size();
  const ConnectResult followed = adapter.connect(PlatformTier::byokApi, values, *context);
  EXPECT_EQ(server.requestsTo("/me/accounts").size() - asked, 2u);
  EXPECT_EQ(followed.account.id, "facebook-111");
}

TEST_F(FacebookTest, ServerCountsAndTextsAreKeptWithinBounds) {
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // A usage header may ask for any number of minutes: a huge one is a long wait, never a wrap
  // into a negative one.
  for (const Json& minutes : {Json(most), Json(std::to_string(most)), Json(most / 60 + 1)}) {
    TolvaraResponse response;
    response.statusCode = 429;
    response.headers = {{"x-business-use-case-usage",
                         Json{{"1", {{{"estimated_time_to_regain_access", minutes}}}}}.dump()}};
    const auto wait = businessUseCaseWait(response);
    ASSERT_TRUE(wait) << minutes.dump();
    EXPECT_GT(*wait, std::chrono::hours(24 * 365 * 1000)) << minutes.dump();
  }
  TolvaraResponse negative;
  negative.headers = {{"x-business-use-case-usage",
                       R"({"1":[{"estimated_time_to_regain_access":-9223372036854775807}]})"}};
  EXPECT_EQ(businessUseCaseWait(negative), std::nullopt);

  // A token end far beyond any calendar is far ahead, not in the past.
  server.pageTokenDebug = Json{{"app_id", server.appId}, {"is_valid", true}, {"expires_at", most}};
  // The huge answer below takes longer than the fixture's short wait for an answer on a busy
  // machine; it is not lost.
  timeout = std::chrono::seconds(60);
  auto context = makeContext(false);
  const auto sign = adapter.readSignIn(pageAccount(), secrets(), context.get());
  ASSERT_TRUE(sign && sign->expiresAt);
  EXPECT_GT(*sign->expiresAt, clock.clock()());

  // A refusal with a huge answer keeps only its start.
  const PublishResult held =
      PublishResult::scheduled("111_5", clock.clock()() + std::chrono::hours(1));
  server.answerNext(
      "/111_5", GraphAnswer{200, Json{{"success", false}, {"trace", std::string(1 << 20, 'x')}}},
      "DELETE");
  try {
    adapter.cancelScheduled(held, pageAccount(), secrets(), *context);
    FAIL() << "a refused deletion was taken as done";
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().message, "Facebook did not delete the scheduled post");
    ASSERT_TRUE(refused.error().raw);
    EXPECT_LE(refused.error().raw->size(), 1000u);
  }
}

// ---- Sign-in ----

TEST_F(FacebookTest, PastedTokenBecomesAPageTokenForTheNamedPage) {
  server.pages.push_back(Json{
      {"id", "222"}, {"name", "Cafe"}, {"access_token", "page-token-2"}, {"tasks", {"ANALYZE"}}});
  auto context = makeContext(false);
  const ConnectResult result = adapter.connect(PlatformTier::byokApi,
                                               {{"app_id", server.appId},
                                                {"app_secret", server.appSecret},
                                                {"user_access_token", server.userToken},
                                                {"page", "https://facebook.test/examplebakery"}},
                                               *context);
  EXPECT_EQ(result.account.id, "facebook-111");
  EXPECT_EQ(result.secrets.at("access_token"), server.pageToken);
  EXPECT_EQ(result.secrets.at("app_secret"), server.appSecret);
  EXPECT_EQ(result.account.config["available_pages"].size(), 2u);
  expectNoSecretSaid();

  try {
    (void)adapter.connect(PlatformTier::byokApi,
                          {{"app_id", server.appId},
                           {"app_secret", server.appSecret},
                           {"user_access_token", server.userToken},
                           {"page", "Cafe"}},
                          *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message(), "Your role on \"Cafe\" does not allow creating posts.");
    EXPECT_EQ(refused.field(), "page");
  }
}

TEST_F(FacebookTest, ConnectRefusalsNameTheField) {
  auto context = makeContext(false);
  const auto refusal = [&](FormValues values) -> std::pair<std::string, std::string> {
    try {
      (void)adapter.connect(PlatformTier::byokApi, values, *context);
    } catch (const ConnectException& refused) {
      return {refused.message(), refused.field().value_or("")};
    }
    return {};
  };
  EXPECT_EQ(refusal({{"app_id", "1234"}, {"app_secret", "s"}}).second, "app_id");
  EXPECT_EQ(refusal({{"app_id", "12345"}, {"app_secret", ""}}).second, "app_secret");
  const auto expired = refusal({{"app_id", server.appId},
                                {"app_secret", server.appSecret},
                                {"user_access_token", "EAAold"}});
  EXPECT_EQ(expired.second, "user_access_token");
  EXPECT_EQ(expired.first.rfind("Facebook did not accept the pasted token (", 0), 0u);
  server.grantedPermissions.erase("pages_manage_posts");
  const auto missing = refusal({{"app_id", server.appId},
                                {"app_secret", server.appSecret},
                                {"user_access_token", server.userToken}});
  EXPECT_EQ(missing.first.rfind("The token is missing pages_manage_posts.", 0), 0u);
  EXPECT_EQ(server.requestsTo("/me/accounts").size(), 0u);
}

TEST_F(FacebookTest, ATokenOfAnotherAppIsNamedByTheTokenDebugger) {
  const auto refusal = [&] {
    auto context = makeContext(false);
    try {
      (void)adapter.connect(PlatformTier::byokApi,
                            {{"app_id", server.appId},
                             {"app_secret", server.appSecret},
                             {"user_access_token", server.otherAppToken}},
                            *context);
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.field(), std::nullopt);
      return refused.message();
    }
    return std::string("(connected)");
  };
  const std::string fix =
      "In the Graph API Explorer set Meta App to the app whose App ID is 1234567, click Generate "
      "Access Token again and paste the new token.";
  const std::string said =
      " (Facebook said: Error validating access token: The access token does not belong to "
      "application 1234567 (#190))";
  struct Case {
    std::optional<std::string> appName;
    std::string message;
  };
  for (const auto& [appName, message] : std::vector<Case>{
           {"Other app",
            "This token was made for a different Meta app, \"Other app\" (App ID 7654321). The "
            "App ID you entered is 1234567. " +
                fix + said},
           {std::nullopt,
            "This token was made for a different Meta app, App ID 7654321. The App "
            "ID you entered is 1234567. " +
                fix + said},
       }) {
    server.otherAppName = appName;
    EXPECT_EQ(refusal(), message);
  }
  // The app token is refused for another app's token; the token itself then answers.
  const auto asked = server.requestsTo("/debug_token");
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].params.at("access_token"), server.appId + "|" + server.appSecret);
  EXPECT_EQ(asked[1].params.at("access_token"), server.otherAppToken);
  EXPECT_EQ(asked[1].params.at("input_token"), server.otherAppToken);

  // When the debugger cannot tell, the message keeps to the fix.
  server.otherAppId = "";
  server.answerNext("/debug_token", GraphAnswer{500, Json{{"error", {{"message", "down"}}}}});
  EXPECT_EQ(refusal(), "This token was made for a different Meta app. " + fix +
                           " The App ID and App Secret can stay as they are." + said);
  expectNoSecretSaid();
}

TEST_F(FacebookTest, SignInIsReadWithTheAppToken) {
  auto context = makeContext(false);
  const auto read = [&](const ConnectedAccount& account, const AccountSecrets& given) {
    return adapter.readSignIn(account, given, context.get());
  };
  // A Page token without an end, valid.
  auto sign = read(pageAccount(), secrets());
  ASSERT_TRUE(sign);
  EXPECT_EQ(*sign, (SignInServerRead{.readAt = clock.now(), .isValid = true}));
  const auto asked = server.requestsTo("/debug_token").back();
  EXPECT_EQ(asked.params.at("input_token"), server.pageToken);
  EXPECT_EQ(asked.params.at("access_token"), server.appId + "|" + server.appSecret);

  // An end written as text, and a token Facebook no longer takes.
  server.pageTokenDebug =
      Json{{"app_id", server.appId}, {"is_valid", false}, {"expires_at", "1800000000"}};
  sign = read(pageAccount(), secrets());
  ASSERT_TRUE(sign);
  EXPECT_FALSE(sign->isValid);
  EXPECT_EQ(sign->expiresAt, Timestamp(std::chrono::seconds(1'800'000'000)));

  // What cannot be asked, or is not answered, gives nothing.
  const std::size_t before = server.requestsTo("/debug_token").size();
  ConnectedAccount handoff = pageAccount();
  handoff.tier = PlatformTier::handoff;
  ConnectedAccount noApp = pageAccount();
  noApp.config.erase("app_id");
  AccountSecrets noSecret = secrets();
  noSecret.erase("app_secret");
  EXPECT_EQ(read(handoff, secrets()), std::nullopt);
  EXPECT_EQ(read(noApp, secrets()), std::nullopt);
  EXPECT_EQ(read(pageAccount(), noSecret), std::nullopt);
  EXPECT_EQ(read(pageAccount(), {{"app_secret", server.appSecret}}), std::nullopt);
  EXPECT_EQ(adapter.readSignIn(pageAccount(), secrets(), nullptr), std::nullopt);
  EXPECT_EQ(server.requestsTo("/debug_token").size(), before);

  AccountSecrets wrongSecret = secrets();
  wrongSecret["app_secret"] = "not-the-secret";
  EXPECT_EQ(read(pageAccount(), wrongSecret), std::nullopt);  // the app token is refused
  server.answerNext("/debug_token", GraphAnswer{200, Json{{"data", "none"}}});
  EXPECT_EQ(read(pageAccount(), secrets()), std::nullopt);
  // No answer at all, after every attempt the client makes: logged without the token.
  timeout = std::chrono::milliseconds(300);
  auto impatient = makeContext(false);
  for (int attempt = 0; attempt <= TolvaraHttp::kMaxRetries; ++attempt) {
    server.loseNext("/debug_token");
  }
  EXPECT_EQ(adapter.readSignIn(pageAccount(), secrets(), impatient.get()), std::nullopt);
  EXPECT_NE(logs.back().find("Facebook debug_token failed ("), std::string::npos) << logs.back();
  expectNoSecretSaid();
}

TEST_F(FacebookTest, TheOwnAppIntroEndsWithPublishingAndTheBrowserRoute) {
  const std::vector<ConnectSpec> specs = adapter.connectSpecs();
  ASSERT_EQ(specs.size(), 2u);
  ASSERT_EQ(specs[0].tier, PlatformTier::byokApi);
  const std::string& intro = specs[0].intro;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= intro.size();) {
    const std::size_t end = std::min(intro.find('\n', start), intro.size());
    lines.push_back(intro.substr(start, end - start));
    start = end + 1;
  }
  // The list runs 1 to 7 without a gap, one line a step, between the two paragraphs.
  ASSERT_EQ(lines.size(), 11u) << intro;
  EXPECT_EQ(lines[1], "");
  for (int step = 1; step <= 7; ++step) {
    EXPECT_EQ(lines[static_cast<std::size_t>(step) + 1].rfind(std::to_string(step) + ". ", 0), 0u)
        << lines[static_cast<std::size_t>(step) + 1];
  }
  EXPECT_EQ(lines[8],
            "7. So that people other than you see the posts, **Publish** the app (left menu). As "
            "of October 2026 Meta only requires a privacy policy URL; an app icon and a data "
            "deletion URL are optional. No policy of your own? Enter TOLVARA's, "
            "`https://tolvara.app/privacy`, or publish yours from the template in the setup "
            "guide.");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10],
            "**Browser sign-in (not recommended):** if you leave the token field empty, TOLVARA "
            "opens Facebook's sign-in page instead. It returns to "
            "`https://www.facebook.test/connect/login_success.html`, and Meta won't let you "
            "register that address (\"This can't be a Facebook URL\"), so it may not work. If "
            "Facebook's sign-in page says the URL is blocked, use the token steps above.");
}

TEST_F(FacebookTest, BrowserSignInNeedsTheStateItSent) {
  struct Case {
    std::string name;
    std::function<std::string(const std::string& state)> landed;
    bool accepted;
  };
  const std::string success = "https://www.facebook.test/connect/login_success.html";
  const std::vector<Case> cases{
      {"no state",
       [&](const std::string&) { return success + "#access_token=" + server.userToken; }, false},
      {"other state",
       [&](const std::string&) {
         return success + "#access_token=" + server.userToken + "&state=zzz";
       },
       false},
      {"bare token as code",
       [&](const std::string&) { return success + "?code=" + server.userToken; }, false},
      {"same state",
       [&](const std::string& state) {
         return success + "#access_token=" + server.userToken + "&state=" + state;
       },
       true},
  };
  // The stand-in browser cannot open Facebook's dialog, so the test plays it: it reads the
  // state from the authorization address and lands where the case says.
  class Browser : public AuthBroker {
   public:
    std::function<std::string(const std::string&)> landed;
    std::string authorize(const std::string& url, const std::string&,
                          std::chrono::seconds) override {
      return landed(parameter(Url::parse(url)->queryParameters(), "state").value_or(""));
    }
  };
  auto browser = std::make_shared<Browser>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    browser->landed = c.landed;
    HttpSettings http{.logger = logger()};
    AdapterContext context(browser, TolvaraHttp(http), nullptr, {}, {},
                           AdapterContextOptions{.clock = clock.clock(), .log = logger()});
    const FormValues values{{"app_id", server.appId}, {"app_secret", server.appSecret}};
    if (c.accepted) {
      EXPECT_EQ(adapter.connect(PlatformTier::byokApi, values, context).account.id, "facebook-111");
    } else {
      try {
        (void)adapter.connect(PlatformTier::byokApi, values, context);
        ADD_FAILURE() << "accepted";
      } catch (const ConnectException& refused) {
        EXPECT_EQ(refused.message(),
                  "The pasted address belongs to a different sign-in attempt; try again.");
      }
    }
  }
}

// ---- Checks and hand-off ----

TEST_F(FacebookTest, ChecksForScheduleStoriesAndHandOff) {
  const Timestamp now = clock.clock()();
  EXPECT_EQ(FacebookAdapter::scheduleIssue(now + std::chrono::minutes(12), false, now)->code,
            "schedule.too_soon");
  EXPECT_EQ(FacebookAdapter::scheduleIssue(now + std::chrono::days(31), false, now)->code,
            "schedule.too_far");
  EXPECT_FALSE(FacebookAdapter::scheduleIssue(now + std::chrono::days(31), true, now));
  EXPECT_FALSE(FacebookAdapter::scheduleIssue(now - std::chrono::minutes(1), false, now));

  const auto codes = [&](const PostVariant& v, const ConnectedAccount& a) {
    std::vector<std::string> out;
    for (const auto& issue : adapter.validate(v, a)) out.push_back(issue.code);
    return out;
  };
  const auto has = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  PostVariant story = post("");
  story.extra = Json{{"placement", "story"}};
  MediaAttachment tall = file("t", "video/mp4", 100);
  tall.durationMs = 3000;
  tall.width = 1080;
  tall.height = 1920;
  MediaAttachment wide = file("w", "video/mp4", 100);
  wide.durationMs = 60'000;
  wide.width = 1080;
  wide.height = 1350;
  story.media = {tall, wide};
  auto found = codes(story, pageAccount());
  EXPECT_TRUE(has(found, "facebook.story_frames"));
  EXPECT_TRUE(has(found, "facebook.story_ratio"));
  EXPECT_FALSE(has(found, "facebook.story_video_too_short"));
  EXPECT_FALSE(has(found, "facebook.story_video_too_long"));
  story.scheduledAt = now + std::chrono::hours(1);
  EXPECT_TRUE(has(codes(story, pageAccount()), "schedule.story"));

  ConnectedAccount handoff = pageAccount();
  handoff.tier = PlatformTier::handoff;
  EXPECT_TRUE(has(codes(post("hi"), handoff), "handoff.paste_text"));
  EXPECT_FALSE(has(codes(post(" "), handoff), "handoff.paste_text"));

  const auto plan = adapter.buildHandoff(post("Look https://bakery.example.com/x"), handoff);
  EXPECT_EQ(plan->method, HandoffMethod::webIntent);
  EXPECT_NE(plan->intentUri->find("u=https%3A%2F%2Fbakery.example.com%2Fx"), std::string::npos);
  EXPECT_NE(plan->intentUri->find("quote="), std::string::npos);
  const auto longPlan =
      adapter.buildHandoff(post(std::string(2100, 'a') + " https://b.example.com"), handoff);
  EXPECT_EQ(longPlan->intentUri->find("quote="), std::string::npos);
}

}  // namespace
}  // namespace tolvara
