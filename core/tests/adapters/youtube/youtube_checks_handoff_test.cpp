#include <gtest/gtest.h>

#include <algorithm>

#include "adapters/youtube/youtube_fixture.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class YouTubeChecksTest : public YouTubeFixture {
 protected:
  std::vector<std::string> codes(const PostVariant& v, const ConnectedAccount& a) {
    std::vector<std::string> out;
    for (const auto& issue : adapter().validate(v, a)) {
      if (issue.code.rfind("youtube.", 0) == 0) out.push_back(issue.code);
    }
    return out;
  }
  static MediaAttachment clip(std::int64_t ms) {
    MediaAttachment m;
    m.id = "v";
    m.path = "/media/v.mp4";
    m.mimeType = "video/mp4";
    m.sizeBytes = 1000;
    m.durationMs = ms;
    return m;
  }
  static Json thumb(const std::string& mime, std::int64_t size, std::int64_t width = 1280) {
    MediaAttachment t;
    t.id = "t";
    t.path = "/media/t";
    t.mimeType = mime;
    t.sizeBytes = size;
    t.width = width;
    return t.toJson();
  }
};

TEST_F(YouTubeChecksTest, IssuesInTheirOrder) {
  using Codes = std::vector<std::string>;
  ConnectedAccount standard = apiAccount();
  standard.config["subscriptionTier"] = "free";
  ConnectedAccount verified = apiAccount();
  verified.config["subscriptionTier"] = "long_uploads";
  MediaAttachment image;
  image.id = "i";
  image.path = "/media/i.jpg";
  image.mimeType = "image/jpeg";
  image.sizeBytes = 100;

  PostVariant withImage = post("T", "d", {image});
  Codes got = codes(withImage, apiAccount());
  EXPECT_EQ(std::count(got.begin(), got.end(), "youtube.video_required"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "youtube.posts_for_text"), 1);

  // 4,995 bytes with five "<": 5,005 bytes once replaced.
  PostVariant brackets = post("T", std::string(4990, 'a') + "<<<<<", {clip(1000)});
  got = codes(brackets, apiAccount());
  EXPECT_EQ(got, (Codes{"youtube.description_angle_brackets", "youtube.description_too_long",
                        "youtube.unaudited_private"}));

  const PostVariant twentyMinutes = post("T", "d", {clip(20 * 60 * 1000)});
  EXPECT_EQ(codes(twentyMinutes, verified), Codes{"youtube.unaudited_private"});
  EXPECT_EQ(codes(twentyMinutes, standard),
            (Codes{"youtube.long_uploads_off", "youtube.unaudited_private"}));
  EXPECT_EQ(codes(twentyMinutes, handoffAccount()), Codes{"youtube.long_video"});
  EXPECT_EQ(codes(twentyMinutes, apiAccount()),
            (Codes{"youtube.long_video", "youtube.unaudited_private"}));

  PostVariant png = post("T", "d", {clip(1000)});
  png.extra["thumbnail"] = thumb("image/png", 3'000'000);
  EXPECT_EQ(codes(png, apiAccount()),
            (Codes{"youtube.thumbnail_large", "youtube.thumbnail_verified",
                   "youtube.unaudited_private"}));
  png.extra["thumbnail"] = thumb("image/gif", 60'000'000, 320);
  EXPECT_EQ(codes(png, apiAccount()),
            (Codes{"youtube.thumbnail_type", "youtube.thumbnail_small",
                   "youtube.thumbnail_verified", "youtube.unaudited_private"}));
  EXPECT_EQ(codes(png, handoffAccount()), Codes{"youtube.thumbnail_handoff"});

  PostVariant options = post("T<", "d", {clip(1000)});
  options.extra = Json{{"categoryId", "99"}, {"privacyStatus", "secret"}};
  options.scheduledAt = clock.now() + std::chrono::hours(3);
  options.tags = std::vector<std::string>(100, "");
  for (int i = 0; i < 100; ++i) options.tags[i] = "tag" + std::to_string(i);
  EXPECT_EQ(
      codes(options, apiAccount()),
      (Codes{"youtube.category_unknown", "youtube.title_angle_brackets", "youtube.tags_too_long",
             "youtube.privacy_invalid", "youtube.scheduled", "youtube.unaudited_private"}));

  PostVariant later = post("T", "d", {clip(1000)});
  later.scheduledAt = clock.now() + std::chrono::hours(3);
  EXPECT_EQ(codes(later, apiAccount()), (Codes{"youtube.scheduled", "youtube.unaudited_private"}));
  ConnectedAccount noDelete = apiAccount();
  noDelete.config["canDeleteVideos"] = false;
  EXPECT_EQ(codes(later, noDelete),
            (Codes{"youtube.schedule_needs_delete_permission", "youtube.unaudited_private"}));
}

TEST_F(YouTubeChecksTest, HandOffPlans) {
  PostVariant v = post(" Kites <3 ", " Over the hill ", {clip(1000)});
  v.tags = {"#kites", "Kites", "wind power"};
  const HandoffPlan plan = *adapter().buildHandoff(v, handoffAccount());
  EXPECT_EQ(plan.platformId, "youtube");
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_EQ(plan.text, "Over the hill");
  EXPECT_EQ(plan.webAddress, "https://www.youtube.com/upload");
  EXPECT_EQ(plan.desktopUri, "https://www.youtube.com/upload");
  EXPECT_EQ(plan.steps,
            "1. Drop the video file onto the YouTube upload page (use **Save media to "
            "Downloads**).\n"
            "2. Paste the title listed below into **Title**.\n"
            "3. Paste the description into **Description**: it is on the clipboard.\n"
            "4. Under **Show more**, paste the tags listed below into **Tags**.\n"
            "5. Choose who the video is for and the visibility (and the schedule, if any), then "
            "click **Upload** / **Publish**.");
  ASSERT_EQ(plan.snippets.size(), 2u);
  EXPECT_EQ(plan.snippets[0].text, "Kites ‹3");
  EXPECT_EQ(plan.snippets[1].text, "kites, wind power");
  EXPECT_NE(plan.desktopSteps->find("adds your video, the title, the description, the tags."),
            std::string::npos);

  const HandoffPlan none = *adapter().buildHandoff(post("", "", {}), handoffAccount());
  EXPECT_EQ(none.method, HandoffMethod::manual);
  EXPECT_FALSE(none.desktopUri);
  EXPECT_EQ(none.steps.rfind("1. YouTube needs a video; add one in TOLVARA or pick it on the "
                             "YouTube upload page.\n2. Choose who",
                             0),
            0u);
}

}  // namespace
}  // namespace tolvara
