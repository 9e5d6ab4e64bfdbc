#include "resolver/media_packing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolver_test_media.h"

namespace tolvara {
namespace {

using testing::gif;
using testing::ids;
using testing::medium;
using testing::photo;
using testing::sound;
using testing::video;

MediaRules classicX() {
  MediaRules rules;
  rules.maxImages = 4;
  rules.maxVideos = 1;
  rules.gifAlone = true;
  return rules;
}

using Ids = std::vector<std::vector<std::string>>;

TEST(MediaPackingTest, ClassicXLimits) {
  struct Case {
    const char* name;
    std::vector<MediaAttachment> media;
    Ids posts;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"fivePhotos",
       {photo("1"), photo("2"), photo("3"), photo("4"), photo("5")},
       {{"1", "2", "3", "4"}, {"5"}}},
      {"videoBetweenPhotos",
       {photo("1"), photo("2"), video("v"), photo("3")},
       {{"1", "2"}, {"v"}, {"3"}}},
      {"twoVideos", {video("a"), video("b")}, {{"a"}, {"b"}}},
      {"gifAlone", {photo("1"), gif("g"), photo("2")}, {{"1"}, {"g"}, {"2"}}},
      {"twoGifs", {gif("a"), gif("b")}, {{"a"}, {"b"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(packMediaIntoPosts(c.media, classicX())), c.posts) << c.name;
}

TEST(MediaPackingTest, OtherRules) {
  MediaRules noGifRule = classicX();
  noGifRule.gifAlone = false;
  EXPECT_EQ(ids(packMediaIntoPosts({photo("1"), gif("g"), photo("2")}, noGifRule)),
            (Ids{{"1", "g", "2"}}));

  MediaRules mixed;
  mixed.maxImages = 4;
  mixed.maxVideos = 4;
  mixed.mixedMedia = true;
  mixed.maxMedia = 4;
  EXPECT_EQ(
      ids(packMediaIntoPosts({video("v"), photo("1"), photo("2"), photo("3"), photo("4")}, mixed)),
      (Ids{{"v", "1", "2", "3"}, {"4"}}));

  MediaRules noVideos = classicX();
  noVideos.maxVideos = 0;
  EXPECT_EQ(ids(packMediaIntoPosts({video("a"), video("b")}, noVideos)), (Ids{{"a"}, {"b"}}));
}

TEST(MediaPackingTest, CallerDecidesWhatCountsAsVideo) {
  MediaRules rules = classicX();
  rules.mixedMedia = true;
  const auto soundIsVideo = [](const MediaAttachment& m) { return m.isVideo() || m.isAudio(); };
  EXPECT_EQ(ids(packMediaIntoPosts({sound("s"), video("v")}, rules, soundIsVideo)),
            (Ids{{"s"}, {"v"}}));
  // Without the test a sound file counts as a photo.
  EXPECT_EQ(ids(packMediaIntoPosts({sound("s"), video("v")}, rules)), (Ids{{"s", "v"}}));
}

}  // namespace
}  // namespace tolvara
