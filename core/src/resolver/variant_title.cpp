#include "resolver/variant_title.h"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "characters/grapheme_clusters.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

std::string cutToUtf16Units(std::string_view text, std::ptrdiff_t limit) {
  if (limit <= 0) return {};
  const std::u16string units = toUtf16(text);
  if (static_cast<std::ptrdiff_t>(units.size()) <= limit) return std::string(text);
  size_t end = 0;
  for (const size_t boundary : graphemeBoundaries(units)) {
    if (static_cast<std::ptrdiff_t>(boundary) > limit) break;
    end = boundary;
  }
  return toUtf8(std::u16string_view(units).substr(0, end));
}

namespace {

// Making a sentence iterator loads its rules, which costs more than finding the sentence: each
// thread keeps one.
icu::BreakIterator* threadSentenceIterator() {
  thread_local const std::unique_ptr<icu::BreakIterator> sentences = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    return U_FAILURE(status) ? nullptr : std::move(made);
  }();
  return sentences.get();
}

std::string firstSentenceOf(std::string_view line) {
  const std::u16string units = toUtf16(line);
  icu::BreakIterator* sentences = threadSentenceIterator();
  if (!sentences) return trimSpace(line);
  const icu::UnicodeString alias(false, units.data(), static_cast<int32_t>(units.size()));
  sentences->setText(alias);
  sentences->first();
  const int32_t end = sentences->next();
  if (end == icu::BreakIterator::DONE || end >= static_cast<int32_t>(units.size())) {
    return trimSpace(line);
  }
  return trimSpace(toUtf8(std::u16string_view(units).substr(0, static_cast<size_t>(end))));
}

}  // namespace

std::string firstSentence(std::string_view line) {
  // A title is taken from the first line at every preview of a post, and typing further down
  // leaves that line as it was: the last answer of each thread is kept.
  thread_local std::optional<std::pair<std::string, std::string>> last;  // line, sentence
  if (last && last->first == line) return last->second;
  last.emplace(std::string(line), firstSentenceOf(line));
  return last->second;
}

std::string cutTitleAtWord(std::string_view text, std::ptrdiff_t limit) {
  if (static_cast<std::ptrdiff_t>(utf16Length(text)) <= limit) return std::string(text);
  std::string cut = cutToUtf16Units(text, limit - 1);
  const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  const bool endsInWord = cut.size() < text.size() && !cut.empty() && !isSpace(text[cut.size()]) &&
                          !isSpace(cut.back());
  if (endsInWord) {
    const size_t space = cut.find_last_of(" \t");
    if (space != std::string::npos && !isBlank(std::string_view(cut).substr(0, space))) {
      cut.resize(space);
    }
  }
  return trimSpaceEnd(cut) + "…";
}

std::string numberedTitle(std::string_view title, size_t index, size_t total,
                          const TextRules& rules) {
  const std::string label = fmt::format(" ({}/{})", index + 1, total);
  const auto labelLength = static_cast<std::ptrdiff_t>(label.size());  // ASCII only
  const auto titleLength = static_cast<std::ptrdiff_t>(utf16Length(title));
  if (!rules.maxTitleLength || titleLength + labelLength <= *rules.maxTitleLength) {
    return std::string(title) + label;
  }
  const std::ptrdiff_t room = std::max<std::ptrdiff_t>(0, *rules.maxTitleLength - labelLength - 1);
  return trimSpaceEnd(cutToUtf16Units(title, room)) + "…" + label;
}

}  // namespace tolvara
