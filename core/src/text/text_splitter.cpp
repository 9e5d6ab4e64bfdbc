#include "text/text_splitter.h"

#include "characters/grapheme_clusters.h"
#include "text/icu_pattern.h"
#include "text/text_counter.h"
#include "text/url_detector.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::string label(size_t index, size_t total) {
  return " (" + std::to_string(index) + "/" + std::to_string(total) + ")";
}

bool fitsWithin(std::string_view text, const TextRules& rules, long limit) {
  // These counts never exceed the number of UTF-8 bytes.
  const bool boundedByBytes = rules.counting != CountingRule::weightedX &&
                              rules.counting != CountingRule::codePointsWithUrlWeight;
  if (boundedByBytes && limit >= 0 && text.size() <= static_cast<size_t>(limit)) return true;
  return static_cast<long>(TextCounter::count(text, rules)) <= limit;
}

std::vector<std::string> paragraphsOf(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      size_t run = pos;
      while (run < text.size() && text[run] == '\n') ++run;
      if (run - pos >= 2) {
        out.emplace_back(text.substr(start, pos - start));
        start = run;
      }
      pos = run;
    } else {
      ++pos;
    }
  }
  out.emplace_back(text.substr(start));
  return out;
}

// A sentence ends in a run of ".", "!", "?" or "…" and any closing quotes or parentheses.
// Marks that open a paragraph belong to the sentence after them, so no text is lost.
// Marks after the closing characters ("Stop!".) stay with their sentence: a sentence that
// ended at the closers would leave them matched by nothing, and lost.
// A mark followed directly by another character ("example.com", "3.5", "?q=1") ends nothing:
// cutting there would put a space inside a link or a number.
const IcuPattern& sentencePattern() {
  static const IcuPattern pattern(
      "[.!?\\u2026]*(?:[^.!?\\u2026]|[.!?\\u2026]+(?=[^\\s.!?\\u2026\"\\u201D\\u2019)]))+"
      "(?:(?:[.!?\\u2026]+[\"\\u201D\\u2019)]*)+|$)");
  return pattern;
}

std::vector<std::string> sentencesOf(const std::string& paragraph) {
  const std::u16string text = toUtf16(paragraph);
  std::vector<std::string> out;
  sentencePattern().forEachMatch(text, [&](size_t start, size_t end) {
    std::string sentence = trimSpace(toUtf8(std::u16string_view(text).substr(start, end - start)));
    if (!sentence.empty()) out.push_back(std::move(sentence));
  });
  if (out.empty()) out.push_back(paragraph);
  return out;
}

