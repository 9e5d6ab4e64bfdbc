#include "text/text_counter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "characters/grapheme_clusters.h"
#include "text/count_joins.h"
#include "text/emoji_clusters.h"
#include "text/icu_pattern.h"
#include "text/unicode_normalization.h"
#include "text/url_detector.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

constexpr std::uint64_t kScale = 100;
constexpr std::uint64_t kDefaultWeight = 200;

bool isLightCodePoint(char32_t c) {
  return c <= 0x10FF || (c >= 0x2000 && c <= 0x200D) || (c >= 0x2010 && c <= 0x201F) ||
         (c >= 0x2032 && c <= 0x2037);
}

size_t codePoints16(std::u16string_view text) {
  size_t count = 0;
  for (char16_t unit : text) {
    if (unit < 0xDC00 || unit > 0xDFFF) ++count;
  }
  return count;
}

std::uint64_t codePointWeights(std::u16string_view text) {
  std::uint64_t weight = 0;
  for (size_t j = 0; j < text.size();) {
    weight += isLightCodePoint(decodeUtf16At(text, j)) ? kScale : kDefaultWeight;
  }
  return weight;
}

// Every emoji sequence holds a joiner, a variation selector, a keycap, a regional indicator, a
// skin tone or a tag (the last three behind the high surrogates D83C and DB40).
bool mayHoldSequence(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t u) {
    return u == 0x200D || u == 0xFE0F || u == 0x20E3 || u == 0xD83C || u == 0xDB40;
  });
}

std::uint64_t stretchWeight(std::u16string_view stretch) {
  if (!mayHoldSequence(stretch)) return codePointWeights(stretch);
  std::uint64_t weight = 0;
  const std::vector<size_t> bounds = graphemeBoundaries(stretch);
  for (size_t i = 1; i < bounds.size(); ++i) {
    const std::u16string_view cluster = stretch.substr(bounds[i - 1], bounds[i] - bounds[i - 1]);
    if (cluster.size() > 1 && EmojiClusters::isSequence(cluster)) {
      weight += kDefaultWeight;
      continue;
    }
    weight += codePointWeights(cluster);
  }
  return weight;
}

// "@user@server.tld": the server part does not count on Mastodon-compatible servers.
const IcuPattern& remoteMentions() {
  static const IcuPattern pattern(
      "(?<![A-Za-z0-9_/])@([A-Za-z0-9_.\\-]+)@[A-Za-z0-9.\\-]*\\.[A-Za-z]{2,}");
  return pattern;
}

size_t mentionAwareCodePoints(std::u16string_view stretch, bool countFullMentions) {
  size_t count = codePoints16(stretch);
  if (countFullMentions || stretch.find(u'@') == std::u16string_view::npos) return count;
  remoteMentions().forEachMatchGroup(
      stretch, 1, [&](size_t start, size_t end, size_t userStart, size_t userEnd) {
        // The mention counts as "@" and its user part.
        count -= codePoints16(stretch.substr(start, end - start));
        count += 1 + codePoints16(stretch.substr(userStart, userEnd - userStart));
      });
  return count;
}

// Whether a cluster always ends between `before` and `after`, and no composition joins them.
bool joinIsClusterBoundary(char32_t before, char32_t after) {
  const auto breakClass = [](char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
  };
  const int left = breakClass(before);
  const int right = breakClass(after);
  if (left == U_GCB_PREPEND || left == U_GCB_CR) return false;
  if (right == U_GCB_EXTEND || right == U_GCB_ZWJ || right == U_GCB_SPACING_MARK) return false;
  return nfcBoundaryBefore(after);
}

// What of the rules counting reads.
struct RuleKey {
  CountingRule counting;
  int urlWeight;
  bool fullMentions;
  bool operator==(const RuleKey&) const = default;
};

// The composer counts the same texts many times in a row: the resolver's fit, the splitter's
// paragraphs and sentences (twice for a numbered thread) and the network's check, for every
// selected account. Counts are kept per thread, keyed by the text itself and by everything of
// the rules that counting reads, and forgotten all at once when they hold too much text.
class RecentCounts {
 public:
  static constexpr size_t kMinimumLength = 16;

  std::optional<size_t> find(std::string_view text, const RuleKey& rule) const {
    const Counts* counts = countsFor(rule);
    if (!counts) return std::nullopt;
    const auto found = counts->find(text);
    if (found == counts->end()) return std::nullopt;
    return found->second;
  }

  void add(std::string_view text, const RuleKey& rule, size_t count) {
    if (bytes_ + text.size() > kMaximumBytes) {
      rules_.clear();
      bytes_ = 0;
    }
    Counts* counts = countsFor(rule);
    if (!counts) counts = &rules_.emplace_back(rule, Counts{}).second;
    if (counts->emplace(std::string(text), count).second) bytes_ += text.size() + kEntryCost;
  }

 private:
  static constexpr size_t kMaximumBytes = 4 << 20;
  static constexpr size_t kEntryCost = 64;

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Counts = std::unordered_map<std::string, size_t, TextHash, std::equal_to<>>;

