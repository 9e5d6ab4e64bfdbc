#include <gtest/gtest.h>

#include "util/replace_all.h"

namespace tolvara {
namespace {

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanningTheReplacement) {
  EXPECT_EQ(replaceAll("{name}/{name}", "{name}", "a.jpg"), "a.jpg/a.jpg");
  EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(replaceAll("abc", "x", "y"), "abc");
  EXPECT_EQ(replaceAll("abc", "b", ""), "ac");
}

TEST(ReplaceAll, AnEmptyPatternLeavesTheTextAsItIs) {
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace tolvara
