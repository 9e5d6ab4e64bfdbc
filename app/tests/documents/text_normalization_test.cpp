#include <gtest/gtest.h>

#include "documents/text_normalization.h"

namespace tolvara {
namespace {

TEST(TextNormalization, NormalizeParagraphCleansSpacesInvisiblesAndLineEnds) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\u00A0\u00A0b\u200B", "a b"},
      {"\uFB01nd the e\uFB00ect", "find the effect"},
      {"  one \t two  \r\n\r\n three\rfour\n", "one two\nthree\nfour"},
      {"\xEF\xBB\xBFstart", "start"},              // a UTF-8 byte-order mark
      {"co\u00ADop\u2060er", "cooper"},            // soft hyphen, word joiner
      {"bell\x07 and\x0c feed", "bell and feed"},  // control characters
      {"\u2003\u3000\u202F", ""},
      // Emoji sequences are joined by U+200D; outside the scripts that need it, it goes.
      {"\U0001F469\u200D\U0001F4BB", "\U0001F469\U0001F4BB"},
      {"a\u200Cb", "ab"},
      // Persian: the non-joiner between two letters keeps "mi" apart from the verb.
      {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
       "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},
      // Devanagari: a joiner after a virama asks for the half form of the consonant.
      {"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},
      // Malayalam chillu written with a joiner.
      {"\u0D28\u0D4D\u200D", "\u0D28\u0D4D"},
      // At a word's edge it has nothing to join.
      {"\u200C\u0645 \u0645\u200C", "\u0645 \u0645"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalizeParagraph(c.in), c.out);
  }
}

TEST(TextNormalization, SingleLineJoinsLinesWithASpace) {
  EXPECT_EQ(singleLine(" first  line \n\n second\u00A0line "), "first line second line");
  EXPECT_EQ(expandLigatures("\uFB02ow \uFB03x \uFB04 \uFB05\uFB06"), "flow ffix ffl stst");
}

TEST(TextNormalization, JoinWrappedLinesUndoesHardWraps) {
  const struct {
    std::vector<std::string> lines;
    std::string out;
  } cases[] = {
      {{"an exam-", "ple here"}, "an example here"},
      {{"a well-", "Known name"}, "a well- Known name"},
      {{"non\u2010", "zero"}, "nonzero"},
      {{"co\u00AD", "operate"}, "cooperate"},
      {{"3-", "four"}, "3- four"},  // a digit before the hyphen is no broken word
      {{"-", "dash"}, "- dash"},
      {{"  first ", "", "   ", " second"}, "first second"},
      {{"", " "}, ""},
      {{"\u00E9t\u00E9-", "\u00E9t\u00E9"}, "\u00E9t\u00E9\u00E9t\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(joinWrappedLines(c.lines), c.out);
  }
}

}  // namespace
}  // namespace tolvara