std::vector<std::string> wordsOf(std::string_view sentence) {
  std::vector<std::string> words;
  std::string current;
  size_t pos = 0;
  while (pos < sentence.size()) {
    const size_t start = pos;
    const char32_t c = decodeUtf8At(sentence, pos);
    if (isTrimmedSpace(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(sentence.substr(start, pos - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

class LimitSplitter {
 public:
  LimitSplitter(const TextRules& rules, long limit) : rules_(rules), limit_(limit) {}

  std::vector<std::string> run(std::string_view text) {
    for (const std::string& paragraph : paragraphsOf(text)) addParagraph(paragraph);
    flush();
    return std::move(result_);
  }

 private:
  bool fits(std::string_view text) const { return fitsWithin(text, rules_, limit_); }

  std::string joined(std::string_view separator, std::string_view piece) const {
    if (current_.empty()) return std::string(piece);
    std::string candidate = current_;
    candidate += separator;
    candidate += piece;
    return candidate;
  }

  void flush() {
    std::string part = trimSpace(current_);
    if (!part.empty()) result_.push_back(std::move(part));
    current_.clear();
  }

  // Tries the piece on the current part, then alone; false when it does not fit alone.
  bool place(std::string_view separator, const std::string& piece) {
    std::string candidate = joined(separator, piece);
    if (fits(candidate)) {
      current_ = std::move(candidate);
      return true;
    }
    flush();
    if (fits(piece)) {
      current_ = piece;
      return true;
    }
    return false;
  }

  void addParagraph(const std::string& paragraph) {
    if (place("\n\n", paragraph)) return;
    for (const std::string& sentence : sentencesOf(paragraph)) addSentence(sentence);
  }

  void addSentence(const std::string& sentence) {
    if (place(" ", sentence)) return;
    for (const std::string& word : wordsOf(sentence)) addWord(word);
  }

  void addWord(const std::string& word) {
    if (place(" ", word)) return;
    // A word longer than a part: cut between grapheme clusters.
    for (const std::string& cluster : graphemeClusters(std::string_view(word))) {
      if (!current_.empty() && !fits(current_ + cluster)) {
        result_.push_back(std::move(current_));
        current_.clear();
      }
      current_ += cluster;
    }
  }

  const TextRules& rules_;
  long limit_;
  std::vector<std::string> result_;
  std::string current_;
};

// Splits to `limit` in the rules' unit, without labels (the step behind every split).
std::vector<std::string> splitToLimit(std::string_view text, const TextRules& rules, long limit) {
  return LimitSplitter(rules, limit).run(text);
}

// Lays pieces out, each starting a new part, each split to `limit` when it does not fit.
SplitParts layOut(const std::vector<std::string>& pieces, const TextRules& rules, long limit,
                  bool limited) {
  SplitParts out;
  for (const std::string& piece : pieces) {
    out.starts.push_back(out.parts.size());
    if (!limited || fitsWithin(piece, rules, limit)) {
      out.parts.push_back(piece);
      continue;
    }
    for (std::string& part : splitToLimit(piece, rules, limit)) {
      out.parts.push_back(std::move(part));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> TextSplitter::split(std::string_view text, const TextRules& rules,
                                             bool numbered) {
  if (!rules.maxLength || TextCounter::fits(text, rules)) return {std::string(text)};
  const long max = *rules.maxLength;
  if (!numbered) return splitToLimit(text, rules, max);
  std::vector<std::string> parts = splitToLimit(text, rules, max - 8);
  const size_t widest = suffixLength(parts.size());
  if (widest >= 8) parts = splitToLimit(text, rules, max - static_cast<long>(widest));
  for (size_t i = 0; i < parts.size(); ++i) parts[i] += label(i + 1, parts.size());
  return parts;
}

SplitParts TextSplitter::splitPartsWithStarts(const std::vector<std::string>& pieces,
                                              const TextRules& rules, bool numbered, int room) {
  const bool limited = rules.maxLength.has_value();
  const long max = rules.maxLength.value_or(0);
  if (!numbered && room > 0 && limited) return layOut(pieces, rules, max - room, true);
  if (pieces.size() == 1) return {split(pieces[0], rules, numbered), {0}};
  if (!numbered) return layOut(pieces, rules, max, limited);
  size_t reserve = suffixLength(pieces.size());
  SplitParts laid = layOut(pieces, rules, max - static_cast<long>(reserve), limited);
  while (suffixLength(laid.parts.size()) > reserve) {
    reserve = suffixLength(laid.parts.size());
    laid = layOut(pieces, rules, max - static_cast<long>(reserve), limited);
  }
  laid.parts = number(laid.parts);
  return laid;
}

std::vector<std::string> TextSplitter::number(const std::vector<std::string>& parts) {
  if (parts.size() < 2) return parts;
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) out.push_back(parts[i] + label(i + 1, parts.size()));
  return out;
}

std::string TextSplitter::withoutNumber(std::string_view text, size_t index, size_t total) {
  if (total > 1) {
    const std::string suffix = label(index + 1, total);
    if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
      return std::string(text.substr(0, text.size() - suffix.size()));
    }
  }
  return std::string(text);
}

size_t TextSplitter::suffixLength(size_t total) {
  return label(total, total).size();
}

std::string TextSplitter::truncate(std::string_view text, const TextRules& rules, int reserve) {
  if (!rules.maxLength) return std::string(text);
  const long limit = static_cast<long>(*rules.maxLength) - reserve;
  if (fitsWithin(text, rules, limit)) return std::string(text);

  const std::u16string text16 = toUtf16(text);
  const std::vector<size_t> bounds = graphemeBoundaries(text16);
  const size_t clusters = bounds.size() - 1;
  const auto prefix = [&](size_t k) {
    return toUtf8(std::u16string_view(text16).substr(0, bounds[k]));
  };
  size_t low = 0;
  size_t high = clusters;
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (fitsWithin(prefix(mid) + std::string(kEllipsis), rules, limit)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  size_t cut = bounds[low];
  // A link cut in half would still be linked, to a wrong address: cut before it instead.
  for (const UrlMatch& link : UrlDetector::find(std::u16string_view(text16))) {
    if (link.start < cut && cut < link.end) cut = link.start;
  }
  // Back up to a space only if more than 60 % of the part stays; else cut mid-word.
  for (size_t i = cut; i-- > 0;) {
    if (isTrimmedSpace(text16[i])) {
      if (static_cast<double>(i) > 0.6 * static_cast<double>(cut)) cut = i;
      break;
    }
  }
  std::string out = trimSpaceEnd(toUtf8(std::u16string_view(text16).substr(0, cut)));
  out += kEllipsis;
  return out;
}

}  // namespace tolvara
