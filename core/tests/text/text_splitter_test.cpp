#include "text/text_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text_counter.h"

namespace tolvara {
namespace {

using Parts = std::vector<std::string>;

TextRules limit(int maxLength, CountingRule counting = CountingRule::utf16) {
  TextRules rules;
  rules.counting = counting;
  rules.maxLength = maxLength;
  return rules;
}

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TextSplitterTest, TextThatFitsStaysWholeAndUnlabelled) {
  EXPECT_EQ(TextSplitter::split("short", limit(10), true), Parts{"short"});
  EXPECT_EQ(TextSplitter::split(repeat("x", 1000), TextRules{}, true), Parts{repeat("x", 1000)});
}

TEST(TextSplitterTest, ExactLimits) {
  // At the limit the text stays whole; one more character makes a thread, each part keeping 8
  // characters free for its label.
  const std::string atLimit = repeat("abcd ", 3) + "abcd";  // 19 units
  EXPECT_EQ(TextSplitter::split(atLimit, limit(19), true), Parts{atLimit});
  const Parts over = TextSplitter::split(atLimit + "e", limit(19), true);
  EXPECT_EQ(over, (Parts{"abcd abcd (1/2)", "abcd abcde (2/2)"}));
  // Under the weighted count a CJK character weighs 2: ten of them fill a limit of 20.
  const std::string cjk = repeat("日", 10);
  EXPECT_EQ(TextSplitter::split(cjk, limit(20, CountingRule::weightedX), false), Parts{cjk});
  EXPECT_EQ(TextSplitter::split(cjk + "日", limit(20, CountingRule::weightedX), false),
            (Parts{cjk, "日"}));
}

TEST(TextSplitterTest, ParagraphsShareAPartJoinedByOneBlankLine) {
  const std::string p = repeat("a", 200);
  const std::string q = repeat("b", 200);
  const std::string r = repeat("c", 200);
  EXPECT_EQ(TextSplitter::split(p + "\n\n\n\n" + q + "\n\n" + r, limit(500), false),
            (Parts{p + "\n\n" + q, r}));
}

TEST(TextSplitterTest, LongParagraphIsCutAfterTheLastSentenceThatFits) {
  const std::string text = "First sentence here. Second one follows!  Third is last?";
  EXPECT_EQ(TextSplitter::split(text, limit(39), false),
            (Parts{"First sentence here.", "Second one follows! Third is last?"}));
  // Closing quotes stay with their sentence; marks opening a paragraph are kept.
  EXPECT_EQ(TextSplitter::split("...so \"it ends.\" Then more text here", limit(20), false),
            (Parts{"...so \"it ends.\"", "Then more text here"}));
  // Marks after the closing characters are not lost.
  EXPECT_EQ(TextSplitter::split("He said \"Stop!\". Then (it ended.). Done", limit(20), false),
            (Parts{"He said \"Stop!\".", "Then (it ended.).", "Done"}));
  // A mark inside a link or a number is no sentence end: the link is never broken apart.
  EXPECT_EQ(TextSplitter::split("See example.com/a?b=1 now. Pi is 3.14 ok", limit(27), false),
            (Parts{"See example.com/a?b=1 now.", "Pi is 3.14 ok"}));
}

TEST(TextSplitterTest, LongWordIsCutBetweenGraphemeClusters) {
  // Each family emoji is one cluster of 8 UTF-16 units; an accented letter is 2 units.
  const std::string family = "👨‍👩‍👧";
  const std::string accented = "e\u0301";
  const Parts emojiParts = TextSplitter::split(repeat(family, 3), limit(20), false);
  EXPECT_EQ(emojiParts, (Parts{family + family, family}));
  const Parts letterParts = TextSplitter::split(repeat(accented, 5), limit(5), false);
  EXPECT_EQ(letterParts, (Parts{accented + accented, accented + accented, accented}));
  // An oversized cluster is never broken; it gets a part to itself.
  EXPECT_EQ(TextSplitter::split("ab" + family, limit(4), false), (Parts{"ab", family}));
}

TEST(TextSplitterTest, WordsOfALongSentenceAreJoinedByOneSpace) {
  EXPECT_EQ(TextSplitter::split("one two\tthree  four", limit(9), false),
            (Parts{"one two", "three", "four"}));
}

TEST(TextSplitterTest, NumberedPartsFitWithTheirLabels) {
  const std::string text = repeat("word ", 60);  // 300 units
  const Parts parts = TextSplitter::split(text, limit(50), true);
  ASSERT_GE(parts.size(), 2u);
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_LE(TextCounter::count(parts[i], limit(50)), 50u) << parts[i];
    const std::string label =
        " (" + std::to_string(i + 1) + "/" + std::to_string(parts.size()) + ")";
    EXPECT_TRUE(parts[i].ends_with(label)) << parts[i];
  }
}

