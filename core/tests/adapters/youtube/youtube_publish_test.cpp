#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/youtube/youtube_fixture.h"

namespace tolvara {
namespace {

class YouTubePublishTest : public YouTubeFixture {
 protected:
  Json metadataOf(const PostVariant& variant) {
    return adapter().buildMetadata(variant, clock.now());
  }
  std::string errorOf(const PostVariant& variant) {
    try {
      (void)metadataOf(variant);
    } catch (const AdapterException& failure) {
      EXPECT_EQ(failure.error().kind, PublishErrorKind::validation);
      return failure.error().message;
    }
    return "";
  }
};

TEST_F(YouTubePublishTest, MetadataFollowsYouTubesRules) {
  // The title comes from the first non-empty line when the post has none.
  PostVariant v = post("", "\n  \nThird <line>\nmore", {});
  v.tags = {" #Cats ", "cats", " dog<s> ", "#", "Kite Flying"};
  v.language = " de ";
  v.extra = Json{{"categoryId", 22}, {"madeForKids", true}, {"containsSyntheticMedia", false}};
  const Json m = metadataOf(v);
  const Json expected{{"snippet",
                       {{"title", "Third ‹line›"},
                        {"description", "\n  \nThird ‹line›\nmore"},
                        {"tags", {"Cats", "dogs", "Kite Flying"}},
                        {"categoryId", "22"},
                        {"defaultLanguage", "de"}}},
                      {"status",
                       {{"privacyStatus", "public"},
                        {"selfDeclaredMadeForKids", true},
                        {"containsSyntheticMedia", false}}}};
  EXPECT_EQ(m.dump(), expected.dump());

  // 120 characters: 99 code points and an ellipsis.
  EXPECT_EQ(metadataOf(post(std::string(120, 'e'), "d", {}))["snippet"]["title"],
            std::string(99, 'e') + "…");
  EXPECT_EQ(youtubeTagsLength({"a b", "c"}), 7);

  struct Privacy {
    Visibility visibility;
    Json option;
    std::string privacy;
  } const privacies[] = {{Visibility::public_, Json(), "public"},
                         {Visibility::unlisted, Json(), "unlisted"},
                         {Visibility::followers, Json(), "private"},
                         {Visibility::private_, Json(), "private"},
                         {Visibility::private_, "unlisted", "unlisted"}};
  for (const auto& c : privacies) {
    PostVariant p = post("T", "d", {});
    p.visibility = c.visibility;
    if (!c.option.is_null()) p.extra["privacyStatus"] = c.option;
    EXPECT_EQ(metadataOf(p)["status"]["privacyStatus"], c.privacy);
  }

  // Held for a later time: private with YouTube's publish time; a past time publishes now.
  PostVariant later = post("T", "d", {});
  later.scheduledAt = clock.now() + std::chrono::hours(26) + std::chrono::microseconds(1500);
  EXPECT_EQ(metadataOf(later)["status"]["privacyStatus"], "private");
  EXPECT_EQ(metadataOf(later)["status"]["publishAt"], "2026-03-06T12:00:00Z");
  later.scheduledAt = clock.now() - std::chrono::hours(1);
  EXPECT_FALSE(metadataOf(later)["status"].contains("publishAt"));
  EXPECT_EQ(metadataOf(later)["status"]["privacyStatus"], "public");

  PostVariant tags = post("T", "d", {});
  for (int i = 0; i < 60; ++i) tags.tags.push_back("tag number " + std::to_string(i));
  EXPECT_EQ(errorOf(tags).rfind("Tags use ", 0), 0u);
  PostVariant odd = post("T", "d", {});
  odd.extra["privacyStatus"] = "friends";
  EXPECT_EQ(errorOf(odd), "Unknown YouTube privacy \"friends\"");
  EXPECT_EQ(errorOf(post(" <> ", "  \n ", {})), "");  // "‹›" is a title
  EXPECT_EQ(errorOf(post("", " \n\t\n", {})), "YouTube videos need a title");
}

TEST_F(YouTubePublishTest, PublishesOneVideoWithItsLinkAndNoSecretInSight) {
  PostVariant v = post("Kites", "Over the hill", {video("clip", 4000)});
  v.extra["notifySubscribers"] = false;
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto videos = server.videos();
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(result.remoteId, videos[0].id);
  EXPECT_EQ(result.remoteUrl, "https://youtu.be/" + videos[0].id);
  EXPECT_EQ(result.publishedAt, clock.now());
  EXPECT_EQ(server.sessions()[0].query,
            "uploadType=resumable&part=snippet,status&notifySubscribers=false");
  EXPECT_TRUE(said("Reading video"));
  expectNoSecretLeaked(result);

  // A failure keeps secrets out too.
  server.queueAnswer("POST", "/upload/youtube/v3/videos",
                     {403, testing::googleErrorBody(403, "forbidden", "No"), {}});
  const PublishResult failed = publish(post("Kites", "x", {video("clip2", 100)}));
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->message, "YouTube upload start failed (forbidden: No)");
  expectNoSecretLeaked(failed);
}

TEST_F(YouTubePublishTest, RefusalsBeforeAnythingIsSent) {
  struct Case {
    PostVariant variant;
    ConnectedAccount account;
    AccountSecrets secrets;
    PublishErrorKind kind;
    std::string message;
  };
  PostVariant unlistedLater = post("T", "d", {video("v1", 100)});
  unlistedLater.extra["privacyStatus"] = "unlisted";
  unlistedLater.scheduledAt = clock.now() + std::chrono::hours(24);
  PostVariant publicLater = unlistedLater;
  publicLater.extra = Json::object();
  ConnectedAccount locked = apiAccount();
  locked.config["uploadsLockedPrivate"] = true;
  MediaAttachment missing = video("gone", 100);
  missing.id = "not-there";
  const Case cases[] = {
      {post("T", "d", {video("v", 100)}),
       handoffAccount(),
       {},
       PublishErrorKind::unsupported,
       "This YouTube account uses hand-off; TOLVARA opens YouTube instead of uploading through "
       "the API"},
      {post("T", "d", {video("v", 100)}),
       apiAccount(),
       {},
       PublishErrorKind::auth,
       "YouTube is not signed in. Reconnect YouTube in Accounts."},
      {post("T", "d", {}), apiAccount(), tokens(), PublishErrorKind::validation,
       "YouTube videos uploads a video, and this post has none"},
      {post("T", "d", {video("a", 100), video("b", 100)}), apiAccount(), tokens(),
       PublishErrorKind::validation, "YouTube takes exactly one video per post"},
      {unlistedLater, apiAccount(), tokens(), PublishErrorKind::unsupported,
       "YouTube's own scheduler can only make a video public; TOLVARA uploads this unlisted "
       "video at the scheduled time instead"},
      {publicLater, locked, tokens(), PublishErrorKind::unsupported,
       "YouTube locks this project's uploads as private, so a video held for later would never "
       "go public; TOLVARA uploads it at the scheduled time instead"},
      // The granted scope decides over the stored flag.
      {publicLater, apiAccount(),
       tokens("https://www.googleapis.com/auth/youtube.upload "
              "https://www.googleapis.com/auth/youtube.readonly"),
       PublishErrorKind::unsupported,
       "To let YouTube hold scheduled videos, reconnect YouTube and allow TOLVARA to manage your "
       "videos (needed to take a held video back when you edit or cancel the post). Until then "
       "TOLVARA uploads at the scheduled time"},
      {post("T", "d", {missing}), apiAccount(), tokens(), PublishErrorKind::configuration,
       "The video file for this post is missing or unreadable. Re-attach it and try again."},
  };
  for (const auto& c : cases) {
    const PublishResult result = publish(c.variant, c.account, c.secrets);
    ASSERT_FALSE(result.success) << c.message;
    EXPECT_EQ(result.error->kind, c.kind) << c.message;
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_FALSE(result.error->retryable) << c.message;
  }
  EXPECT_TRUE(server.sessions().empty());
}

TEST_F(YouTubePublishTest, AHeldVideoIsScheduledAndCanBeTakenBack) {
  PostVariant v = post("Later", "d", {video("v", 1000)});
  v.scheduledAt = clock.now() + std::chrono::hours(24);
  server.configure([](testing::FakeYouTubeConfig& c) { c.echoPublishAt = false; });
  const PublishResult held = publish(v);
  ASSERT_TRUE(held.success) << held.error->message;
  EXPECT_EQ(held.scheduledFor, v.scheduledAt);
  EXPECT_EQ(server.sessions()[0].metadata["status"]["publishAt"], "2026-03-06T10:00:00Z");
  EXPECT_TRUE(logged("warn: YouTube did not echo publishAt for video " + *held.remoteId));
  EXPECT_TRUE(logged("YouTube holds video " + *held.remoteId + " as private until " +
                     "2026-03-06T10:00:00Z"));

  auto context = makeContext();
  adapter().cancelScheduled(held, apiAccount(), tokens(), *context);
  EXPECT_EQ(server.deleted(), std::vector<std::string>{*held.remoteId});
  // Already gone: still a success.
  adapter().cancelScheduled(held, apiAccount(), tokens(), *context);
  EXPECT_TRUE(logged("Scheduled YouTube video " + *held.remoteId + " was already gone"));
  server.queueAnswer("DELETE", "/youtube/v3/videos",
                     {403, testing::googleErrorBody(403, "forbidden", "Denied"), {}});
  try {
    adapter().cancelScheduled(held, apiAccount(), tokens(), *context);
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message,
              "Deleting the scheduled YouTube video failed (forbidden: Denied)");
  }
  PublishResult unknown = held;
  unknown.remoteId = " ";
  EXPECT_THROW(adapter().cancelScheduled(unknown, apiAccount(), tokens(), *context),
               AdapterException);
}

