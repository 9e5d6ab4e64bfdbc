#include "text/emphasis.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvara {
namespace {

using Runs = std::vector<EmphasisRun>;

TEST(EmphasisTest, ParsesNestedRuns) {
  EXPECT_EQ(parseEmphasis("a *b **c** d* e"), (Runs{{"a ", false, false},
                                                    {"b ", false, true},
                                                    {"c", true, true},
                                                    {" d", false, true},
                                                    {" e", false, false}}));
  EXPECT_EQ(parseEmphasis("***x***"), (Runs{{"x", true, true}}));
  EXPECT_EQ(parseEmphasis("**bold** text"), (Runs{{"bold", true, false}, {" text", false, false}}));
}

TEST(EmphasisTest, LeavesWhatIsNoEmphasis) {
  const std::string plainCases[] = {"2*3*4",       "**a*",        "* not emphasis *", "*a\n\nb*",
                                    "*a\n \t\nb*", "snake*case*", "no stars here"};
  for (const std::string& text : plainCases) {
    EXPECT_EQ(parseEmphasis(text), (Runs{{text, false, false}})) << text;
    EXPECT_EQ(stripEmphasis(text), text) << text;
    EXPECT_FALSE(hasEmphasis(text)) << text;
  }
  EXPECT_TRUE(parseEmphasis("").empty());
}

TEST(EmphasisTest, CrossesASingleLineFeed) {
  EXPECT_EQ(parseEmphasis("*a\nb*"), (Runs{{"a\nb", false, true}}));
}

TEST(EmphasisTest, StripAndHas) {
  EXPECT_EQ(stripEmphasis("**bold** and *it*"), "bold and it");
  EXPECT_TRUE(hasEmphasis("*a*"));
  EXPECT_FALSE(hasEmphasis("a*b"));
}

TEST(EmphasisTest, ValueBehaviour) {
  const EmphasisRun run{"x", true, true};
  EXPECT_EQ(run.toString(), "EmphasisRun(bold italic \"x\")");
  EXPECT_EQ((EmphasisRun{"y", false, false}.toString()), "EmphasisRun(\"y\")");
  EXPECT_EQ(std::hash<EmphasisRun>{}(run), std::hash<EmphasisRun>{}(EmphasisRun{"x", true, true}));
  EXPECT_NE(run, (EmphasisRun{"x", true, false}));
}

}  // namespace
}  // namespace tolvara