TEST(TextSplitterTest, NumberedSplitReservesTheWidestLabel) {
  // 12 parts: every part holds at most 20 - 8 characters of text.
  const Parts twelve = TextSplitter::split(repeat("x", 12 * 12), limit(20), true);
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve[0], repeat("x", 12) + " (1/12)");
  // 120 parts: split again reserving 10 characters.
  const Parts many = TextSplitter::split(repeat("x", 120 * 10), limit(20), true);
  ASSERT_EQ(many.size(), 120u);
  EXPECT_EQ(many[0], repeat("x", 10) + " (1/120)");
  EXPECT_EQ(many[119], repeat("x", 10) + " (120/120)");
}

TEST(TextSplitterTest, SplitPartsWithStarts) {
  const Parts pieces{"first", "second piece is long", "third"};
  const SplitParts plain = TextSplitter::splitPartsWithStarts(pieces, limit(12), false);
  EXPECT_EQ(plain.parts, (Parts{"first", "second piece", "is long", "third"}));
  EXPECT_EQ(plain.starts, (std::vector<size_t>{0, 1, 3}));

  // Pieces that fit stay unchanged, even when empty or untrimmed.
  const SplitParts kept = TextSplitter::splitPartsWithStarts({" a ", ""}, limit(12), false);
  EXPECT_EQ(kept.parts, (Parts{" a ", ""}));
  EXPECT_EQ(kept.starts, (std::vector<size_t>{0, 1}));

  // Room is kept free at the end of every part.
  const SplitParts room = TextSplitter::splitPartsWithStarts({"aaaa bbbb"}, limit(9), false, 4);
  EXPECT_EQ(room.parts, (Parts{"aaaa", "bbbb"}));

  // Numbered: labels for every part, the text reserving the label's width.
  const SplitParts numbered =
      TextSplitter::splitPartsWithStarts({"one", "two three four"}, limit(15), true);
  EXPECT_EQ(numbered.parts, (Parts{"one (1/3)", "two three (2/3)", "four (3/3)"}));
  EXPECT_EQ(numbered.starts, (std::vector<size_t>{0, 1}));

  const SplitParts single = TextSplitter::splitPartsWithStarts({"short"}, limit(14), true);
  EXPECT_EQ(single.parts, Parts{"short"});
  EXPECT_EQ(single.starts, std::vector<size_t>{0});
}

TEST(TextSplitterTest, Labels) {
  EXPECT_EQ(TextSplitter::number({"a", "b"}), (Parts{"a (1/2)", "b (2/2)"}));
  EXPECT_EQ(TextSplitter::number({"a"}), Parts{"a"});
  EXPECT_EQ(TextSplitter::withoutNumber("Hello (2/3)", 1, 3), "Hello");
  EXPECT_EQ(TextSplitter::withoutNumber("Hello (2/3)", 0, 3), "Hello (2/3)");
  EXPECT_EQ(TextSplitter::withoutNumber("Hello (1/1)", 0, 1), "Hello (1/1)");
  EXPECT_EQ(TextSplitter::suffixLength(9), 6u);
  EXPECT_EQ(TextSplitter::suffixLength(10), 8u);
  EXPECT_EQ(TextSplitter::suffixLength(140), 10u);
}