TEST_F(YouTubePublishTest, WhatYouTubeReportsAfterTheUpload) {
  // Locked private by an unaudited project: still a success, with a warning, and the account
  // remembers it so that a later scheduled post is uploaded at its time instead.
  server.configure([](testing::FakeYouTubeConfig& c) { c.forcePrivate = true; });
  const PublishResult locked = publish(post("T", "d", {video("v", 100)}));
  ASSERT_TRUE(locked.success);
  EXPECT_TRUE(logged("warn: YouTube set video " + *locked.remoteId +
                     " to PRIVATE although \"public\" was requested."));
  EXPECT_TRUE(said("Uploaded, but YouTube made the video private (unaudited API project)"));
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0], Json({{"uploadsLockedPrivate", true}}));
  ConnectedAccount learned = apiAccount();
  learned.config.update(configs[0]);
  PostVariant later = post("T", "d", {video("w", 100)});
  later.scheduledAt = clock.now() + std::chrono::hours(2);
  EXPECT_EQ(publish(later, learned, tokens()).error->message.rfind("YouTube locks", 0), 0u);

  struct Case {
    std::string status;
    PublishErrorKind kind;
    std::string message;
  } const cases[] = {
      {"rejected", PublishErrorKind::validation, "YouTube rejected the video (duplicate)"},
      {"failed", PublishErrorKind::platform, "YouTube could not process the video (codec)"}};
  for (const auto& c : cases) {
    server.configure([&](testing::FakeYouTubeConfig& config) {
      config.forcePrivate = false;
      config.uploadStatus = c.status;
    });
    const PublishResult result = publish(post("T", "d", {video("x", 100)}));
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_FALSE(result.error->retryable);
  }
}

