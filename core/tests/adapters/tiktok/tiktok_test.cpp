#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <limits>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/tiktok/tiktok_adapter.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "model/post_variant.h"
#include "support/bytes_media_host.h"
#include "support/fake_tiktok_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

// A media host kept in memory: links on https (or http when asked), scripted failures, and a
// record of what it was asked to delete.
class RecordingHost : public testing::BytesMediaHost {
 public:
  std::string scheme = "https";
  std::optional<MediaHostException> failure;
  std::vector<std::chrono::seconds> ttls;
  std::vector<std::string> deleted;
  int stored = 0;

  std::string id() const override { return "memory"; }
  std::string name() const override { return "Test host"; }
  std::optional<std::int64_t> maxBytes() const override { return std::nullopt; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment& file, const std::string&,
                     std::optional<std::chrono::seconds> ttl, const TolvaraHttp*) override {
    if (failure) throw *failure;
    ttls.push_back(ttl.value_or(std::chrono::seconds(0)));
    ++stored;
    return HostedMedia{
        .hostId = "memory", .url = scheme + "://media.example/" + file.id, .handle = file.id};
  }
  void delete_(const HostedMedia& media) override { deleted.push_back(*media.handle); }
  void verify() override {}
};

class TikTokTest : public ::testing::Test {
 protected:
  TikTokAdapter& adapter() {
    if (!adapter_) {
      adapter_ = std::make_unique<TikTokAdapter>(
          TikTokAdapterSettings{.hosts = {.api = server.base(), .web = "https://www.tiktok.com"},
                                .clock = clock.clock(),
                                .sleeper =
                                    [this](std::chrono::microseconds d) {
                                      clock.advance(d);
                                      if (cancelOnWait) cancellation->cancel();
                                    },
                                .chooseRedirect = {}});
    }
    return *adapter_;
  }

