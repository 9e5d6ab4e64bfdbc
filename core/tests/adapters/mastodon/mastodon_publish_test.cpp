#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "adapters/mastodon/mastodon_status_form.h"
#include "mastodon_fixture.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

class MastodonPublishTest : public MastodonFixture {
 protected:
  MastodonAdapter adapter{settings()};

  PublishResult publish(const PostVariant& variant, const ConnectedAccount& to,
                        std::int64_t livePosts = 0) {
    auto context = makeContext(livePosts);
    return adapter.publish(variant, to, secrets, *context);
  }
  PublishResult publish(const PostVariant& variant) { return publish(variant, account()); }

  // A thread of three parts with an image on the first and two on the third.
  PostVariant threadWithMedia() {
    PostVariant v = thread({"One", "Two", "Three"});
    v.media = {image("a", "First"), image("b", "Second"), image("c")};
    v.mediaPartIndexes = {0, 2, 2};
    return v;
  }
};

TEST_F(MastodonPublishTest, PostsAThreadAsRepliesWithItsMedia) {
  const PublishResult result = publish(threadWithMedia());
  ASSERT_TRUE(result.success) << result.toString();

  const auto statuses = server.statuses();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0].field("status"), "One");
  EXPECT_EQ(statuses[0].field("in_reply_to_id"), "");
  EXPECT_EQ(statuses[1].field("in_reply_to_id"), statuses[0].id);
  EXPECT_EQ(statuses[2].field("in_reply_to_id"), statuses[1].id);

  const auto media = server.media();
  ASSERT_EQ(media.size(), 3u);
  EXPECT_EQ(media[0].description, "First");
  EXPECT_EQ(media[1].description, "Second");
  EXPECT_EQ(media[2].description, "");
  const auto mediaIdsOf = [](const testing::FakeStatus& s) {
    std::vector<std::string> ids;
    for (const auto& [name, value] : s.form) {
      if (name == "media_ids[]") ids.push_back(value);
    }
    return ids;
  };
  EXPECT_EQ(mediaIdsOf(statuses[0]), std::vector<std::string>{media[0].id});
  EXPECT_TRUE(mediaIdsOf(statuses[1]).empty());
  EXPECT_EQ(mediaIdsOf(statuses[2]), (std::vector<std::string>{media[1].id, media[2].id}));

  EXPECT_EQ(result.remoteId, statuses[0].id);
  EXPECT_EQ(result.remoteUrl, "https://mastodon.test/@alice/" + statuses[0].id);
  EXPECT_EQ(result.threadRemoteIds,
            (std::vector<std::string>{statuses[0].id, statuses[1].id, statuses[2].id}));
  EXPECT_EQ(result.publishedAt, clock.now());

  // Every file is on the server before the first status is created.
  const auto requests = server.requests();
  std::size_t lastUpload = 0;
  std::size_t firstStatus = requests.size();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].path == "/api/v2/media") lastUpload = i;
    if (requests[i].path == "/api/v1/statuses" && firstStatus == requests.size()) firstStatus = i;
  }
  EXPECT_LT(lastUpload, firstStatus);

  std::set<std::string> keys;
  for (const auto& s : statuses) keys.insert(s.idempotencyKey.value_or(""));
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.begin()->size(), 40u);
}

TEST_F(MastodonPublishTest, AFailureInTheMiddleKeepsWhatIsLiveAndARetryResumes) {
  server.configure([](auto& c) {
    c.statusesBeforeTrouble = 1;
    c.statusAnswers = {testing::FakeAnswer{500, {{"error", "Internal server error"}}}};
  });
  PostVariant variant = threadWithMedia();
  const PublishResult broken = publish(variant);
  ASSERT_FALSE(broken.success);
  const auto live = server.statuses();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.remoteId, live[0].id);
  EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{live[0].id});
  ASSERT_TRUE(broken.error);
  EXPECT_TRUE(broken.error->message.find("Part 2 of 3") != std::string::npos)
      << broken.error->message;
  EXPECT_EQ(server.media().size(), 3u);

  // The retry starts at part 2 as a reply to part 1 and reuses the files already uploaded.
  variant.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(variant);
  ASSERT_TRUE(resumed.success) << resumed.toString();
  const auto statuses = server.statuses();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[1].field("status"), "Two");
  EXPECT_EQ(statuses[1].field("in_reply_to_id"), statuses[0].id);
  EXPECT_EQ(statuses[2].field("in_reply_to_id"), statuses[1].id);
  EXPECT_EQ(server.media().size(), 3u);
  EXPECT_TRUE(logged("reached mastodon.test in an earlier attempt; using it as it is"));
  EXPECT_EQ(resumed.threadRemoteIds,
            (std::vector<std::string>{statuses[0].id, statuses[1].id, statuses[2].id}));
  // Never part 2's address: the thread keeps the one part 1 got in the earlier attempt.
  EXPECT_EQ(resumed.remoteUrl, std::nullopt);
}

