#include "model/paragraph_media.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

using Paragraphs = std::vector<std::string>;
namespace pm = paragraph_media;

MediaAttachment pngAttachment(std::string id, std::optional<std::string> derivedFrom = {}) {
  MediaAttachment m;
  m.id = std::move(id);
  m.path = "/media/" + m.id;
  m.mimeType = "image/png";
  m.derivedFrom = std::move(derivedFrom);
  return m;
}

std::vector<std::string> ids(const std::vector<MediaAttachment>& media) {
  std::vector<std::string> out;
  for (const auto& m : media) out.push_back(m.id);
  return out;
}

TEST(ParagraphSplit, BlankLinesSeparateParagraphs) {
  struct Case {
    const char* name;
    std::string text;
    Paragraphs expected;
  };
  const Case cases[] = {
      {"two paragraphs", "A\n\nB", {"A", "B"}},
      {"consecutive lines", "A\nB", {"A\nB"}},
      {"outer space cut, inner kept", "  A\n    indented  \n\n\n\t B \n", {"A\n    indented", "B"}},
      {"white-space-only lines separate", "A\n \t\u00A0\nB", {"A", "B"}},
      {"CR LF", "A\r\nB\r\n\r\nC", {"A\r\nB", "C"}},
      {"empty", "", {}},
      {"all blank", " \n\r\n\u3000\n", {}},
      {"fence keeps blank lines",
       "Intro\n\n```\ncode\n\n  more\n```\n\nAfter",
       {"Intro", "```\ncode\n\n  more\n```", "After"}},
      {"unclosed fence swallows the rest", "A\n\n```\nx\n\ny\n\nz", {"A", "```\nx\n\ny\n\nz"}},
      {"two fences on one line close themselves", "a ```x``` b\n\nc", {"a ```x``` b", "c"}},
      {"four backticks count as one fence", "````\n\nx\n```\n\ny", {"````\n\nx\n```", "y"}},
      {"fence opened mid-paragraph",
       "text ```\n\nstill\n```\n\nnext",
       {"text ```\n\nstill\n```", "next"}},
      {"non-ASCII text", "Grüße 👋\n\n日本語", {"Grüße 👋", "日本語"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pm::split(c.text), c.expected) << c.name;
}

TEST(ParagraphMediaJson, FromJsonDropsWhatIsNotABinding) {
  for (const char* text : {"[]", "\"x\"", "null", "3", "{}"}) {
    EXPECT_TRUE(pm::fromJson(Json::parse(text)).empty()) << text;
  }
  const auto binding =
      pm::fromJson(Json::parse(R"({"1":["a","b","",7],"x":["c"],"-1":["d"],"2":"e","1.5":["f"]})"));
  EXPECT_EQ(binding, (ParagraphMedia{{1, {"a", "b"}}}));
}

TEST(ParagraphMediaJson, ToJsonWritesAscendingNormalised) {
  const ParagraphMedia binding{{3, {"c"}}, {1, {"a", "b"}}, {-1, {"z"}}, {5, {}}, {7, {"a"}}};
  EXPECT_EQ(pm::toJson(binding).dump(), R"({"1":["a","b"],"3":["c"]})");
  EXPECT_EQ(pm::fromJson(pm::toJson(binding)), (ParagraphMedia{{1, {"a", "b"}}, {3, {"c"}}}));
}

TEST(ParagraphMediaNormalized, LowerParagraphKeepsAnIdAndLimitsApply) {
  EXPECT_EQ(pm::normalized({{2, {"a"}}, {0, {"a", "b"}}}), (ParagraphMedia{{0, {"a", "b"}}}));
  EXPECT_EQ(pm::normalized({{0, {"a"}}, {1, {"b"}}}, {.paragraphs = 1}),
            (ParagraphMedia{{0, {"a"}}}));
  EXPECT_EQ(
      pm::normalized({{0, {"a", "x", "a"}}, {1, {"x"}}}, {.mediaIds = std::set<std::string>{"a"}}),
      (ParagraphMedia{{0, {"a"}}}));
}

TEST(ParagraphMedia, NamesTheMediumAndItsRenditions) {
  EXPECT_TRUE(pm::names("a", pngAttachment("a")));
  EXPECT_TRUE(pm::names("a", pngAttachment("r", "a")));
  EXPECT_FALSE(pm::names("a", pngAttachment("b")));
}

TEST(ParagraphMedia, PresentKeepsOnlyNamedIds) {
  const std::vector<MediaAttachment> media = {pngAttachment("r", "a"), pngAttachment("b")};
  EXPECT_EQ(pm::present({{0, {"a", "gone"}}, {2, {"gone"}}, {3, {"b"}}}, media),
            (ParagraphMedia{{0, {"a"}}, {3, {"b"}}}));
}

TEST(ParagraphMediaOrdered, FollowsTheParagraphs) {
  const std::vector<MediaAttachment> media = {pngAttachment("u1"), pngAttachment("p2"),
                                              pngAttachment("rend", "p0"), pngAttachment("p0"),
                                              pngAttachment("u2")};
  const auto out = pm::ordered(media, {{2, {"p2"}}, {0, {"p0"}}});
  EXPECT_EQ(ids(out), (std::vector<std::string>{"rend", "p0", "p2", "u1", "u2"}));
  // Nothing to order: unchanged.
  EXPECT_EQ(ids(pm::ordered(media, {{0, {"none"}}})), ids(media));
  EXPECT_EQ(ids(pm::ordered({pngAttachment("x")}, {{0, {"x"}}})), (std::vector<std::string>{"x"}));
}

TEST(ParagraphMediaSections, CutsAfterBoundParagraphs) {
  const std::string text = "First\n\nSecond\n\nThird";
  const std::vector<MediaAttachment> media = {pngAttachment("a"), pngAttachment("b")};
  const auto sections = pm::sections(text, {{1, {"a"}}}, media);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].text, "First\n\nSecond");
  EXPECT_EQ(ids(sections[0].media), (std::vector<std::string>{"a"}));
  EXPECT_EQ(sections[1].text, "Third");
  EXPECT_EQ(ids(sections[1].media), (std::vector<std::string>{"b"}));
  EXPECT_EQ(sections[0].toString(), "ParagraphSection(13 chars, 1 files)");
}

