#include "adapters/art/pixelfed_descriptor.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(PixelfedDescriptorTest, PutsTheServersLimitsIn) {
  MastodonInstanceProfile bare;
  bare.software = "pixelfed";
  const auto d = pixelfedDescriptorFor(bare);
  EXPECT_EQ(d.id, "pixelfed");
  EXPECT_EQ(d.text.counting, CountingRule::utf16);
  EXPECT_EQ(d.text.maxLength, 500);
  EXPECT_EQ(d.media.maxImages, 4);
  EXPECT_EQ(d.media.imageMaxBytes, 15360000);
  EXPECT_EQ(d.media.imageTypes, (std::set<std::string>{"image/jpeg", "image/png", "image/gif"}));
  EXPECT_TRUE(d.media.videoTypes.empty());
  EXPECT_EQ(d.media.maxVideos, 0);

  MastodonInstanceProfile listed = bare;
  listed.maxCharacters = 2000;
  listed.maxMediaAttachments = 10;
  listed.imageSizeLimit = 20000000;
  listed.videoSizeLimit = 50000000;
  listed.supportedMimeTypes = {"image/jpeg", "image/webp", "video/mp4"};
  const auto l = pixelfedDescriptorFor(listed);
  EXPECT_EQ(l.text.maxLength, 2000);
  EXPECT_EQ(l.media.maxImages, 10);
  EXPECT_EQ(l.media.imageMaxBytes, 20000000);
  EXPECT_EQ(l.media.videoMaxBytes, 50000000);
  EXPECT_EQ(l.media.imageTypes, (std::set<std::string>{"image/jpeg", "image/webp"}));
  EXPECT_EQ(l.media.videoTypes, std::set<std::string>{"video/mp4"});
  EXPECT_EQ(l.media.maxVideos, 1);
}

TEST(PixelfedDescriptorTest, CountsPostsPerDayAndTakesATitle) {
  MastodonInstanceProfile bare;
  bare.software = "pixelfed";
  const auto d = pixelfedDescriptorFor(bare);
  ASSERT_EQ(d.quotas.size(), 1u);
  EXPECT_EQ(d.quotas[0].id, "pixelfed.posts_per_day");
  EXPECT_EQ(d.quotas[0].limit, 1000);
  EXPECT_EQ(d.quotas[0].window, std::chrono::hours(24));
  EXPECT_EQ(d.quotas[0].tier, PlatformTier::openApi);
  EXPECT_TRUE(d.text.title);
  EXPECT_FALSE(d.text.titleRequired);
  EXPECT_TRUE(d.media.mediaRequired);
  EXPECT_FALSE(d.media.mixedMedia);
  EXPECT_EQ(d.defaultTier, PlatformTier::openApi);
  EXPECT_EQ(d.apiFamily, "mastodon-api");
  EXPECT_EQ(d.docsPath, "docs/platforms/pixelfed.md");
}

}  // namespace
}  // namespace tolvara
