#include "characters/grapheme_clusters.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "util/utf8.h"

namespace tolvara {
namespace {

// Boundaries from ICU over the whole text, without any shortcut.
std::vector<size_t> icuOnly(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  it->setText(s);
  std::vector<size_t> out{0};
  it->first();
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) {
    out.push_back(static_cast<size_t>(p));
  }
  return out;
}

TEST(GraphemeClustersTest, CountsClusters) {
  struct Case {
    std::string text;
    size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},
      {"e\u0301", 1},
      {"👨‍👩‍👧", 1},
      {"🇩🇪🇫🇷", 2},
      {"1️⃣x", 2},
      {"\u0600"
       "1",
       1},
      {"한국어", 3},
      {"a\u0308\u0301b", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(graphemeCount(std::string_view(c.text)), c.count) << c.text;
  EXPECT_EQ(graphemeClusters(std::string_view("ae\u0301👍🏽")),
            (std::vector<std::string>{"a", "e\u0301", "👍🏽"}));
}

// The ASCII shortcut must give exactly ICU's boundaries on any mix of text.
TEST(GraphemeClustersTest, AgreesWithIcuOnMixedText) {
  const std::vector<std::u16string> pieces{
      u"a",      u"b",      u" ",      u"\r",     u"\n",     u"#",  u"1",  u"\u0301",
      u"\u0308", u"\u200D", u"\uFE0F", u"\u20E3", u"🇩",      u"🇪",  u"👍",  u"🏽",
      u"\u0600", u"\u0915", u"\u094D", u"\u1100", u"\u1161", u"한", u"日", u"\U000E0067"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    EXPECT_EQ(graphemeBoundaries(text), icuOnly(text)) << toUtf8(text);
    EXPECT_EQ(graphemeCount(std::u16string_view(text)), icuOnly(text).size() - 1);
  }
}

}  // namespace
}  // namespace tolvara
