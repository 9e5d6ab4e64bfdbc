// Text as users paste it, valid UTF-8 or not: counting under every rule and link finding.
// Nothing may fail; on valid UTF-8 the counts agree with each other and links come ordered,
// apart, inside the text and spelled as the text spells them.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "model/text_rules.h"
#include "text/text_counter.h"
#include "text/url_detector.h"
#include "util/utf8.h"

namespace {

using namespace tolvara;

void checkLinks(std::string_view text, bool valid) {
  const std::vector<UrlMatch> matches = UrlDetector::find(text);
  if (!valid) return;
  const std::u16string units = toUtf16(text);
  FUZZ_CHECK(UrlDetector::find(std::u16string_view(units)) == matches);
  std::size_t previousEnd = 0;
  for (const UrlMatch& match : matches) {
    FUZZ_CHECK(match.start >= previousEnd);
    FUZZ_CHECK(match.start < match.end);
    FUZZ_CHECK(match.end <= units.size());
    FUZZ_CHECK(toUtf8(std::u16string_view(units).substr(match.start, match.end - match.start)) ==
               match.text);
    previousEnd = match.end;
  }
}

void checkCounts(std::string_view text, bool valid, int urlWeight) {
  const std::size_t graphemes = TextCounter::graphemes(text);
  const std::size_t utf16 = TextCounter::utf16(text);
  const std::size_t bytes = TextCounter::utf8Bytes(text);
  const std::size_t points = TextCounter::codePoints(text);
  const std::size_t weighted = TextCounter::weightedX(text, urlWeight);
  const std::size_t linked = TextCounter::codePointsWithUrlWeight(text, true, urlWeight);
  const std::size_t shortMentions = TextCounter::codePointsWithUrlWeight(text, false, urlWeight);
  FUZZ_CHECK(shortMentions <= linked);

  const std::size_t byRule[] = {graphemes, utf16, bytes, weighted, linked, points};
  for (std::size_t rule = 0; rule < std::size(byRule); ++rule) {
    const TextRules rules{.counting = static_cast<CountingRule>(rule), .urlWeight = urlWeight};
    FUZZ_CHECK(TextCounter::count(text, rules) == byRule[rule]);
    const auto limit = static_cast<int>(byRule[rule]);
    FUZZ_CHECK(TextCounter::fits(text, rules.copyWith({.maxLength = limit})));
    if (limit > 0) FUZZ_CHECK(!TextCounter::fits(text, rules.copyWith({.maxLength = limit - 1})));
  }

  if (!valid) return;
  FUZZ_CHECK(bytes == text.size());
  FUZZ_CHECK(graphemes <= points);
  FUZZ_CHECK(points <= utf16 && utf16 <= 2 * points);
  FUZZ_CHECK(points <= bytes && bytes <= 4 * points);
  FUZZ_CHECK(text.empty() == (graphemes == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int urlWeight = data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool valid = tolvara::isValidUtf8(text);
  checkCounts(text, valid, urlWeight);
  checkLinks(text, valid);
  return 0;
}
