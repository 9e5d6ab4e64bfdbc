#include <gtest/gtest.h>

#include "util/joined.h"

namespace tolvara {
namespace {

TEST(Joined, PutsTheSeparatorOnlyBetweenNeighbours) {
  EXPECT_EQ(joined({}, ", "), "");
  EXPECT_EQ(joined({"a"}, ", "), "a");
  EXPECT_EQ(joined({"a", "", "c"}, "; "), "a; ; c");
  EXPECT_EQ(joined({"x", "y"}, ""), "xy");
}

TEST(Joined, ListsThePartsAsASentenceDoes) {
  EXPECT_EQ(joinedWithAnd({}), "");
  EXPECT_EQ(joinedWithAnd({"a"}), "a");
  EXPECT_EQ(joinedWithAnd({"a", "b"}), "a and b");
  EXPECT_EQ(joinedWithAnd({"a", "b", "c", "d"}), "a, b, c and d");
}

}  // namespace
}  // namespace tolvara