TEST(ParagraphMediaSections, BlankTextOrNoBindingGivesOneSection) {
  const std::vector<MediaAttachment> media = {pngAttachment("a"), pngAttachment("b")};
  for (const char* text : {"", "  \n\n "}) {
    const auto sections = pm::sections(text, {{0, {"a"}}}, media);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].text, "");
    EXPECT_EQ(sections[0].media, media);
  }
  const auto unbound = pm::sections("  One\n\nTwo ", {{0, {"gone"}}}, media);
  ASSERT_EQ(unbound.size(), 1u);
  EXPECT_EQ(unbound[0].text, "One\n\nTwo");
  EXPECT_EQ(unbound[0].media, media);
}

TEST(ParagraphMediaSections, LeftoverMediaJoinTheLastSection) {
  const auto sections = pm::sections("A\n\nB", {{1, {"a"}}, {9, {"b"}}},
                                     {pngAttachment("c"), pngAttachment("a"), pngAttachment("b")});
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].text, "A\n\nB");
  EXPECT_EQ(ids(sections[0].media), (std::vector<std::string>{"a", "c", "b"}));
}

TEST(ParagraphMediaWords, FirstMediumOfEachSectionGetsItsWords) {
  const std::string text = "Intro\n\nAbout a\n\nAbout b\n\nOutro";
  const std::vector<MediaAttachment> media = {pngAttachment("a"), pngAttachment("a2"),
                                              pngAttachment("b")};
  const auto words = pm::wordsByMedia(text, {{1, {"a", "a2"}}, {2, {"b"}}}, media);
  EXPECT_EQ(words, (std::map<std::string, std::string>{{"a", "Intro\n\nAbout a"},
                                                       {"b", "About b\n\nOutro"}}));
  EXPECT_TRUE(pm::wordsByMedia(text, {{1, {"gone"}}}, media).empty());
}

TEST(ParagraphMediaMarkers, MarksParagraphsWithTheirPositions) {
  const std::vector<MediaAttachment> four = {pngAttachment("a"), pngAttachment("b"),
                                             pngAttachment("c"), pngAttachment("d")};
  EXPECT_EQ(pm::withMarkers("One\n\nTwo\n", {{0, {"a", "b"}}}, four), "One (1-2/4)\n\nTwo\n");
  EXPECT_EQ(pm::withMarkers("One\n\nTwo", {{0, {"a", "b", "c"}}, {1, {"d"}}},
                            {pngAttachment("a"), pngAttachment("b"), pngAttachment("c"),
                             pngAttachment("x"), pngAttachment("d")}),
            "One (1-3/5)\n\nTwo (5/5)");
  EXPECT_EQ(pm::withMarkers("One\n\nTwo", {{1, {"a", "c", "d"}}}, four), "One\n\nTwo (1, 3-4/4)");
  EXPECT_EQ(
      pm::withMarkers("One  \n\nTwo", {{0, {"r"}}}, {pngAttachment("x", "r"), pngAttachment("y")}),
      "One (1/2)  \n\nTwo");
  // Nothing to mark: unchanged.
  EXPECT_EQ(pm::withMarkers("One", {{0, {"a"}}}, {pngAttachment("a")}), "One");
  EXPECT_EQ(pm::withMarkers("One\n\nTwo", {{0, {"zz"}}}, four), "One\n\nTwo");
  EXPECT_EQ(pm::withMarkers("One", {{4, {"a"}}}, four), "One");
}