  std::unique_ptr<AdapterContext> makeContext() {
    HttpSettings http{.logger = logger()};
    http.timeout = std::chrono::milliseconds(60000);
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(http), host,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return folder.read(media.id); },
        AdapterContextOptions{
            .cancellation = cancellation,
            .clock = clock.clock(),
            .log = logger(),
            .networkName = "TikTok",
            .onEvent = [this](const ProgressEvent& e) { messages.push_back(e.message); },
            .locateMedia = [this](const MediaAttachment& m) { return folder / m.id; }});
  }

  Logger logger() {
    return Logger("tiktok", [this](LogLevel level, std::string_view, std::string_view message,
                                   const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
  }

  PublishResult publish(const PostVariant& variant) {
    auto context = makeContext();
    return adapter().publish(variant, account(), secrets, *context);
  }

  static ConnectedAccount account() {
    ConnectedAccount a;
    a.id = "5f1c";
    a.platformId = "tiktok";
    a.tier = PlatformTier::byokApi;
    a.displayName = "creator1";
    a.config = Json{{"clientKey", "sbawx1y2z3a4b5c6"}};
    return a;
  }

  // A sparse file: its size costs no disk and no memory unless it is read whole.
  MediaAttachment sparseVideo(const std::string& id, std::int64_t size) {
    { std::ofstream out(folder / id, std::ios::binary); }
    std::filesystem::resize_file(folder / id, static_cast<std::uintmax_t>(size));
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id + ".mp4";
    m.mimeType = "video/mp4";
    m.sizeBytes = size;
    m.fileName = id + ".mp4";
    return m;
  }

  MediaAttachment photo(const std::string& id) {
    folder.write(id, std::string(300, 'p'));
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id + ".jpg";
    m.mimeType = "image/jpeg";
    m.sizeBytes = 300;
    return m;
  }

  static PostVariant post(std::vector<MediaAttachment> media, const std::string& text = "Hi") {
    PostVariant v;
    v.text = text;
    v.media = std::move(media);
    v.postId = "post-1";
    return v;
  }

  testing::FakeTikTokServer server;
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  testing::TempFolder folder;
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  AccountSecrets secrets{{"access_token", "act.token-1"},
                         {"refresh_token", "rft.refresh-1"},
                         {"client_secret", "tiktok-client-secret"},
                         {"expires_at", "2026-03-05T12:00:00.000Z"}};
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<std::string> messages;
  std::shared_ptr<CancellationSignal> cancellation = std::make_shared<CancellationSignal>();
  bool cancelOnWait = false;  // the run is cancelled during the next wait between status reads
  std::unique_ptr<TikTokAdapter> adapter_;
};

TEST(TikTokChunkPlanTest, OneChunkUpTo64MillionBytesThenSixteenMebibyteChunks) {
  struct Case {
    std::int64_t size;
    std::int64_t chunk;
    std::int64_t count;
  } const cases[] = {{1, 1, 1},
                     {64'000'000, 64'000'000, 1},
                     {64'000'001, 16'777'216, 3},
                     {100'000'000, 16'777'216, 5}};
  for (const auto& c : cases) {
    const TikTokChunkPlan plan = planTikTokChunks(c.size);
    EXPECT_EQ(plan.chunkSize, c.chunk) << c.size;
    EXPECT_EQ(plan.chunkCount, c.count) << c.size;
  }
  EXPECT_THROW((void)planTikTokChunks(0), std::invalid_argument);
  EXPECT_EQ(tiktokCodeChallenge("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TikTokErrorTest, CodesAndStatusesAsTheUserReadsThem) {
  const PublishError generic{.kind = PublishErrorKind::platform, .message = "HTTP 503"};
  struct Case {
    std::string code;
    std::optional<PublishError> base;
    int status;
    std::optional<std::chrono::microseconds> retryAfter;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
    std::optional<std::chrono::microseconds> wait;
  } const cases[] = {
      {"spam_risk_too_many_posts", std::nullopt, 200, std::nullopt, PublishErrorKind::quota, true,
       "This TikTok account reached its daily posting cap; try again tomorrow", std::nullopt},
      {"rate_limit_exceeded", std::nullopt, 429, std::nullopt, PublishErrorKind::quota, true,
       "TikTok rate limit hit (TikTok status)", std::chrono::seconds(60)},
      {"rate_limit_exceeded", std::nullopt, 429, std::chrono::seconds(5), PublishErrorKind::quota,
       true, "TikTok rate limit hit (TikTok status)", std::chrono::seconds(5)},
      {"foo", generic, 503, std::nullopt, PublishErrorKind::platform, false, "HTTP 503",
       std::nullopt},
      {"foo", std::nullopt, 200, std::nullopt, PublishErrorKind::platform, false,
       "TikTok status failed (foo: bar)", std::nullopt},
      {"invalid_param", std::nullopt, 400, std::nullopt, PublishErrorKind::validation, false,
       "TikTok status failed (invalid_param: bar)", std::nullopt},
  };
  for (const auto& c : cases) {
    const PublishError e =
        mapTikTokError(c.code, "TikTok status", c.base, "bar", "{}", c.retryAfter, c.status);
    EXPECT_EQ(e.kind, c.kind) << c.code;
    EXPECT_EQ(e.retryable, c.retryable) << c.code;
    EXPECT_EQ(e.message, c.message) << c.code;
    EXPECT_EQ(e.retryAfter, c.wait) << c.code;
  }
  EXPECT_EQ(mapTikTokFailReason("file_format_check_failed").kind, PublishErrorKind::validation);
  EXPECT_EQ(mapTikTokFailReason("video_size_too_big").kind, PublishErrorKind::validation);
  EXPECT_EQ(mapTikTokFailReason("spam_risk_too_many_posts").kind, PublishErrorKind::quota);
  EXPECT_EQ(mapTikTokFailReason("elsewhere").kind, PublishErrorKind::platform);
}

long peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// A 300 MB video goes up in 17 chunks read from disk as they are sent: the exact ranges
// TikTok expects, and the process's peak memory grows by far less than the file.
TEST_F(TikTokTest, AVideoGoesUpInChunksStreamedFromDisk) {
  const std::int64_t size = 300'000'000;
  const auto video = sparseVideo("big", size);
  const long before = peakResidentKilobytes();
  const PublishResult result = publish(post({video}));
  const long grown = peakResidentKilobytes() - before;
  std::cout << "Peak resident memory grew by " << grown << " KiB for a 286 MiB upload\n";
  ASSERT_TRUE(result.success) << result.error->message;
  const auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].initBody["source_info"], Json({{"source", "FILE_UPLOAD"},
                                                      {"video_size", size},
                                                      {"chunk_size", 16'777'216},
                                                      {"total_chunk_count", 17}}));
  EXPECT_EQ(uploads[0].initBody["post_info"], Json({{"title", "Hi"},
                                                    {"privacy_level", "SELF_ONLY"},
                                                    {"disable_duet", true},
                                                    {"disable_comment", true},
                                                    {"disable_stitch", true},
                                                    {"brand_content_toggle", false},
                                                    {"brand_organic_toggle", false}}));
  ASSERT_EQ(uploads[0].ranges.size(), 17u);
  EXPECT_EQ(uploads[0].ranges.front(), "bytes 0-16777215/300000000");
  EXPECT_EQ(uploads[0].ranges.back(), "bytes 268435456-299999999/300000000");
  EXPECT_TRUE(uploads[0].complete);
  EXPECT_EQ(result.remoteId, "7");
  EXPECT_EQ(result.remoteUrl, "https://www.tiktok.com/@creator1/video/7");
  EXPECT_LT(grown, 100 * 1024) << "peak resident memory grew by " << grown << " KiB";
  for (const auto& line : logs) {
    for (const char* secret : {"act.token-1", "rft.refresh-1", "tiktok-client-secret"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(TikTokTest, RefusalsBeforeTheUpload) {
  // An empty file cannot be planned into chunks: a validation error, nothing sent.
  const PublishResult empty = publish(post({sparseVideo("empty", 0)}));
  ASSERT_FALSE(empty.success);
  EXPECT_EQ(empty.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(empty.error->message,
            "The video file for this post is empty. Re-attach it and try again.");
  EXPECT_FALSE(empty.error->retryable);

  MediaAttachment tooLong = sparseVideo("long", 1000);
  tooLong.durationMs = 720'000;
  EXPECT_EQ(publish(post({tooLong})).error->message,
            "Video is 720s; this TikTok account allows 600s");
  PostVariant publicPost = post({sparseVideo("v", 1000)});
  publicPost.extra["privacyLevel"] = "PUBLIC_TO_EVERYONE";
  EXPECT_EQ(publish(publicPost).error->message,
            "TikTok privacy \"PUBLIC_TO_EVERYONE\" is not available for this account (allowed: "
            "SELF_ONLY)");
  EXPECT_TRUE(server.uploads().empty());
}

TEST_F(TikTokTest, PhotosComeFromTheMediaHostWhoseOwnErrorsDecide) {
  PostVariant photos = post({photo("a"), photo("b"), photo("c")});
  photos.extra["photoCoverIndex"] = 9;
  const PublishResult result = publish(photos);
  ASSERT_TRUE(result.success) << result.error->message;
  ASSERT_EQ(server.photoInits().size(), 1u);
  const Json init = server.photoInits()[0];
  EXPECT_EQ(init["source_info"]["photo_cover_index"], 2);
  EXPECT_EQ(
      init["source_info"]["photo_images"],
      Json({"https://media.example/a", "https://media.example/b", "https://media.example/c"}));
  EXPECT_EQ(init["post_mode"], "DIRECT_POST");
  EXPECT_EQ(host->ttls, std::vector<std::chrono::seconds>(3, std::chrono::hours(2)));
  EXPECT_EQ(host->deleted, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(result.remoteUrl, "https://www.tiktok.com/@creator1/photo/7");

  // A host set up wrongly is a configuration error that retrying cannot fix; a passing outage
  // is a network error worth retrying.
  struct Case {
    bool temporary;
    PublishErrorKind kind;
  } const cases[] = {{false, PublishErrorKind::configuration}, {true, PublishErrorKind::network}};
  for (const auto& c : cases) {
    host->failure =
        MediaHostException("The bucket refused the upload", "memory", "403", c.temporary);
    const PublishResult failed = publish(post({photo("d")}));
    ASSERT_FALSE(failed.success);
    EXPECT_EQ(failed.error->kind, c.kind);
    EXPECT_EQ(failed.error->retryable, c.temporary);
    EXPECT_EQ(failed.error->message, "The bucket refused the upload");
  }
  host->failure.reset();

  host->scheme = "http";
  host->deleted.clear();
  const PublishResult insecure = publish(post({photo("e")}));
  EXPECT_EQ(insecure.error->message, "TikTok only fetches photos over HTTPS");
  EXPECT_EQ(host->deleted, std::vector<std::string>{"e"});
}

TEST_F(TikTokTest, StatusPollsDecideTheOutcome) {
  host->deleted.clear();
  server.queueStatus(Json{{"status", "PROCESSING_DOWNLOAD"}});
  server.queueStatus(Json{{"status", "FAILED"}, {"fail_reason", "auth_removed"}});
  const PublishResult removed = publish(post({photo("a")}));
  ASSERT_FALSE(removed.success);
  EXPECT_EQ(removed.error->message,
            "TikTok access was removed while publishing; reconnect the account");
  EXPECT_EQ(server.statusFetches(), 2);
  EXPECT_EQ(host->deleted, std::vector<std::string>{"a"});

  // Still processing after 60 checks: reported as submitted, copies left for TikTok to fetch.
  host->deleted.clear();
  for (int i = 0; i < 60; ++i) server.queueStatus(Json{{"status", "PROCESSING_UPLOAD"}});
  const PublishResult pending = publish(post({photo("b")}));
  ASSERT_TRUE(pending.success);
  EXPECT_EQ(pending.remoteId.value_or("").rfind("p_pub_url", 0), 0u);
  EXPECT_FALSE(pending.remoteUrl);
  EXPECT_TRUE(host->deleted.empty());
}

// Once TikTok has the upload (the last chunk or the photo init accepted), a status read that is
// refused, cut off or cancelled leaves the post unconfirmed: the publish id is no post, and
// TikTok may still fail it in processing, so it is never shown live; and never failed either,
// since a Retry would send it again. The photo copies stay for TikTok to fetch.
TEST_F(TikTokTest, AStatusReadThatFailsLeavesThePostUnconfirmed) {
  struct Case {
    std::string name;
    bool photos;
    std::function<void()> arrange;
    PublishErrorKind kind;
  } const cases[] = {
      {"a refused read of a video", false,
       [&] {
         server.queueAnswer(
             "POST", "/v2/post/publish/status/fetch/",
             {401, testing::tiktokBody(Json::object(), "access_token_invalid", "x"), {}});
       },
       PublishErrorKind::network},
      {"a gateway answer to the read of photos", true,
       [&] {
         server.queueAnswer("POST", "/v2/post/publish/status/fetch/",
                            {502, Json("<html>Bad Gateway</html>"), {}});
       },
       PublishErrorKind::network},
      {"a cancel while waiting to read", true, [&] { cancelOnWait = true; },
       PublishErrorKind::cancelled},
  };
  for (const auto& c : cases) {
    cancellation = std::make_shared<CancellationSignal>();
    cancelOnWait = false;
    host->deleted.clear();
    c.arrange();
    const PublishResult result = publish(post({c.photos ? photo("a") : sparseVideo("v", 5000)}));
    ASSERT_FALSE(result.success) << c.name;
    ASSERT_TRUE(result.error) << c.name;
    EXPECT_TRUE(result.error->outcomeUnknown) << c.name << ": " << result.error->message;
    EXPECT_FALSE(result.error->retryable) << c.name;
    EXPECT_EQ(result.error->kind, c.kind) << c.name;
    EXPECT_FALSE(result.remoteUrl) << c.name;
    EXPECT_TRUE(host->deleted.empty()) << c.name;
  }
  cancelOnWait = false;
  EXPECT_EQ(server.photoInits().size(), 2u);
  EXPECT_EQ(server.uploads().size(), 1u);
}

// A server failure to the photo init does not say the post was not made: TikTok may have made
// it behind a gateway that lost the answer. The outcome is unknown and is never sent again, and
// the copies stay for a post that may be fetching them. A refusal stays what TikTok said.
TEST_F(TikTokTest, AServerFailureToThePhotoInitIsNeverSentAgain) {
  struct Case {
    std::string name;
    testing::FakeTikTokAnswer answer;
    bool unknown;
  } const cases[] = {
      {"a gateway answer", {502, Json("<html><h1>502 Bad Gateway</h1></html>"), {}}, true},
      {"a gateway time-out", {504, Json("<html><h1>504 Gateway Time-out</h1></html>"), {}}, true},
      {"TikTok's own failure",
       {500, testing::tiktokBody(Json::object(), "internal_error", "Something went wrong"), {}},
       true},
      {"an acceptance without a publish id", {200, testing::tiktokBody(Json::object()), {}}, true},
      {"a refusal",
       {403, testing::tiktokBody(Json::object(), "url_ownership_unverified", "Verify"), {}},
       false},
  };
  for (const auto& c : cases) {
    host->deleted.clear();
    const auto before = server.photoInits().size();
    server.answerNextPhotoInitAfterPosting(c.answer);
    // As the engine would: a retryable failure is published again.
    PublishResult result = publish(post({photo("a")}));
    for (int retry = 0; retry < 2 && !result.success && result.error->retryable; ++retry) {
      result = publish(post({photo("a")}));
    }
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_EQ(server.photoInits().size(), before + 1) << c.name;
    EXPECT_EQ(result.error->outcomeUnknown, c.unknown) << c.name << ": " << result.error->message;
    EXPECT_FALSE(result.error->retryable) << c.name;
    if (c.unknown) {
      EXPECT_TRUE(host->deleted.empty()) << c.name;
    } else {
      EXPECT_EQ(result.error->kind, PublishErrorKind::configuration) << c.name;
      EXPECT_EQ(host->deleted, std::vector<std::string>{"a"}) << c.name;
    }
  }
}

// TikTok's longest allowed video, whatever number it sends, is compared without overflow: a
// huge or fractional limit is no limit a real video meets, a negative one is none at all.
TEST_F(TikTokTest, AnyDurationLimitIsComparedSafely) {
  struct Case {
    Json limit;
    bool refused;
  } const cases[] = {{600, true},
                     {600.9, true},
                     {1e300, false},
                     {std::numeric_limits<std::int64_t>::max(), false},
                     {9.2e18, false},
                     {-5, false},
                     {std::numeric_limits<std::int64_t>::min(), false}};
  for (const auto& c : cases) {
    server.configure([&](testing::FakeTikTokConfig& config) {
      config.creator["max_video_post_duration_sec"] = c.limit;
    });
    MediaAttachment clip = sparseVideo("clip", 1000);
    clip.durationMs = 720'000;
    const PublishResult result = publish(post({clip}));
    EXPECT_EQ(!result.success, c.refused) << c.limit.dump();
    if (c.refused) {
      EXPECT_EQ(result.error->message, "Video is 720s; this TikTok account allows 600s");
    }
  }
}

TEST(TikTokTokenTest, AnyRefreshLifetimeBecomesAStoredDate) {
  const Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  struct Case {
    Json lifetime;
    std::optional<std::string> stored;  // nothing: no date of the server's is kept
    bool later;
  } const cases[] = {
      {31536000, "2027-03-05T10:00:00.000Z", true},
      {kMost, std::nullopt, true},
      {kMost / 1000, std::nullopt, true},
      {-60, "2026-03-05T09:59:00.000Z", false},
      {kLeast, std::nullopt, false},
      {1e30, std::nullopt, false},
  };
  for (const auto& c : cases) {
    OAuthTokens tokens{.accessToken = "act.1", .raw = Json{{"refresh_expires_in", c.lifetime}}};
    const AccountSecrets secrets = tiktokTokensToSecrets(tokens, {}, now);
    const auto found = secrets.find("refresh_expires_at");
    if (c.lifetime.is_number_float()) {
      EXPECT_EQ(found, secrets.end()) << c.lifetime.dump();
      continue;
    }
    ASSERT_NE(found, secrets.end()) << c.lifetime.dump();
    if (c.stored) {
      EXPECT_EQ(found->second, *c.stored);
    }
    const auto ends = parseTimestamp(found->second);
    ASSERT_TRUE(ends) << found->second;
    EXPECT_EQ(*ends > now, c.later) << c.lifetime.dump();
  }
}

TEST_F(TikTokTest, ChecksAndHandOff) {
  MediaAttachment small = sparseVideo("s", 10);
  small.width = 320;
  small.height = 200;
  PostVariant v = post({small});
  v.extra["brandContent"] = true;
  std::vector<std::string> codes;
  for (const auto& issue : adapter().validate(v, account())) {
    if (issue.code.rfind("tiktok.", 0) == 0) codes.push_back(issue.code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"tiktok.video_resolution", "tiktok.private_only",
                                             "tiktok.branded_private"}));
  ConnectedAccount handoff = account();
  handoff.tier = PlatformTier::handoff;
  const HandoffPlan plan = *adapter().buildHandoff(post({photo("a")}, " Caption "), handoff);
  EXPECT_EQ(plan.webAddress, "https://www.tiktok.com/tiktokstudio/upload?tab=photo");
  EXPECT_EQ(plan.clipboardText, "Caption");
  EXPECT_NE(plan.steps.find("drag the photo onto it (or click **Select** and pick it)"),
            std::string::npos);
  EXPECT_EQ(adapter().buildHandoff(post({}), handoff)->method, HandoffMethod::manual);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

class TikTokSignInTest : public TikTokTest {
 protected:
  TikTokAdapter& signInAdapter() {
    if (!signIn_) {
      signIn_ = std::make_unique<TikTokAdapter>(TikTokAdapterSettings{
          .hosts = {.api = server.base(), .web = server.base()}, .clock = clock.clock()});
    }
    return *signIn_;
  }
  std::unique_ptr<AdapterContext> browserContext() {
    HttpSettings http{.logger = logger()};
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr, [](const std::string&) {},
        [](const MediaAttachment&) { return std::string(); },
        AdapterContextOptions{.clock = clock.clock(), .log = logger()});
  }
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::unique_ptr<TikTokAdapter> signIn_;
};

TEST_F(TikTokSignInTest, ConnectsRenewsAndRevokes) {
  auto context = browserContext();
  const ConnectResult result = signInAdapter().connect(
      PlatformTier::byokApi,
      {{"client_key", " sbawx1y2z3a4b5c6 "}, {"client_secret", "tiktok-client-secret"}}, *context);
  EXPECT_EQ(result.account.displayName, "Kite");
  EXPECT_EQ(result.account.config, Json({{"clientKey", "sbawx1y2z3a4b5c6"}, {"openId", "open-1"}}));
  EXPECT_EQ(result.secrets.at("client_secret"), "tiktok-client-secret");
  EXPECT_EQ(result.secrets.at("open_id"), "open-1");
  EXPECT_EQ(result.secrets.at("refresh_expires_at"), "2027-03-05T10:00:00.000Z");

  // Renewed only within ten minutes of the end; the old client secret stays.
  clock.advance(std::chrono::hours(23));
  EXPECT_FALSE(signInAdapter().refreshSecrets(result.account, result.secrets, *context));
  EXPECT_FALSE(signInAdapter().renewsEarly(result.account, result.secrets, clock.now()));
  clock.advance(std::chrono::minutes(55));
  EXPECT_TRUE(signInAdapter().renewsEarly(result.account, result.secrets, clock.now()));
  const auto renewed = signInAdapter().refreshSecrets(result.account, result.secrets, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), result.secrets.at("access_token"));
  EXPECT_EQ(renewed->at("client_secret"), "tiktok-client-secret");

  AccountSecrets ended = *renewed;
  ended["expires_at"] = formatTimestamp(clock.now());
  ended["refresh_expires_at"] = formatTimestamp(clock.now() - std::chrono::hours(24));
  const int asked = server.tokenRequests();
  try {
    (void)signInAdapter().refreshSecrets(result.account, ended, *context);
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message, "TikTok sign-in expired; reconnect the account");
  }
  EXPECT_EQ(server.tokenRequests(), asked);

  signInAdapter().disconnect(result.account, *renewed, *context);
  EXPECT_EQ(server.revoked(), std::vector<std::string>{renewed->at("access_token")});
  for (const auto& line : logs) {
    for (const auto& secret : {renewed->at("access_token"), renewed->at("refresh_token"),
                               std::string("tiktok-client-secret")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }

  // A wrong secret reads as TikTok's refusal, on no field.
  try {
    (void)signInAdapter().connect(PlatformTier::byokApi,
                                  {{"client_key", "sbawx1y2z3a4b5c6"}, {"client_secret", "wrong"}},
                                  *context);
    FAIL();
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(),
              "TikTok refused the sign-in (invalid_client: Client key or secret is incorrect.). "
              "Reconnect the account.");
    EXPECT_FALSE(failure.field());
  }
}

}  // namespace
}  // namespace tolvara