TEST_F(MastodonPublishTest, ALostAnswerMidThreadIsNeverPostedTwice) {
  server.configure([](auto& c) {
    c.statusesBeforeTrouble = 1;
    c.loseStatusAnswers = 3;  // the first try and both retries of the client
  });
  PostVariant variant = threadWithMedia();
  const PublishResult broken = publish(variant);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.threadRemoteIds.size(), 1u);
  EXPECT_EQ(broken.error->kind, PublishErrorKind::network);
  // Part 2 went live although its answer was lost.
  ASSERT_EQ(server.statuses().size(), 2u);

  variant.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(variant);
  ASSERT_TRUE(resumed.success) << resumed.toString();
  const auto statuses = server.statuses();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(resumed.threadRemoteIds,
            (std::vector<std::string>{statuses[0].id, statuses[1].id, statuses[2].id}));
  const auto creates = server.requestsTo("POST", "/api/v1/statuses");
  ASSERT_EQ(creates.size(), 6u);
  for (std::size_t i = 2; i <= 4; ++i) {
    EXPECT_EQ(creates[1].header("idempotency-key"), creates[i].header("idempotency-key"));
  }
}

TEST_F(MastodonPublishTest, ALostAnswerToAPostIsRepeatedSafelyWithTheSameKey) {
  // One lost answer: the client repeats the create with its key and gets the same status.
  server.configure([](auto& c) { c.loseStatusAnswers = 1; });
  PostVariant variant = post("Hello");
  variant.media = {image("a")};
  const PublishResult recovered = publish(variant);
  ASSERT_TRUE(recovered.success) << recovered.toString();
  ASSERT_EQ(server.statuses().size(), 1u);
  EXPECT_EQ(recovered.remoteId, server.statuses()[0].id);

  // Every answer lost: a retryable failure, and the next attempt finds the same status.
  server.configure([](auto& c) { c.loseStatusAnswers = 3; });
  variant.postId = "post-2";
  const PublishResult lost = publish(variant);
  ASSERT_FALSE(lost.success);
  EXPECT_EQ(lost.error->kind, PublishErrorKind::network);
  EXPECT_TRUE(lost.error->retryable);
  EXPECT_FALSE(lost.resumable);
  const PublishResult again = publish(variant);
  ASSERT_TRUE(again.success) << again.toString();
  ASSERT_EQ(server.statuses().size(), 2u);
  EXPECT_EQ(again.remoteId, server.statuses()[1].id);
  EXPECT_EQ(server.media().size(), 2u);
}

TEST_F(MastodonPublishTest, KeptFilesRefusedAfterAnUnansweredTryMayMeanItIsLive) {
  server.configure([](auto& c) { c.loseStatusAnswers = 3; });
  PostVariant variant = post("Hello");
  variant.media = {image("a")};
  ASSERT_FALSE(publish(variant).success);
  // The server has forgotten the key (more than an hour passed).
  server.configure([](auto& c) { c.honourIdempotency = false; });
  const PublishResult refused = publish(variant);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->message,
            "mastodon.test did not answer an earlier try at this post and now refuses its files, "
            "so it may be live already. Check mastodon.test before retrying.");
  EXPECT_EQ(refused.error->kind, PublishErrorKind::platform);
  EXPECT_FALSE(refused.error->retryable);
  EXPECT_EQ(refused.error->statusCode, 422);
  EXPECT_EQ(server.statuses().size(), 1u);
}

