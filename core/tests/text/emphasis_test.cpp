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

TEST(EmphasisTest, BlankLinesBoundEveryRun) {
  // Long texts are read between blank lines; runs and their stars never reach across one, and
  // the runs on either side join as they would in one reading.
  const struct {
    std::string text;
    Runs runs;
  } cases[] = {
      {"**a**\n\n*b*", {{"a", true, false}, {"\n\n", false, false}, {"b", false, true}}},
      {"a*\n\n*b", {{"a*\n\n*b", false, false}}},
      {"*a\n \t\nb* and *c*\n\nd",
       {{"*a\n \t\nb* and ", false, false}, {"c", false, true}, {"\n\nd", false, false}}},
      {"x\n\n\n**y**\n\n", {{"x\n\n\n", false, false}, {"y", true, false}, {"\n\n", false, false}}},
      {"**a\nb**\n\nc", {{"a\nb", true, false}, {"\n\nc", false, false}}},
      {"plain\n\nwords\n\n*it*", {{"plain\n\nwords\n\n", false, false}, {"it", false, true}}},
      {"*a* b\n \n*c* d",
       {{"a", false, true}, {" b\n \n", false, false}, {"c", false, true}, {" d", false, false}}},
      {"**x**\n\n**y**", {{"x", true, false}, {"\n\n", false, false}, {"y", true, false}}},
      {"word**\n\n**word", {{"word**\n\n**word", false, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseEmphasis(c.text), c.runs) << c.text;
    std::string stripped;
    bool styled = false;
    for (const auto& run : c.runs) {
      stripped += run.text;
      styled = styled || run.bold || run.italic;
    }
    EXPECT_EQ(stripEmphasis(c.text), stripped) << c.text;
    EXPECT_EQ(hasEmphasis(c.text), styled) << c.text;
  }
}

TEST(EmphasisTest, EditingOneParagraphOfALongTextIsReadAgain) {
  std::vector<std::string> paragraphs;
  for (int i = 0; i < 200; ++i)
    paragraphs.push_back("Part *" + std::to_string(i) + "* of **many**");
  const auto text = [&] {
    std::string joined;
    for (const auto& p : paragraphs) joined += (joined.empty() ? "" : "\n\n") + p;
    return joined;
  };
  const auto plain = [&] {
    std::string joined;
    for (const auto& p : paragraphs) joined += (joined.empty() ? "" : "\n\n") + stripEmphasis(p);
    return joined;
  };
  EXPECT_EQ(stripEmphasis(text()), plain());
  EXPECT_TRUE(hasEmphasis(text()));
  paragraphs[10] = "Part **ten** of *many* and **more";
  EXPECT_EQ(stripEmphasis(text()), plain());
  EXPECT_NE(stripEmphasis(text()).find("Part ten of many and **more"), std::string::npos);
  // Without a star left anywhere but one paragraph, only that paragraph counts.
  for (auto& p : paragraphs) p = "Part of many";
  paragraphs[199] = "*last*";
  EXPECT_TRUE(hasEmphasis(text()));
  paragraphs[199] = "* last *";
  EXPECT_FALSE(hasEmphasis(text()));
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