TEST_F(YouTubePublishTest, AThumbnailFailureNeverFailsThePublish) {
  const auto thumbnailOf = [this](const std::string& id, const std::string& mime) {
    MediaAttachment t = video(id, 500, mime);
    t.path = "/media/" + id + ".png";
    return t.toJson();
  };
  PostVariant v = post("T", "d", {video("v", 100)});
  v.extra["thumbnail"] = thumbnailOf("thumb", "image/png");
  PublishResult result = publish(v);
  ASSERT_TRUE(result.success);
  EXPECT_FALSE(result.notice);
  EXPECT_EQ(server.videos()[0].thumbnailType, "image/png");
  EXPECT_EQ(server.videos()[0].thumbnailBytes, 500);

  struct Case {
    std::optional<testing::FakeGoogleAnswer> answer;
    std::string mime;
    std::string detail;
  } const cases[] = {
      {testing::FakeGoogleAnswer{403, testing::googleErrorBody(403, "forbidden", "No"), {}},
       "image/png",
       "YouTube does not let this channel set custom thumbnails yet (verify the channel at "
       "https://www.youtube.com/verify)"},
      {testing::FakeGoogleAnswer{429, Json::object(), {}}, "image/png",
       "the channel has set too many thumbnails lately"},
      {std::nullopt, "image/gif", "YouTube could not read the image"},
      {testing::FakeGoogleAnswer{413, Json::object(), {}}, "image/png",
       "the image is too big for YouTube"},
      {testing::FakeGoogleAnswer{400, testing::googleErrorBody(400, "mediaBodyRequired", "x"), {}},
       "image/jpeg", "YouTube answered 400 (mediaBodyRequired)"},
  };
  for (const auto& c : cases) {
    if (c.answer) server.queueAnswer("POST", "/upload/youtube/v3/thumbnails/set", *c.answer);
    v.extra["thumbnail"] = thumbnailOf("thumb", c.mime);
    result = publish(v);
    ASSERT_TRUE(result.success) << c.detail;
    EXPECT_EQ(result.notice, "The video is up, but the custom thumbnail did not go: " + c.detail +
                                 ". YouTube shows a frame of the video instead; pick a thumbnail "
                                 "in YouTube Studio.");
  }
  MediaAttachment gone = video("thumb", 10, "image/png");
  gone.id = "no-such-file";
  v.extra["thumbnail"] = gone.toJson();
  result = publish(v);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.notice,
            "The video is up, but its thumbnail file could not be read on this device. YouTube "
            "shows a frame of the video instead; pick a thumbnail in YouTube Studio.");
  expectNoSecretLeaked(result);
}

