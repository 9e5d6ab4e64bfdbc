// Thread splitting and truncation under fuzzed rules. The first four bytes pick the counting
// rule, the maximum, the link weight, labels and the reserve; the rest is the text (pieces for
// splitPartsWithStarts are separated by U+001E). Checked: every part fits unless it is one
// grapheme cluster longer than the limit; splitting changes only white space, never drops or
// reorders what was written; a truncation fits and is a prefix of the text followed by "…".
#include <unicode/uchar.h>

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "model/text_rules.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "util/json.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace {

using namespace tolvara;

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The text without any white space (the core's trim set or Unicode's), which splitting may
// change.
std::string written(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decodeUtf8At(text, pos);
    if (!isTrimmedSpace(c) && !u_isUWhiteSpace(static_cast<UChar32>(c))) appendUtf8(out, c);
  }
  return out;
}

// The part without its label " (i/n)", which every part of a numbered split carries (a single
// part too, unlike the labels TextSplitter::withoutNumber removes).
std::string withoutLabel(const std::string& part, std::size_t index, std::size_t total) {
  const std::string label = " (" + std::to_string(index + 1) + "/" + std::to_string(total) + ")";
  FUZZ_CHECK(part.size() >= label.size() &&
             part.compare(part.size() - label.size(), label.size(), label) == 0);
  return part.substr(0, part.size() - label.size());
}

bool fitsOrOneCluster(std::string_view part, std::string_view body, const TextRules& rules) {
  return TextCounter::fits(part, rules) || TextCounter::graphemes(body) == 1;
}

// Shown before a failed content check, so that a finding says what went missing.
void checkSameWriting(std::string_view text, std::string_view joined,
                      const std::vector<std::string>& parts) {
  if (written(joined) == written(text)) return;
  const auto quoted = [](std::string_view value) {
    return Json(std::string(value)).dump(-1, ' ', true, Json::error_handler_t::replace);
  };
  std::fprintf(stderr, "text: %s\n", quoted(text).c_str());
  for (const std::string& part : parts) std::fprintf(stderr, "part: %s\n", quoted(part).c_str());
  FUZZ_CHECK(written(joined) == written(text));
}

void checkSplit(std::string_view text, const TextRules& rules, bool numbered) {
  const std::vector<std::string> parts = TextSplitter::split(text, rules, numbered);
  FUZZ_CHECK(!parts.empty() || written(text).empty());  // only white space may vanish
  if (!rules.maxLength || TextCounter::fits(text, rules)) {
    FUZZ_CHECK(parts.size() == 1 && parts[0] == text);
    return;
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string body = numbered ? withoutLabel(parts[i], i, parts.size()) : parts[i];
    FUZZ_CHECK(fitsOrOneCluster(parts[i], body, rules));
    joined += body;
  }
  checkSameWriting(text, joined, parts);
}

void checkPieces(std::string_view text, const TextRules& rules, bool numbered, int room) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\x1E', start);
    pieces.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const SplitParts split = TextSplitter::splitPartsWithStarts(pieces, rules, numbered, room);
  FUZZ_CHECK(split.starts.size() == pieces.size());
  // Room is kept free only in parts without labels.
  const TextRules partRules =
      numbered || !rules.maxLength ? rules : rules.copyWith({.maxLength = *rules.maxLength - room});
  const std::size_t total = split.parts.size();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t first = split.starts[i];
    const std::size_t last = i + 1 < pieces.size() ? split.starts[i + 1] : total;
    FUZZ_CHECK(first <= last && last <= total);
    // A single piece is split like a whole text: labelled even when it is one part.
    const bool labelled =
        numbered && (pieces.size() == 1 ? !TextCounter::fits(pieces[0], rules) : total > 1);
    std::string joined;
    for (std::size_t k = first; k < last; ++k) {
      const std::string body = labelled ? withoutLabel(split.parts[k], k, total) : split.parts[k];
      FUZZ_CHECK(fitsOrOneCluster(split.parts[k], body, partRules));
      joined += body;
    }
    checkSameWriting(pieces[i], joined,
                     {split.parts.begin() + static_cast<std::ptrdiff_t>(first),
                      split.parts.begin() + static_cast<std::ptrdiff_t>(last)});
  }
}

void checkTruncate(std::string_view text, const TextRules& rules, int reserve) {
  const std::string cut = TextSplitter::truncate(text, rules, reserve);
  if (!rules.maxLength) {
    FUZZ_CHECK(cut == text);
    return;
  }
  const TextRules limit = rules.copyWith({.maxLength = *rules.maxLength - reserve});
  if (TextCounter::fits(text, limit)) {
    FUZZ_CHECK(cut == text);
    return;
  }
  FUZZ_CHECK(cut.size() >= kEllipsis.size() &&
             cut.compare(cut.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0);
  const std::string_view kept = std::string_view(cut).substr(0, cut.size() - kEllipsis.size());
  FUZZ_CHECK(text.substr(0, kept.size()) == kept);
  FUZZ_CHECK(TextCounter::fits(cut, limit) || cut == kEllipsis);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  TextRules rules;
  rules.counting = static_cast<CountingRule>(data[0] % 6);
  const bool numbered = (data[0] & 0x80) != 0;
  if ((data[0] & 0x40) == 0) rules.maxLength = data[1];
  rules.urlWeight = data[2] % 32;
  rules.countFullMentions = (data[2] & 0x80) != 0;
  const int reserve = data[3] % 16;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  if (!tolvara::isValidUtf8(text)) {
    // Damaged text must not break anything; the invariants speak of valid text only.
    (void)TextSplitter::split(text, rules, numbered);
    (void)TextSplitter::truncate(text, rules, reserve);
    return 0;
  }
  checkSplit(text, rules, numbered);
  checkPieces(text, rules, numbered, reserve);
  checkTruncate(text, rules, reserve);
  return 0;
}
