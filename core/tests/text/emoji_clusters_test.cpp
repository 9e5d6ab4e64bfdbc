#include "text/emoji_clusters.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {

TEST(EmojiClustersTest, IsSequence) {
  struct Case {
    std::string cluster;
    bool sequence;
  };
  const Case cases[] = {
      {"1️⃣", true},  {"1", false},
      {"#⃣", true},        {"1️", false},
      {"🇩🇪", true},       {"🇩", false},
      {"👍🏽", true}, {"👨‍👩‍👧", true},
      {"👨‍", false}, {"☺️", true},
      {"❤️", true},   {"é", false},
      {"e\u0301", false}, {"🏴󠁧󠁢󠁳󠁣󠁴󠁿", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmojiClusters::isSequence(c.cluster), c.sequence) << c.cluster;
}

TEST(EmojiClustersTest, IsBase) {
  EXPECT_TRUE(EmojiClusters::isBase(0x1F600));
  EXPECT_TRUE(EmojiClusters::isBase(0x1FAFF));
  EXPECT_TRUE(EmojiClusters::isBase(U'#'));
  EXPECT_TRUE(EmojiClusters::isBase(0x2764));
  EXPECT_TRUE(EmojiClusters::isBase(0x2194));
  EXPECT_TRUE(EmojiClusters::isBase(0x2199));
  EXPECT_FALSE(EmojiClusters::isBase(0x219A));
  EXPECT_FALSE(EmojiClusters::isBase(U'a'));
  EXPECT_FALSE(EmojiClusters::isBase(0x1FB00));
  EXPECT_TRUE(EmojiClusters::isBase(0x3299));
  EXPECT_FALSE(EmojiClusters::isBase(0x329A));
}

TEST(EmojiClustersTest, ShowsAsEmoji) {
  struct Case {
    std::string cluster;
    bool shows;
  };
  const Case cases[] = {
      {"", false},    {"☺", false},   {"☺️", true}, {"⌚", true},  {"😀", true},
      {"🤌", true}, {"🩰", true}, {"a", false},     {"🇩🇪", true}, {"©", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmojiClusters::showsAsEmoji(c.cluster), c.shows) << c.cluster;
}

}  // namespace
}  // namespace tolvara