// Once YouTube has the video, a cancel while its thumbnail is set leaves it as it is: up now,
// or held for its time, with a notice of what was skipped; never failed or "not posted".
TEST_F(YouTubePublishTest, ACancelAfterTheUploadKeepsTheVideo) {
  MediaAttachment thumbnail = video("thumb", 500, "image/png");
  thumbnail.path = "/media/thumb.png";
  for (const bool held : {false, true}) {
    cancellation = std::make_shared<CancellationSignal>();
    cancelOn = "Setting the thumbnail";
    PostVariant v = post("T", "d", {video("v", 1000)});
    v.extra["thumbnail"] = thumbnail.toJson();
    if (held) v.scheduledAt = clock.now() + std::chrono::hours(24);
    const PublishResult result = publish(v);
    ASSERT_TRUE(result.success) << held << ": " << result.error->message;
    const auto uploaded = server.videos().back();
    EXPECT_EQ(result.remoteId, uploaded.id);
    EXPECT_EQ(result.remoteUrl, "https://youtu.be/" + uploaded.id);
    EXPECT_EQ(result.scheduledFor.has_value(), held);
    EXPECT_FALSE(uploaded.thumbnailType);
    EXPECT_EQ(result.notice,
              "The video is up, but publishing was cancelled before its thumbnail was set. "
              "YouTube shows a frame of the video instead; pick a thumbnail in YouTube Studio.");
  }
  EXPECT_EQ(server.videos().size(), 2u);
  cancelOn.clear();
}

}  // namespace
}  // namespace tolvara