  const Counts* countsFor(const RuleKey& rule) const {
    for (const auto& [key, counts] : rules_) {
      if (key == rule) return &counts;
    }
    return nullptr;
  }
  Counts* countsFor(const RuleKey& rule) {
    return const_cast<Counts*>(std::as_const(*this).countsFor(rule));
  }

  std::vector<std::pair<RuleKey, Counts>> rules_;
  size_t bytes_ = 0;
};

size_t countUncached(std::string_view text, const TextRules& rules, int urlWeight) {
  switch (rules.counting) {
    case CountingRule::graphemes:
      return TextCounter::graphemes(text);
    case CountingRule::utf16:
      return TextCounter::utf16(text);
    case CountingRule::utf8Bytes:
      return TextCounter::utf8Bytes(text);
    case CountingRule::weightedX:
      return TextCounter::weightedX(text, urlWeight);
    case CountingRule::codePointsWithUrlWeight:
      return TextCounter::codePointsWithUrlWeight(text, rules.countFullMentions, urlWeight);
    case CountingRule::codePoints:
      return TextCounter::codePoints(text);
  }
  return TextCounter::codePoints(text);
}

// Texts from this length on are counted line by line.
constexpr size_t kLinesApartLength = 256;

}  // namespace

size_t TextCounter::count(std::string_view text, const TextRules& rules) {
  const int urlWeight = rules.urlWeight.value_or(kDefaultUrlWeight);
  if (rules.counting == CountingRule::utf8Bytes) return text.size();
  if (text.size() < RecentCounts::kMinimumLength) return countUncached(text, rules, urlWeight);
  thread_local RecentCounts recent;
  const RuleKey rule{rules.counting, urlWeight, rules.countFullMentions};
  if (auto known = recent.find(text, rule)) return *known;
  size_t counted = 0;
  if (text.size() < kLinesApartLength) {
    counted = countUncached(text, rules, urlWeight);
  } else {
    // A long text is the sum of its lines wherever a line break parts them cleanly, each line
    // kept on its own: after an edit only the lines it touched are counted again.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      while (end != std::string_view::npos && end + 1 < text.size() &&
             !countsApart(text.substr(start, end + 1 - start), text.substr(end + 1)))
        end = text.find('\n', end + 1);
      end = end == std::string_view::npos ? text.size() : end + 1;
      const std::string_view line = text.substr(start, end - start);
      if (line.size() == text.size()) {
        counted = countUncached(text, rules, urlWeight);
        break;
      }
      counted += count(line, rules);
      start = end;
    }
  }
  recent.add(text, rule, counted);
  return counted;
}

bool countsApart(std::string_view left, std::string_view right) {
  if (left.empty() || right.empty()) return true;
  size_t at = left.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(left[at]) & 0xC0) == 0x80) --at;
  const char32_t before = decodeUtf8At(left, at);
  size_t pos = 0;
  const char32_t after = decodeUtf8At(right, pos);
  const auto plainSpace = [](char32_t c) { return c == U' ' || c == U'\n'; };
  if (!plainSpace(before) && !plainSpace(after)) return false;
  return joinIsClusterBoundary(before, after);
}

bool TextCounter::fits(std::string_view text, const TextRules& rules) {
  if (!rules.maxLength) return true;
  if (*rules.maxLength < 0) return false;
  return count(text, rules) <= static_cast<size_t>(*rules.maxLength);
}

size_t TextCounter::graphemes(std::string_view text) {
  return graphemeCount(text);
}

size_t TextCounter::utf16(std::string_view text) {
  return utf16Length(text);
}

size_t TextCounter::utf8Bytes(std::string_view text) {
  return text.size();
}

size_t TextCounter::codePoints(std::string_view text) {
  return codePointCount(text);
}

size_t TextCounter::weightedX(std::string_view text, int urlWeight) {
  const std::u16string normalized = normalizeNfc(toUtf16(text));
  const std::u16string_view view(normalized);
  std::uint64_t total = 0;
  size_t previousEnd = 0;
  for (const UrlSpan& link : UrlDetector::findSpans(view)) {
    total += stretchWeight(view.substr(previousEnd, link.start - previousEnd));
    total += kScale * static_cast<std::uint64_t>(std::max(urlWeight, 0));
    previousEnd = link.end;
  }
  total += stretchWeight(view.substr(previousEnd));
  return static_cast<size_t>((total + kScale - 1) / kScale);
}

size_t TextCounter::codePointsWithUrlWeight(std::string_view text, bool countFullMentions,
                                            int urlWeight) {
  const std::u16string utf16Text = toUtf16(text);
  const std::u16string_view view(utf16Text);
  size_t total = 0;
  size_t previousEnd = 0;
  for (const UrlSpan& link : UrlDetector::findSpans(view)) {
    total += mentionAwareCodePoints(view.substr(previousEnd, link.start - previousEnd),
                                    countFullMentions);
    total += static_cast<size_t>(std::max(urlWeight, 0));
    previousEnd = link.end;
  }
  return total + mentionAwareCodePoints(view.substr(previousEnd), countFullMentions);
}

}  // namespace tolvara