TEST_F(MastodonPublishTest, KeptFilesRefusedAfterAnAnsweredFailureAreUploadedAgain) {
  server.configure([](auto& c) {
    c.statusAnswers = {testing::FakeAnswer{500, {{"error", "Try later"}}}};
  });
  PostVariant variant = post("Hello");
  variant.media = {image("a", "Kite")};
  const PublishResult failed = publish(variant);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->message, "Try later");
  EXPECT_TRUE(failed.error->retryable);

  server.configure([](auto& c) {
    c.statusAnswers = {testing::FakeAnswer{422, {{"error", "Media attachment not found"}}}};
  });
  const PublishResult retried = publish(variant);
  ASSERT_TRUE(retried.success) << retried.toString();
  EXPECT_TRUE(
      logged("warn: mastodon.test refused a status with media kept from an earlier "
             "attempt; uploading the files again"));
  EXPECT_EQ(server.media().size(), 2u);
  const auto creates = server.requestsTo("POST", "/api/v1/statuses");
  ASSERT_EQ(creates.size(), 3u);
  // Fresh media ids do not change the key.
  EXPECT_EQ(creates[0].header("idempotency-key"), creates[2].header("idempotency-key"));
  EXPECT_NE(creates[0].fields("media_ids[]"), creates[2].fields("media_ids[]"));
}

TEST_F(MastodonPublishTest, AFailedFreshUploadStillReportsThePartsAlreadyLive) {
  server.configure([](auto& c) {
    c.statusesBeforeTrouble = 1;
    c.statusAnswers = {testing::FakeAnswer{500, {{"error", "Internal server error"}}}};
  });
  PostVariant variant = thread({"One", "Two"});
  variant.media = {image("a")};
  variant.mediaPartIndexes = {1};
  const PublishResult first = publish(variant);
  ASSERT_EQ(first.threadRemoteIds.size(), 1u);

  server.configure([](auto& c) {
    c.statusAnswers = {testing::FakeAnswer{422, {{"error", "Media attachment not found"}}}};
    c.uploadAnswers = {testing::FakeAnswer{413, {{"error", "File too large"}}}};
  });
  variant.postedThreadIds = first.threadRemoteIds;
  const PublishResult second = publish(variant);
  ASSERT_FALSE(second.success);
  EXPECT_TRUE(second.resumable);
  EXPECT_EQ(second.threadRemoteIds, first.threadRemoteIds);
  EXPECT_EQ(second.remoteId, first.remoteId);
  EXPECT_EQ(server.statuses().size(), 1u);
}

TEST_F(MastodonPublishTest, TheServerHoldsAScheduledPost) {
  PostVariant variant = post("Later");
  variant.media = {image("a")};
  variant.scheduledAt = *parseTimestamp("2026-03-05T11:00:00Z");
  const PublishResult held = publish(variant);
  ASSERT_TRUE(held.success) << held.toString();
  ASSERT_EQ(server.statuses().size(), 1u);
  const auto status = server.statuses()[0];
  EXPECT_TRUE(status.scheduled);
  EXPECT_EQ(status.field("scheduled_at"), "2026-03-05T11:00:00.000Z");
  EXPECT_EQ(held.remoteId, status.id);
  EXPECT_EQ(held.scheduledFor, variant.scheduledAt);
  EXPECT_TRUE(
      logged("mastodon.test holds the post until 2026-03-05T11:00:00.000Z (scheduled "
             "status " +
             status.id + ")"));

  auto context = makeContext();
  adapter.cancelScheduled(held, account(), secrets, *context);
  EXPECT_TRUE(server.statuses().empty());
  EXPECT_TRUE(logged("Removed scheduled post " + status.id + " from mastodon.test"));
  adapter.cancelScheduled(held, account(), secrets, *context);
  EXPECT_TRUE(logged("Scheduled post " + status.id + " was already gone from mastodon.test"));

  EXPECT_THROW(adapter.cancelScheduled(PublishResult{}, account(), secrets, *context),
               AdapterException);
}

