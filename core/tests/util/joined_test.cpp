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

}  // namespace
}  // namespace tolvara