// Parts the user numbered (each ending or starting with its own k/n) get no second label;
// anything short of that is labelled as usual.
TEST(TextSplitterTest, PartsTheUserNumberedAreNotNumberedAgain) {
  struct Case {
    const char* name;
    Parts pieces;
    Parts parts;
  };
  const Case cases[] = {
      {"unnumbered (control)", {"Pruning", "Feeding"}, {"Pruning (1/2)", "Feeding (2/2)"}},
      {"numbered at the end",
       {"Pruning 1/3", "Feeding 2/3", "Picking 3/3"},
       {"Pruning 1/3", "Feeding 2/3", "Picking 3/3"}},
      {"numbered at the start, in brackets",
       {"(1/2) Pruning", "[2/2] Feeding"},
       {"(1/2) Pruning", "[2/2] Feeding"}},
      {"one part left unnumbered",
       {"Pruning 1/2", "Feeding"},
       {"Pruning 1/2 (1/2)", "Feeding (2/2)"}},
      {"numbers of another count",
       {"Pruning 1/3", "Feeding 2/3"},
       {"Pruning 1/3 (1/2)", "Feeding 2/3 (2/2)"}},
      {"a number inside a word",
       {"Pruning x1/2", "Feeding x2/2"},
       {"Pruning x1/2 (1/2)", "Feeding x2/2 (2/2)"}},
      // Fits only without a label's room: the user's own numbers need none.
      {"full parts", {"Pruning trees 1/2", "Feeding 2/2"}, {"Pruning trees 1/2", "Feeding 2/2"}},
      // Split further, the user's count no longer holds: labels as for any thread.
      {"a part split apart",
       {"Pruning the old trees 1/2", "Feeding 2/2"},
       {"Pruning the (1/3)", "old trees 1/2 (2/3)", "Feeding 2/2 (3/3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextSplitter::splitPartsWithStarts(c.pieces, limit(19), true).parts, c.parts);
  }
  EXPECT_EQ(TextSplitter::number({"a 1/2", "b 2/2"}), (Parts{"a 1/2", "b 2/2"}));
}

TEST(TextSplitterTest, Truncate) {
  struct Case {
    std::string text;
    TextRules rules;
    int reserve;
    std::string expected;
  };
  const Case cases[] = {
      {"The quick brown fox jumps over the lazy dog", limit(20), 0, "The quick brown…"},
      {"The quick brown fox jumps over the lazy dog", limit(25), 5, "The quick brown…"},
      {"abcdefghij", limit(5), 0, "abcd…"},
      {"abcdefghij", limit(0), 0, "…"},
      {"fits", limit(4), 0, "fits"},
      {"no limit at all", TextRules{}, 0, "no limit at all"},
      // Truncation keeps whole grapheme clusters (ZWJ emoji, base + combining accent).
      {"👨‍👩‍👧👨‍👩‍👧", limit(12), 0, "👨‍👩‍👧…"},
      {"ae\u0301e\u0301", limit(3), 0, "a…"},
      // Never inside a link: the cut moves before it.
      {"Read https://example.com/a/long/path today", limit(30), 0, "Read…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextSplitter::truncate(c.text, c.rules, c.reserve), c.expected) << c.text;
  }
}

TEST(TextSplitterTest, TruncateMeasuresWithTheNetworkCount) {
  // Under the weighted count a link is 23 whatever its length, so it survives whole.
  const std::string text = "Look https://example.com/a/really/long/path/x and then some more words";
  const std::string cut = TextSplitter::truncate(text, limit(40, CountingRule::weightedX));
  EXPECT_TRUE(cut.starts_with("Look https://example.com/a/really/long/path/x")) << cut;
  EXPECT_LE(TextCounter::count(cut, limit(40, CountingRule::weightedX)), 40u);
}

}  // namespace
}  // namespace tolvara