TEST_F(MastodonPublishTest, AHeldPostTakenBackAndHandedOverAgainIsANewScheduledStatus) {
  PostVariant variant = post("Later");
  variant.scheduledAt = *parseTimestamp("2026-03-05T11:00:00Z");
  const PublishResult first = publish(variant);
  ASSERT_TRUE(first.success) << first.toString();
  auto context = makeContext();
  adapter.cancelScheduled(first, account(), secrets, *context);
  ASSERT_TRUE(server.statuses().empty());

  // The server's idempotency cache still knows the key of the deleted status.
  const PublishResult sameSeries = publish(variant);
  EXPECT_EQ(sameSeries.remoteId, first.remoteId);
  EXPECT_TRUE(server.statuses().empty());

  variant.attemptSeries = 1;
  const PublishResult again = publish(variant);
  ASSERT_TRUE(again.success) << again.toString();
  ASSERT_EQ(server.statuses().size(), 1u);
  EXPECT_NE(again.remoteId, first.remoteId);
  EXPECT_EQ(again.remoteId, server.statuses()[0].id);
  EXPECT_TRUE(server.statuses()[0].scheduled);
}

TEST_F(MastodonPublishTest, ALostAnswerToAServerHeldPostIsUnconfirmedAndRetriesWithItsKey) {
  server.configure([](auto& c) { c.loseStatusAnswers = 3; });
  PostVariant variant = post("Later");
  variant.scheduledAt = *parseTimestamp("2026-03-05T11:00:00Z");
  const PublishResult lost = publish(variant);
  ASSERT_FALSE(lost.success);
  EXPECT_TRUE(lost.error->outcomeUnknown);
  EXPECT_FALSE(lost.error->retryable);
  EXPECT_EQ(lost.error->message, "TOLVARA could not confirm this. Check Mastodon before retrying.");

  // A retry the user asks for sends the same key, so the server answers the post it holds.
  const PublishResult retried = publish(variant);
  ASSERT_TRUE(retried.success) << retried.toString();
  ASSERT_EQ(server.statuses().size(), 1u);
  EXPECT_EQ(retried.remoteId, server.statuses()[0].id);
  const auto creates = server.requestsTo("POST", "/api/v1/statuses");
  ASSERT_EQ(creates.size(), 4u);
  EXPECT_EQ(creates[0].header("idempotency-key"), creates[3].header("idempotency-key"));
}

TEST_F(MastodonPublishTest, SchedulesTheServerCannotHoldAreRefusedBeforeSending) {
  struct Case {
    std::string name;
    std::chrono::seconds ahead;
    std::string software;
    std::optional<std::string> version;
    bool thread;
    PublishErrorKind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"too soon", 4min, "mastodon", "4.3.2", false, PublishErrorKind::validation,
       "Mastodon 4.3.2 only holds posts scheduled at least 5 minutes ahead; TOLVARA schedules "
       "this one on this device instead"},
      {"old GoToSocial", 1h, "gotosocial", "0.19.1", false, PublishErrorKind::unsupported,
       "GoToSocial before 0.20 cannot hold scheduled posts; TOLVARA schedules this one on this "
       "device instead"},
      {"thread", 1h, "mastodon", "4.3.2", true, PublishErrorKind::unsupported,
       "A thread cannot be scheduled on the server (replies need the first post to exist); let "
       "TOLVARA schedule it instead"},
  };
  for (const auto& c : cases) {
    Json config = accountConfig();
    config["software"] = c.software;
    config["softwareVersion"] = c.version ? Json(*c.version) : Json();
    PostVariant variant = c.thread ? thread({"a", "b"}) : post("a");
    variant.scheduledAt = clock.now() + c.ahead;
    const PublishResult result = publish(variant, account(config));
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.error->kind, c.kind) << c.name;
    EXPECT_EQ(result.error->message, c.message) << c.name;
  }
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
}

TEST_F(MastodonPublishTest, SlowUploadsLeavingTooLittleTimeStopTheServerHold) {
  server.configure([](auto& c) { c.processingPolls = 30; });
  PostVariant variant = post("Soon");
  variant.media = {image("a")};
  variant.scheduledAt = clock.now() + 6min + 10s;
  const PublishResult result = publish(variant);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->message,
            "The scheduled time is now less than 5 minutes away, too close for Mastodon 4.3.2 to "
            "hold the post");
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
}