TEST(ParagraphMediaLink, MovesIdsAndUnbinds) {
  const ParagraphMedia binding{{0, {"a", "b"}}, {1, {"c"}}};
  EXPECT_EQ(pm::link(binding, 2, {"a"}), (ParagraphMedia{{0, {"b"}}, {1, {"c"}}, {2, {"a"}}}));
  EXPECT_EQ(pm::link(binding, 1, {}), (ParagraphMedia{{0, {"a", "b"}}}));
  EXPECT_EQ(pm::link(binding, 0, {"c", "a"}), (ParagraphMedia{{0, {"c", "a"}}}));
}

TEST(ParagraphMedia, WithoutMediaAndParagraphOf) {
  const ParagraphMedia binding{{0, {"a"}}, {2, {"b", "a"}}};
  EXPECT_EQ(pm::withoutMedia(binding, "a"), (ParagraphMedia{{2, {"b"}}}));
  EXPECT_EQ(pm::paragraphOf(binding, "a"), 0);
  EXPECT_EQ(pm::paragraphOf(binding, "b"), 2);
  EXPECT_FALSE(pm::paragraphOf(binding, "x"));
}

TEST(ParagraphMediaRemap, BindingsFollowTheirParagraphs) {
  struct Case {
    const char* name;
    std::string oldText;
    std::string newText;
    ParagraphMedia binding;
    ParagraphMedia expected;
  };
  const Case cases[] = {
      {"new paragraph on top",
       "A\n\nB",
       "New\n\nA\n\nB",
       {{0, {"a"}}, {1, {"b"}}},
       {{1, {"a"}}, {2, {"b"}}}},
      {"bound paragraph deleted", "A\n\nB\n\nC", "A\n\nC", {{1, {"b"}}, {2, {"c"}}}, {{1, {"c"}}}},
      {"one word edited",
       "A\n\nThe quick fox\n\nC",
       "A\n\nThe slow fox\n\nC",
       {{1, {"m"}}},
       {{1, {"m"}}}},
      {"two paragraphs merge",
       "Alpha one\n\nAlpha two\n\nEnd",
       "Alpha one\nAlpha two\n\nEnd",
       {{0, {"a", "x"}}, {1, {"x", "b"}}},
       {{0, {"a", "x", "b"}}}},
      {"edited paragraph goes to the most alike",
       "Head\n\nabcdef\n\nTail",
       "Head\n\nzzz\n\nabcdxf\n\nTail",
       {{1, {"m"}}},
       {{2, {"m"}}}},
      {"nothing alike keeps the default",
       "Head\n\nabc\n\nTail",
       "Head\n\nxyz\n\nqrs\n\nTail",
       {{1, {"m"}}},
       {{1, {"m"}}}},
      {"out of range dropped", "A", "B", {{5, {"m"}}, {-1, {"n"}}}, {}},
      {"unchanged text returns the binding as it is", "A", "A", {{7, {"m"}}}, {{7, {"m"}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pm::remap(c.oldText, c.newText, c.binding), c.expected) << c.name;
  }
}

TEST(ParagraphMediaRemap, LikenessCountsUtf16Units) {
  // "ü" is 2 UTF-8 bytes but 1 UTF-16 unit; "𝔸" is 4 bytes but 2 units. Counting bytes would
  // make the first candidate (2 units alike, 4 bytes) beat the second (3 units, 3 bytes).
  const ParagraphMedia moved =
      pm::remap("Head\n\nüü𝔸xyz\n\nTail", "Head\n\nüüQ\n\nabcxyz\n\nTail", {{1, {"m"}}});
  EXPECT_EQ(moved, (ParagraphMedia{{2, {"m"}}}));
}

}  // namespace
}  // namespace tolvara
