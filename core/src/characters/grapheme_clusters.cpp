#include "characters/grapheme_clusters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "util/utf8.h"

namespace tolvara {
namespace {

// Creating a break iterator loads rules, so each thread keeps one and reuses it.
icu::BreakIterator& characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator");
    return it;
  }();
  return *iterator;
}

// ICU boundaries inside [from, to) of `text`, both ends being boundaries already.
template <typename Visit>
void icuBoundaries(std::u16string_view text, size_t from, size_t to, Visit visit) {
  // Read-only alias: no copy of the text is made.
  const icu::UnicodeString alias(false, text.data() + from, static_cast<int32_t>(to - from));
  icu::BreakIterator& it = characterIterator();
  it.setText(alias);
  it.first();
  for (int32_t pos = it.next(); pos != icu::BreakIterator::DONE; pos = it.next()) {
    visit(from + static_cast<size_t>(pos));
  }
  // Leave no alias of the caller's text behind in the thread's iterator.
  static const icu::UnicodeString empty;
  it.setText(empty);
}

// Between two ASCII characters there is always a boundary, except inside "\r\n"; only the
// stretches around other characters need the full segmentation rules.
template <typename Visit>
void forEachBoundary(std::u16string_view text, Visit visit) {
  visit(size_t{0});
  const size_t n = text.size();
  const auto asciiBoundary = [&](size_t j) {
    return text[j - 1] < 0x80 && text[j] < 0x80 && !(text[j - 1] == u'\r' && text[j] == u'\n');
  };
  size_t i = 0;
  while (i < n) {
    if (text[i] < 0x80 && (i + 1 == n || text[i + 1] < 0x80)) {
      i += (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
      visit(i);
      continue;
    }
    size_t j = i + 1;
    while (j < n && !asciiBoundary(j)) ++j;
    icuBoundaries(text, i, j, visit);
    i = j;
  }
}

}  // namespace

std::vector<size_t> graphemeBoundaries(std::u16string_view text) {
  std::vector<size_t> out;
  forEachBoundary(text, [&](size_t pos) { out.push_back(pos); });
  return out;
}

std::vector<std::u16string> graphemeClusters(std::u16string_view text) {
  std::vector<std::u16string> out;
  size_t last = 0;
  forEachBoundary(text, [&](size_t pos) {
    if (pos > last) out.emplace_back(text.substr(last, pos - last));
    last = pos;
  });
  return out;
}

std::vector<std::string> graphemeClusters(std::string_view utf8) {
  std::vector<std::string> out;
  for (const auto& cluster : graphemeClusters(std::u16string_view(toUtf16(utf8)))) {
    out.push_back(toUtf8(cluster));
  }
  return out;
}

size_t graphemeCount(std::u16string_view text) {
  size_t count = 0;
  forEachBoundary(text, [&](size_t pos) {
    if (pos > 0) ++count;
  });
  return count;
}

size_t graphemeCount(std::string_view utf8) {
  return graphemeCount(std::u16string_view(toUtf16(utf8)));
}

}  // namespace tolvara