TEST_F(MastodonPublishTest, AServerIgnoringTheHoldTimePublishesNow) {
  server.configure([](auto& c) { c.ignoreScheduledAt = true; });
  PostVariant variant = post("Later");
  variant.scheduledAt = clock.now() + 1h;
  const PublishResult result = publish(variant);
  ASSERT_TRUE(result.success);
  EXPECT_FALSE(result.scheduledFor);
  EXPECT_EQ(result.publishedAt, clock.now());
  EXPECT_TRUE(logged("warn: mastodon.test ignored scheduled_at and published immediately"));

  // A time that has already passed is published at once without a hold.
  variant.scheduledAt = clock.now() - 1min;
  variant.postId = "post-2";
  ASSERT_TRUE(publish(variant).success);
  EXPECT_EQ(server.statuses().back().field("scheduled_at"), "");
  EXPECT_TRUE(logged("The scheduled time has passed; publishing now"));
}

TEST_F(MastodonPublishTest, SendsVisibilityWarningLanguageAndSensitivity) {
  PostVariant variant = post("Careful");
  variant.visibility = Visibility::followers;
  variant.contentWarning = "  spoilers ";
  variant.sensitive = true;
  variant.language = "pt-BR";
  ASSERT_TRUE(publish(variant).success);
  const auto sent = server.requestsTo("POST", "/api/v1/statuses").at(0);
  EXPECT_EQ(sent.header("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(sent.header("authorization"), "Bearer token-A");
  EXPECT_EQ(sent.body,
            "status=Careful&visibility=private&spoiler_text=spoilers&sensitive=true&language=pt");

  Json mitra = accountConfig();
  mitra["software"] = "mitra";
  variant = post("Plain text");
  variant.visibility = Visibility::private_;
  variant.postId = "post-2";
  ASSERT_TRUE(publish(variant, account(mitra)).success);
  const auto plain = server.requestsTo("POST", "/api/v1/statuses").at(1);
  EXPECT_EQ(plain.body, "status=Plain+text&visibility=direct&content_type=text%2Fplain");
}

TEST(MastodonStatusFormTest, LanguageAndVisibilityAsServersTakeThem) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> languages = {
      {"pt-BR", "pt"}, {"zh_Hant", "zh"},   {"und1", std::nullopt}, {"EN", "en"},
      {"deu", "deu"},  {"e", std::nullopt}, {"abcd", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& [language, code] : languages) {
    EXPECT_EQ(mastodonLanguageCode(language), code) << language.value_or("none");
  }
  EXPECT_EQ(mastodonVisibility(Visibility::public_), "public");
  EXPECT_EQ(mastodonVisibility(Visibility::unlisted), "unlisted");
  EXPECT_EQ(mastodonVisibility(Visibility::followers), "private");
  EXPECT_EQ(mastodonVisibility(Visibility::private_), "direct");
}

TEST(MastodonStatusFormTest, TheKeyFollowsTextOptionsFilesAndHoldTimeButNotMediaIds) {
  const MastodonStatusForm form{{"status", "Hi"}, {"media_ids[]", "1"}, {"visibility", "public"}};
  const MastodonStatusForm reuploaded{
      {"status", "Hi"}, {"media_ids[]", "99"}, {"visibility", "public"}};
  const MastodonStatusForm edited{
      {"status", "Hi!"}, {"media_ids[]", "1"}, {"visibility", "public"}};
  MastodonStatusForm held = form;
  held.emplace_back("scheduled_at", "2026-05-01T14:30:00.000Z");
  const auto key = mastodonIdempotencyKey("acct", "post", 0, {"m1"}, form);
  EXPECT_EQ(key.size(), 40u);
  EXPECT_EQ(key, mastodonIdempotencyKey("acct", "post", 0, {"m1"}, reuploaded));
  EXPECT_NE(key, mastodonIdempotencyKey("acct", "post", 0, {"m1"}, edited));
  EXPECT_NE(key, mastodonIdempotencyKey("acct", "post", 1, {"m1"}, form));
  EXPECT_NE(key, mastodonIdempotencyKey("acct", "post", 0, {"m2"}, form));
  EXPECT_NE(key, mastodonIdempotencyKey("other", "post", 0, {"m1"}, form));
  EXPECT_NE(key, mastodonIdempotencyKey("acct", "post", 0, {"m1"}, held));
  EXPECT_EQ(key, mastodonIdempotencyKey("acct", "post", 0, {"m1"}, form, 0));
  EXPECT_NE(key, mastodonIdempotencyKey("acct", "post", 0, {"m1"}, form, 1));
  EXPECT_NE(mastodonIdempotencyKey("acct", "post", 0, {"m1"}, form, 1),
            mastodonIdempotencyKey("acct", "post", 0, {"m1"}, form, 2));
  // SHA-256 of "tolvara|acct|post|0|m1|status=Hi\nvisibility=public", first 40 hex digits.
  EXPECT_EQ(key, mastodonIdempotencyKey("acct", "post", 0, {"m1"},
                                        {{"status", "Hi"}, {"visibility", "public"}}));
}

TEST_F(MastodonPublishTest, SoundFileIsDescribedByItsTagsAndSentAgainWithoutARefusedCover) {
  MastodonAdapterSettings s = settings();
  s.audioCover = [](const MediaAttachment&, AdapterContext&) {
    return std::optional(
        HttpFilePart{"thumbnail", std::string(100, 'j'), "cover.jpg", "image/jpeg"});
  };
  MastodonAdapter withCovers(s);
  server.configure([](auto& c) { c.refuseThumbnails = true; });
  files["song"] = std::string(4096, 's');
  MediaAttachment song;
  song.id = "song";
  song.path = "/media/song.mp3";
  song.mimeType = "audio/mpeg";
  song.sizeBytes = 4096;
  song.fileName = "song.mp3";
  song.altText = " ";
  AudioTags tags;
  tags.artist = "Nina";
  tags.title = "Blue";
  song.audioTags = tags;
  PostVariant variant = post("Listen");
  variant.media = {song};
  auto context = makeContext();
  const PublishResult result = withCovers.publish(variant, account(), secrets, *context);
  ASSERT_TRUE(result.success) << result.toString();
  const auto uploads = server.requestsTo("POST", "/api/v2/media");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].files.size(), 2u);
  EXPECT_EQ(uploads[1].files.size(), 1u);
  ASSERT_EQ(server.media().size(), 1u);
  EXPECT_EQ(server.media()[0].description, "Nina – Blue");
  EXPECT_TRUE(
      logged("warn: mastodon.test refused the upload of song.mp3 with its cover (HTTP "
             "422); trying without the cover"));
}

