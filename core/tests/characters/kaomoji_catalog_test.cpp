#include "characters/kaomoji_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvara {
namespace {

TEST(KaomojiCatalogTest, GroupsInDisplayOrder) {
  const auto& groups = kaomojiGroups();
  ASSERT_EQ(groups.size(), 25u);
  EXPECT_EQ(groups.front().id, "joy");
  EXPECT_EQ(groups.front().faces.size(), 32u);
  EXPECT_EQ(groups.front().faces[18], "(\u00B4\u25BD`)");
  EXPECT_EQ(groups[12].label, "Wink and smug");
  EXPECT_EQ(groups.back().id, "dividers");
  EXPECT_EQ(groups.back().faces.size(), 19u);
  size_t total = 0;
  for (const auto& group : groups) total += group.faces.size();
  EXPECT_EQ(total, 358u);
  // The Bears group holds one ideographic space.
  EXPECT_EQ(groups[19].id, "bear");
  EXPECT_EQ(groups[19].faces.back(), "ʕ\u3000·ᴥ·ʔ");
}

TEST(KaomojiCatalogTest, AllKaomojiKeepsFirstPlace) {
  const auto all = allKaomoji();
  EXPECT_EQ(all.size(), 354u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  EXPECT_EQ(all[15], "(ﾉ◕ヮ◕)ﾉ*:･ﾟ✧");  // Joy, before Magic and sparkles
}

TEST(KaomojiCatalogTest, BuilderConcatenatesParts) {
  EXPECT_EQ(KaomojiBuilder::build({"ヽ", "ﾉ"}, {"(", ")"}, {"・", "・"}, "∀"), "ヽ(・∀・)ﾉ");
  EXPECT_EQ(KaomojiBuilder::build(KaomojiBuilder::arms()[0], KaomojiBuilder::faces().back(),
                                  KaomojiBuilder::eyes()[0], KaomojiBuilder::mouths()[0]),
            "^‿^");
  EXPECT_EQ(KaomojiBuilder::arms().size(), 12u);
  EXPECT_EQ(KaomojiBuilder::faces().size(), 8u);
  EXPECT_EQ(KaomojiBuilder::eyes().size(), 20u);
  EXPECT_EQ(KaomojiBuilder::mouths().size(), 20u);
}

}  // namespace
}  // namespace tolvara