TEST_F(MastodonPublishTest, ABrokenUploadIsExplainedByTheServersFreshSizeLimit) {
  stallLimit = std::chrono::milliseconds(300);
  server.configure([](auto& c) {
    c.stallUploads = true;
    c.instanceExtra = Json{{"media_attachments", {{"video_size_limit", 1048576}}}};
  });
  // Larger than what the loopback connection buffers, so that the upload stalls.
  files["clip"] = std::string(16000000, 'v');
  MediaAttachment clip;
  clip.id = "clip";
  clip.path = "/media/clip.mp4";
  clip.mimeType = "video/mp4";
  clip.sizeBytes = 16000000;
  clip.fileName = "clip.mp4";
  PostVariant variant = post("Watch");
  variant.media = {clip};
  const PublishResult result = publish(variant);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->message,
            "mastodon.test takes videos up to 1 MB, and this one is 15.3 MB. Nothing was posted.");
  EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_TRUE(
      logged("warn: clip.mp4 is 16000000 bytes; mastodon.test takes 1048576, which "
             "explains the failed upload"));
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
}

TEST_F(MastodonPublishTest, ServerRefusalsBecomeClassifiedFailures) {
  server.configure([](auto& c) {
    // The client waits and repeats twice; the third refusal reaches the adapter.
    const testing::FakeAnswer tooMany{
        429, {{"error", "Too many requests"}}, {{"Retry-After", "30"}}};
    c.statusAnswers = {tooMany, tooMany, tooMany};
  });
  const PublishResult limited = publish(post("Hello"));
  ASSERT_FALSE(limited.success);
  EXPECT_EQ(limited.error->kind, PublishErrorKind::quota);
  EXPECT_EQ(limited.error->message, "Rate limited by 127.0.0.1: Too many requests");
  EXPECT_EQ(limited.error->retryAfter, std::chrono::microseconds(30s));

  secrets = {{"access_token", "revoked"}};
  const PublishResult refused = publish(post("Hello"));
  EXPECT_EQ(refused.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(refused.error->message,
            "The server rejected the access token (The access token is invalid). Reconnect the "
            "account.");

  secrets = {{"access_token", "token-A"}};
  server.configure([](auto& c) {
    c.uploadAnswers = {testing::FakeAnswer{413, {{"error", "File too large"}}}};
  });
  PostVariant withFile = post("Hello");
  withFile.media = {image("a")};
  const PublishResult large = publish(withFile);
  EXPECT_EQ(large.error->message, "The file is larger than the server accepts");
  EXPECT_EQ(large.error->kind, PublishErrorKind::validation);
}

TEST_F(MastodonPublishTest, ACancelledRunIsReportedAsCancelled) {
  auto cancellation = std::make_shared<CancellationSignal>();
  cancellation->cancel();
  for (const bool withFile : {false, true}) {
    PostVariant variant = post("Hello");
    if (withFile) variant.media = {image("a")};
    auto context = makeContext(0, cancellation);
    const PublishResult result = adapter.publish(variant, account(), secrets, *context);
    ASSERT_FALSE(result.success) << withFile;
    EXPECT_EQ(result.error->kind, PublishErrorKind::cancelled) << withFile;
    EXPECT_EQ(result.error->message, "Cancelled before it was posted") << withFile;
  }
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
  EXPECT_TRUE(server.media().empty());
}

TEST_F(MastodonPublishTest, AccountsThatCannotPublishSayWhy) {
  ConnectedAccount handoff = account();
  handoff.tier = PlatformTier::handoff;
  EXPECT_EQ(publish(post("a"), handoff).error->kind, PublishErrorKind::unsupported);
  EXPECT_EQ(publish(post("a"), account(Json{{"domain", "m.example"}})).error->message,
            "The server address is missing; reconnect the account");
  secrets.clear();
  EXPECT_EQ(publish(post("a")).error->message,
            "No access token stored for this account. Reconnect it.");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST_F(MastodonPublishTest, AnUnusableMediaIdStopsBeforeItReachesAPath) {
  // A file id of ".." would turn the processing poll into a call to "/api/v1/" with the token.
  server.configure([](auto& c) {
    c.uploadAnswers = {testing::FakeAnswer{202, {{"id", ".."}, {"url", nullptr}}}};
  });
  PostVariant variant = post("With a picture");
  variant.media = {image("a")};
  const PublishResult result = publish(variant);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::platform);
  EXPECT_FALSE(result.error->outcomeUnknown);
  // Neither a poll of the server's root nor a create naming the odd id went out.
  EXPECT_FALSE(logged("Cannot poll media"));
  EXPECT_TRUE(server.requestsTo("POST", "/api/v1/statuses").empty());
  EXPECT_TRUE(server.statuses().empty());
}

TEST_F(MastodonPublishTest, ACreatedPostWithAnUnusableIdIsUnconfirmedAndNothingOddIsKept) {
  struct Case {
    std::string name;
    Json answer;
    bool success;
  };
  // A megabyte takes longer than the short wait for an answer on a busy machine, and an answer
  // that never came would pass for the unusable one.
  answerWait = std::chrono::seconds(60);
  const std::vector<Case> cases{
      {"a megabyte id", Json{{"id", std::string(1 << 20, '7')}}, false},
      {"an id that leaves its path", Json{{"id", "../../../x?y="}}, false},
      {"a script for an address",
       Json{{"id", "110"}, {"url", "javascript:alert(1)"}, {"uri", "javascript:alert(2)"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.configure([&](auto& config) {
      config.statusAnswers = {testing::FakeAnswer{200, c.answer}};
    });
    const PublishResult result = publish(post("Once"));
    EXPECT_EQ(result.success, c.success);
    EXPECT_FALSE(result.remoteUrl) << *result.remoteUrl;
    if (!c.success) {
      ASSERT_TRUE(result.error);
      // The post may be live: nothing may send it again by itself.
      EXPECT_TRUE(result.error->outcomeUnknown);
      EXPECT_FALSE(result.error->retryable);
      EXPECT_FALSE(result.remoteId);
      EXPECT_LT(result.toJson().dump().size(), 4096u);
    }
  }
}

}  // namespace
}  // namespace tolvara
