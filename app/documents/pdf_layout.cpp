#include "documents/pdf_layout.h"

#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "characters/unicode_case.h"
#include "documents/document_budget.h"
#include "documents/text_normalization.h"
#include "text/icu_pattern.h"
#include "util/cancellation_signal.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// Characters read from one page; the rest is dropped. A dense page holds a few thousand, and
// the block search compares every line with every block of its page.
constexpr std::size_t maxCharactersPerPage = 20000;

const IcuPattern& pageNumberPattern() {
  static const IcuPattern pattern(
      "^[\\s\\-–—]*(page\\s*)?(\\d+|(?=[ivxlc]+$|[ivxlc]+\\s)x{0,3}(ix|iv|v?i{0,3}))"
      "(\\s*(of|/)\\s*\\d+)?[\\s\\-–—]*$",
      UREGEX_CASE_INSENSITIVE);
  return pattern;
}

constexpr std::string_view figureWords =
    "(figure|fig\\.?|image|photo|picture|chart|diagram|illustration|plate|exhibit|graph)";

const IcuPattern& captionPattern() {
  static const IcuPattern pattern(
      std::string("^") + std::string(figureWords) + "\\s*(\\d+[a-z]?|[ivx]+)\\b[\\s.:\\-–—]*",
      UREGEX_CASE_INSENSITIVE);
  return pattern;
}

const IcuPattern& numbersOnlyPattern() {
  static const IcuPattern pattern("^[\\d\\s.,]+$");
  return pattern;
}

}  // namespace

// Named rather than file-local: the builder's state holds the layout, and a class of the header
// may not hold a member of a file-local type. Nothing outside this file uses them.
namespace pdf_layout_parts {

struct Box {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  double centreX() const { return (left + right) / 2; }
  double centreY() const { return (top + bottom) / 2; }
  void include(const Box& other) {
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
  }
};

}  // namespace pdf_layout_parts

namespace {

using pdf_layout_parts::Box;

double horizontalOverlap(const Box& a, const Box& b) {
  return std::min(a.right, b.right) - std::max(a.left, b.left);
}

// Half-point keys of sizes and gaps; out-of-range values share the extreme keys.
long long halfPointKey(double value) {
  const double scaled = std::round(value * 2);
  if (!(scaled > -1e15)) return static_cast<long long>(-1e15);
  if (!(scaled < 1e15)) return static_cast<long long>(1e15);
  return static_cast<long long>(scaled);
}

int toInt(double value, int fallback) {
  if (!std::isfinite(value) || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return fallback;
  }
  return static_cast<int>(value);
}

char32_t toCodePoint(double value) {
  const int code = toInt(value, 0xFFFD);
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  return static_cast<char32_t>(code);
}

std::size_t wordCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) ++count;
    start = end + 1;
  }
  return count;
}

std::string_view trimEnd(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t pos = end;
    const char32_t c = decodeUtf8Before(text, pos);
    if (!u_isUWhiteSpace(static_cast<UChar32>(c))) break;
    end = pos;
  }
  return text.substr(0, end);
}

bool endsWithOneOf(std::string_view text, std::u32string_view endings) {
  if (text.empty()) return false;
  std::size_t pos = text.size();
  const char32_t last = decodeUtf8Before(text, pos);
  return endings.find(last) != std::u32string_view::npos;
}

bool startsLowerCase(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  return u_charType(static_cast<UChar32>(decodeUtf8At(text, pos))) == U_LOWERCASE_LETTER;
}

// How a line opens a list item: with a bullet glyph, which no running text starts with, or
// with a number or letter and "." or ")" ("3.", "b)") or a dash, which a wrapped line of
// running text can also start with. The marker stands apart: a space follows it.
enum class ListMarkerKind { none, bullet, ordered };

struct LineMarker {
  ListMarkerKind kind = ListMarkerKind::none;
  bool first = false;  // "1." or "a.": the item that opens a list
};

LineMarker listMarkerOf(std::string_view text) {
  std::size_t pos = 0;
  if (text.empty()) return {};
  const char32_t c = decodeUtf8At(text, pos);
  const auto spaceAfter = [&](std::size_t at) {
    if (at >= text.size()) return false;
    std::size_t next = at;
    return u_isUWhiteSpace(static_cast<UChar32>(decodeUtf8At(text, next))) != 0;
  };
  constexpr std::u32string_view bullets =
      U"\u2022\u25E6\u25AA\u25AB\u25A0\u25A1\u25CF\u25CB"
      U"\u2023\u2043\u2219\u00B7\u27A2\u2713\u2714\uF0B7";
  if (bullets.find(c) != std::u32string_view::npos) {
    return spaceAfter(pos) ? LineMarker{ListMarkerKind::bullet} : LineMarker{};
  }
  if (c == U'-' || c == U'\u2013' || c == U'*') {
    return spaceAfter(pos) ? LineMarker{ListMarkerKind::ordered} : LineMarker{};
  }
  std::size_t end = 0;
  while (end < text.size() && end < 4 && text[end] >= '0' && text[end] <= '9') ++end;
  bool first = end == 1 && text[0] == '1';
  if (end == 0 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    end = 1;
    first = text[0] == 'a' || text[0] == 'A';
  }
  if (end == 0 || end >= text.size() || (text[end] != '.' && text[end] != ')')) return {};
  if (!spaceAfter(end + 1)) return {};
  return LineMarker{ListMarkerKind::ordered, first};
}

}  // namespace

namespace pdf_layout_parts {

struct Char {
  char32_t code = 0;
  Box box;
  double size = 0;
  double weight = 0;
  int flags = 0;
  std::size_t index = 0;
};

struct Line {
  Box box;
  // Where the words after the line's first word begin: after a list marker, the item's text.
  double textLeft = 0;
  std::string text;
  double size = 0;
  bool bold = false;
  int page = 0;
};

struct Block {
  Box box;
  std::vector<Line> lines;
  int page = 0;
  double size = 0;
  bool heading = false;
  int level = 1;
  std::optional<std::string> cachedText;

  const std::string& text() {
    if (!cachedText) {
      std::vector<std::string> texts;
      texts.reserve(lines.size());
      for (const Line& line : lines) texts.push_back(line.text);
      cachedText = normalizeParagraph(joinWrappedLines(texts));
    }
    return *cachedText;
  }
};

struct Figure {
  Box box;
  const PdfFigure* figure = nullptr;
  int page = 0;
  std::optional<std::string> caption;
  std::optional<std::string> label;
};

}  // namespace pdf_layout_parts

namespace {

// Lines after each line searched for the one below it when the page's line spacing is measured.
constexpr std::size_t maxLinesLookedAhead = 64;
// Blocks a line may still join; past this, the oldest stop taking lines.
constexpr std::size_t maxOpenBlocks = 256;

using pdf_layout_parts::Block;
using pdf_layout_parts::Char;
using pdf_layout_parts::Figure;
using pdf_layout_parts::Line;

// A block or a figure of the document's reading order.
struct Item {
  Block* block = nullptr;
  Figure* figure = nullptr;
  const Box& box() const { return block ? block->box : figure->box; }
};

struct Gap {
  double width = 0;
  double middle = 0;
};

std::optional<Gap> widestGap(std::vector<std::pair<double, double>> extents) {
  if (extents.empty()) return std::nullopt;
  std::stable_sort(extents.begin(), extents.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<Gap> widest;
  double reach = extents.front().second;
  for (std::size_t i = 1; i < extents.size(); ++i) {
    const auto& [start, end] = extents[i];
    if (start > reach) {
      const double width = start - reach;
      if (!widest || width > widest->width) widest = Gap{width, (reach + start) / 2};
    }
    reach = std::max(reach, end);
  }
  return widest;
}

// Splits of the reading order in depth; a page cut deeper (a staircase of tiny blocks, each split
// taking one off) is ordered by position, as the splits would mostly do by then.
constexpr int maxReadingOrderDepth = 64;
// Items the last step orders one by one (its cost grows with their square); more are sorted by
// top, then left.
constexpr std::size_t maxInsertionItems = 500;

void sortByPosition(std::vector<Item>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.box().top != b.box().top) return a.box().top < b.box().top;
    return a.box().left < b.box().left;
  });
}

std::vector<Item> readingOrder(std::vector<Item> items, const CancellationSignal* cancel,
                               int depth = 0) {
  if (items.size() <= 1) return items;
  if (cancel) cancel->throwIfCancelled();
  if (depth > maxReadingOrderDepth) {
    sortByPosition(items);
    return items;
  }
  // Splits at a gap's middle. Boxes near the largest numbers overflow their centres, so a split
  // that leaves one side empty is not taken (it would never end).
  const auto split = [&](bool byColumns, double middle) -> std::optional<std::vector<Item>> {
    std::vector<Item> first;
    std::vector<Item> second;
    for (const Item& item : items) {
      const double centre = byColumns ? item.box().centreX() : item.box().centreY();
      (centre < middle ? first : second).push_back(item);
    }
    if (first.empty() || second.empty()) return std::nullopt;
    std::vector<Item> ordered = readingOrder(std::move(first), cancel, depth + 1);
    for (Item& item : readingOrder(std::move(second), cancel, depth + 1)) ordered.push_back(item);
    return ordered;
  };
  std::vector<std::pair<double, double>> extents;
  extents.reserve(items.size());
  for (const Item& item : items) extents.emplace_back(item.box().left, item.box().right);
  if (const auto gap = widestGap(extents); gap && gap->width >= 6) {
    if (auto ordered = split(true, gap->middle)) return std::move(*ordered);
  }
  extents.clear();
  for (const Item& item : items) extents.emplace_back(item.box().top, item.box().bottom);
  if (const auto gap = widestGap(extents)) {
    if (auto ordered = split(false, gap->middle)) return std::move(*ordered);
  }
  if (items.size() > maxInsertionItems) {
    sortByPosition(items);
    return items;
  }
  // Everything overlaps both ways. The rule below is not a strict ordering, so an insertion sort
  // applies it without relying on one.
  const auto before = [](const Item& a, const Item& b) {
    if (std::abs(a.box().top - b.box().top) > 2) return a.box().top < b.box().top;
    return a.box().left < b.box().left;
  };
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (cancel && (i & 63) == 0) cancel->throwIfCancelled();
    for (std::size_t j = i; j > 0 && before(items[j], items[j - 1]); --j) {
      std::swap(items[j], items[j - 1]);
    }
  }
  return items;
}

Line makeLine(const std::vector<Char>& chars, int page) {
  Line line;
  line.page = page;
  line.box = chars.front().box;
  line.textLeft = line.box.left;
  bool spaced = false;
  std::vector<double> sizes;
  std::size_t boldCount = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const Char& c = chars[k];
    if (k > 0) {
      const Char& prev = chars[k - 1];
      const double gap = c.box.left - prev.box.right;
      if (((c.flags & pdfCharSpaceBefore) && (c.index == prev.index + 1 || gap > 0.05 * c.size)) ||
          gap > 0.18 * std::max(c.size, prev.size)) {
        line.text += ' ';
        if (!spaced) line.textLeft = c.box.left;
        spaced = true;
      }
    }
    appendUtf8(line.text, c.code);
    line.box.include(c.box);
    sizes.push_back(c.size);
    if (c.weight >= 600) ++boldCount;
  }
  std::sort(sizes.begin(), sizes.end());
  line.size = sizes[sizes.size() / 2];
  line.bold = static_cast<double>(boldCount) > 0.8 * static_cast<double>(chars.size());
  return line;
}

bool finiteBox(double left, double top, double right, double bottom) {
  return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
}

std::vector<Line> pageLines(const PdfPageContent& page) {
  std::vector<Box> figureBoxes;
  for (const PdfFigure& figure : page.figures) {
    figureBoxes.push_back({figure.left - 1, figure.top - 1, figure.right + 1, figure.bottom + 1});
  }
  std::vector<Char> chars;
  const std::size_t count = std::min(page.characters.size() / pdfCharStride, maxCharactersPerPage);
  chars.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double* n = page.characters.data() + i * pdfCharStride;
    Char c{toCodePoint(n[pdfCharCode]),
           {n[pdfCharLeft], n[pdfCharTop], n[pdfCharRight], n[pdfCharBottom]},
           n[pdfCharSize],
           n[pdfCharWeight],
           toInt(n[pdfCharFlags], 0),
           i};
    if (!finiteBox(c.box.left, c.box.top, c.box.right, c.box.bottom) ||
        !(c.box.left < c.box.right && c.box.top < c.box.bottom)) {
      continue;
    }
    if (!std::isfinite(c.size)) c.size = 0;
    const double cx = c.box.centreX();
    const double cy = c.box.centreY();
    const bool inFigure = std::any_of(figureBoxes.begin(), figureBoxes.end(), [&](const Box& f) {
      return cx > f.left && cx < f.right && cy > f.top && cy < f.bottom;
    });
    if (!inFigure) chars.push_back(c);
  }
  if (chars.empty()) return {};
  std::stable_sort(chars.begin(), chars.end(),
                   [](const Char& a, const Char& b) { return a.box.centreY() < b.box.centreY(); });

  struct Row {
    double centre;
    double height;
    std::vector<Char> chars;
  };
  std::vector<Row> rows;
  for (const Char& c : chars) {
    const double centre = c.box.centreY();
    const double height = c.box.height();
    if (!rows.empty()) {
      Row& row = rows.back();
      if (std::abs(centre - row.centre) <= 0.4 * std::min(row.height, height)) {
        row.chars.push_back(c);
        row.centre += (centre - row.centre) / static_cast<double>(row.chars.size());
        row.height = std::max(row.height, height);
        continue;
      }
    }
    rows.push_back({centre, height, {c}});
  }

  std::vector<Line> lines;
  for (Row& row : rows) {
    std::stable_sort(row.chars.begin(), row.chars.end(),
                     [](const Char& a, const Char& b) { return a.box.left < b.box.left; });
    std::vector<Char> segment;
    for (const Char& c : row.chars) {
      if (!segment.empty()) {
        const Char& prev = segment.back();
        const double gap = c.box.left - prev.box.right;
        const double size = std::max(prev.size, c.size);
        const std::size_t apart =
            c.index > prev.index ? c.index - prev.index : prev.index - c.index;
        if (gap > 1.2 * size && (apart > 2 || gap >= 2.5 * size)) {
          lines.push_back(makeLine(segment, page.index));
          segment.clear();
        }
      }
      segment.push_back(c);
    }
    lines.push_back(makeLine(segment, page.index));
  }
  return lines;
}

}  // namespace

namespace pdf_layout_parts {

// What layout keeps of a page once its lines are made: the characters themselves are dropped.
struct PageFacts {
  int index = 0;
  double width = 612;
  double height = 792;
  double largestImageShare = 0;
  std::size_t characters = 0;
  std::size_t unmapped = 0;
  std::vector<PdfFigure> figures;
};

class PdfLayout {
 public:
  PdfLayout(const Logger& log, const CancellationSignal* cancel) : log_(log), cancel_(cancel) {}

  void addPage(const PdfPageContent& page) {
    check();
    PageFacts facts;
    facts.index = page.index;
    facts.width = page.width;
    facts.height = page.height;
    facts.largestImageShare = page.largestImageShare;
    facts.characters = page.characters.size() / pdfCharStride;
    for (std::size_t i = 0; i < facts.characters; ++i) {
      if (toInt(page.characters[i * pdfCharStride + pdfCharFlags], 0) & pdfCharNoUnicodeMap) {
        ++facts.unmapped;
      }
    }
    facts.figures = page.figures;
    lines_.push_back(pageLines(page));
    pages_.push_back(std::move(facts));
  }

  IngestedDocument run() {
    check();
    dropRunningLines();
    collectFigures();
    const double body = bodySize();
    std::vector<Item> items;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      check();
      std::vector<Block*> blocks = pageBlocks(std::move(lines_[p]));
      takeCaptions(blocks, figures_[p]);
      std::vector<Item> pageItems;
      for (Block* block : blocks) pageItems.push_back({block, nullptr});
      for (Figure* figure : figures_[p]) pageItems.push_back({nullptr, figure});
      for (const Item& item : readingOrder(std::move(pageItems), cancel_)) items.push_back(item);
    }
    check();
    markHeadings(items, body);
    items = mergeContinuations(items);
    scanWarnings();
    IngestedDocument document;
    document.blocks = anchor(items);
    document.warnings = std::move(warnings_);
    document.pageCount = static_cast<int>(pages_.size());
    return document;
  }

 private:
  void check() const {
    if (cancel_) cancel_->throwIfCancelled();
  }

  double pageHeight(int page) const { return pages_[static_cast<std::size_t>(page)].height; }

  void dropRunningLines() {
    if (pages_.empty()) return;
    const auto bandKey = [&](const Line& line) -> std::optional<std::string> {
      const double h = pageHeight(line.page);
      std::string key;
      if (line.box.bottom <= 0.1 * h) {
        key = "top|";
      } else if (line.box.top >= 0.9 * h) {
        key = "bottom|";
      } else {
        return std::nullopt;
      }
      const std::string lower = lowerCase(line.text);
      bool inDigits = false;
      for (std::size_t pos = 0; pos < lower.size();) {
        const char32_t c = decodeUtf8At(lower, pos);
        if (u_isdigit(static_cast<UChar32>(c))) {
          if (!inDigits) key += '#';
          inDigits = true;
          continue;
        }
        inDigits = false;
        if (!u_isUWhiteSpace(static_cast<UChar32>(c))) appendUtf8(key, c);
      }
      return key;
    };
    std::map<std::string, std::set<int>> pagesOfKey;
    for (const auto& lines : lines_) {
      check();
      for (const Line& line : lines) {
        if (auto key = bandKey(line)) pagesOfKey[*key].insert(line.page);
      }
    }
    const std::size_t threshold = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::ceil(0.4 * static_cast<double>(pages_.size()))), 2, 3);
    std::size_t removed = 0;
    for (auto& lines : lines_) {
      check();
      const auto end = std::remove_if(lines.begin(), lines.end(), [&](const Line& line) {
        const auto key = bandKey(line);
        if (!key) return false;
        const bool repeated = pages_.size() >= 2 && pagesOfKey[*key].size() >= threshold;
        return repeated || pageNumberPattern().containsMatch(toUtf16(line.text));
      });
      removed += static_cast<std::size_t>(lines.end() - end);
      lines.erase(end, lines.end());
    }
    if (removed > 0) {
      log_.debug("PDF: " + std::to_string(removed) +
                 " running header, footer or page number line(s) left out");
    }
  }

  void collectFigures() {
    std::map<std::uint32_t, std::set<int>> pagesOfFingerprint;
    for (const PageFacts& page : pages_) {
      for (const PdfFigure& figure : page.figures) {
        pagesOfFingerprint[figure.fingerprint].insert(page.index);
      }
    }
    const std::size_t threshold = std::max<std::size_t>(
        2, static_cast<std::size_t>(std::ceil(0.5 * static_cast<double>(pages_.size()))));
    std::size_t decorations = 0;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      const PageFacts& page = pages_[p];
      std::vector<Figure*> figures;
      for (const PdfFigure& figure : page.figures) {
        if (!finiteBox(figure.left, figure.top, figure.right, figure.bottom)) continue;
        const Box box{figure.left, figure.top, figure.right, figure.bottom};
        const double h = page.height;
        const bool repeated =
            pages_.size() >= 2 && pagesOfFingerprint[figure.fingerprint].size() >= threshold;
        const bool small = box.width() * box.height() < 0.1 * page.width * page.height;
        const bool inMargin = box.bottom <= 0.15 * h || box.top >= 0.85 * h;
        if (repeated && (small || inMargin)) {
          ++decorations;
          continue;
        }
        figureStore_.push_back({box, &figure, static_cast<int>(p), figure.alt, std::nullopt});
        figures.push_back(&figureStore_.back());
      }
      figures_.push_back(std::move(figures));
    }
    if (decorations > 0) {
      log_.debug("PDF: " + std::to_string(decorations) + " repeated decoration(s) left out");
    }
  }

  double bodySize() const {
    std::vector<std::pair<long long, std::size_t>> histogram;
    std::map<long long, std::size_t> position;
    for (const auto& lines : lines_) {
      check();
      for (const Line& line : lines) {
        const long long key = halfPointKey(line.size);
        auto [it, inserted] = position.try_emplace(key, histogram.size());
        if (inserted) histogram.emplace_back(key, 0);
        histogram[it->second].second += utf16Length(line.text);
      }
    }
    if (histogram.empty()) return 10;
    const auto* best = &histogram.front();
    for (const auto& entry : histogram) {
      if (entry.second > best->second) best = &entry;
    }
    return static_cast<double>(best->first) / 2;
  }

  double typicalLineGap(const std::vector<Line>& lines) const {
    std::vector<std::pair<long long, std::size_t>> histogram;
    std::map<long long, std::size_t> position;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if ((i & 255) == 0) check();
      const Line& line = lines[i];
      // The gap is a count over the page, so a row of thousands of lines is not searched whole.
      const std::size_t end = std::min(lines.size(), i + 1 + maxLinesLookedAhead);
      for (std::size_t j = i + 1; j < end; ++j) {
        const Line& other = lines[j];
        const double dist = other.box.top - line.box.bottom;
        if (dist > 2 * line.size) break;
        if (dist < -0.2 * line.size) continue;
        if (horizontalOverlap(line.box, other.box) <
            0.3 * std::min(line.box.width(), other.box.width())) {
          continue;
        }
        const long long key = halfPointKey(dist);
        auto [it, inserted] = position.try_emplace(key, histogram.size());
        if (inserted) histogram.emplace_back(key, 0);
        ++histogram[it->second].second;
        break;
      }
    }
    if (histogram.empty()) return 0;
    const auto* best = &histogram.front();
    for (const auto& entry : histogram) {
      if (entry.second > best->second) best = &entry;
    }
    return static_cast<double>(best->first) / 2;
  }

  static bool startsParagraph(Block& block, const Line& line) {
    const Line& last = block.lines.back();
    const double size = block.size;
    const bool severalLines = block.lines.size() >= 2;
    // Each marker opens an item of its own; an item's lines under its words, not under its
    // marker, are its own lines wrapped and not an indented paragraph.
    const LineMarker marker = listMarkerOf(line.text);
    const bool inList = listMarkerOf(block.lines.front().text).kind != ListMarkerKind::none;
    if (marker.kind == ListMarkerKind::bullet ||
        (marker.kind == ListMarkerKind::ordered && (inList || marker.first))) {
      return true;
    }
    // A line back at the marker's indent, or further out, and not under the item's words is the
    // text after the list, even with no gap above it.
    if (inList && marker.kind == ListMarkerKind::none) {
      const Line& opening = block.lines.front();
      if (line.box.left <= opening.box.left + 0.5 * size &&
          line.box.left < opening.textLeft - 0.5 * size) {
        return true;
      }
    }
    if (!inList && line.box.left - block.box.left > 0.9 * size &&
        last.box.right >= block.box.right - 2 * size && severalLines) {
      return true;
    }
    if (last.box.right < block.box.right - 0.25 * block.box.width() && severalLines &&
        endsWithOneOf(trimEnd(last.text), U".!?:\"\u201D\u2019)")) {
      return true;
    }
    return last.bold != line.bold;
  }

  std::vector<Block*> pageBlocks(std::vector<Line> lines) {
    std::size_t steps = 0;
    if (lines.empty()) return {};
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
      if (a.box.top != b.box.top) return a.box.top < b.box.top;
      return a.box.left < b.box.left;
    });
    const double gap = typicalLineGap(lines);
    std::vector<Block*> blocks;
    // A block whose last line ends further above than any line can reach is never a candidate
    // again (lines come by top), so the search leaves it.
    double largest = 0;
    for (const Line& line : lines) largest = std::max(largest, line.size);
    const double reach = std::max(0.45 * largest, gap + 0.35 * largest);
    std::vector<Block*> open;
    for (const Line& line : lines) {
      if ((++steps & 255) == 0) check();
      if (std::isfinite(reach)) {
        std::erase_if(open, [&](const Block* block) {
          return line.box.top - block->lines.back().box.bottom > reach;
        });
      }
      // A page has a few columns; a row of thousands of blocks keeps only its latest open, so
      // each line is compared with a bounded number of blocks.
      if (open.size() > maxOpenBlocks) {
        open.erase(open.begin(),
                   open.begin() + static_cast<std::ptrdiff_t>(open.size() - maxOpenBlocks));
      }
      Block* best = nullptr;
      double bestDist = 0;
      for (Block* block : open) {
        const Line& last = block->lines.back();
        const double dist = line.box.top - last.box.bottom;
        if (dist < -0.5 * line.box.height() ||
            dist > std::max(0.45 * line.size, gap + 0.35 * line.size)) {
          continue;
        }
        if (horizontalOverlap(line.box, block->box) <
            0.3 * std::min(line.box.width(), block->box.width())) {
          continue;
        }
        const double sizeDifference = std::abs(line.size - block->size);
        if (sizeDifference > 0.15 * block->size) continue;
        if (line.bold != last.bold && sizeDifference > 0.05 * block->size) continue;
        if (!best || dist < bestDist) {
          best = block;
          bestDist = dist;
        }
      }
      if (best && !startsParagraph(*best, line)) {
        best->lines.push_back(line);
        best->box.include(line.box);
        continue;
      }
      blockStore_.push_back({line.box, {line}, line.page, line.size, false, 1, std::nullopt});
      checkBlockCount(blockStore_.size());
      blocks.push_back(&blockStore_.back());
      open.push_back(&blockStore_.back());
    }
    return blocks;
  }

  void takeCaptions(std::vector<Block*>& blocks, const std::vector<Figure*>& figures) const {
    if (figures.empty()) return;
    // The caption label of each block that may be a caption, found once for all the figures.
    std::vector<std::optional<std::string>> labels;
    labels.reserve(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if ((b & 255) == 0) check();
      Block& block = *blocks[b];
      std::optional<std::string>& label = labels.emplace_back();
      if (wordCount(block.text()) > 80) continue;
      const std::u16string text = toUtf16(block.text());
      captionPattern().forEachMatchGroup(
          text, 2,
          [&](std::size_t start, std::size_t, std::size_t groupStart, std::size_t groupEnd) {
            if (start == 0 && !label) {
              label = toUtf8(std::u16string_view(text).substr(groupStart, groupEnd - groupStart));
            }
          });
    }
    for (Figure* figure : figures) {
      check();
      std::optional<std::size_t> best;
      double bestDistance = 0;
      std::string bestLabel;
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        Block& block = *blocks[b];
        const std::optional<std::string>& label = labels[b];
        if (!label) continue;
        if (horizontalOverlap(block.box, figure->box) <
            0.3 * std::min(block.box.width(), figure->box.width())) {
          continue;
        }
        double distance = block.box.top - figure->box.bottom;
        if (distance < -2) {
          distance = figure->box.top - block.box.bottom;
          if (distance < -2) continue;
        }
        if (distance > 3 * block.size) continue;
        if (!best || distance < bestDistance) {
          best = b;
          bestDistance = distance;
          bestLabel = *label;
        }
      }
      if (!best) continue;
      figure->label = lowerCase(bestLabel);
      if (!figure->caption ||
          trimEnd(*figure->caption).find_first_not_of(" \t\n\r") == std::string_view::npos) {
        figure->caption = blocks[*best]->text();
      }
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(*best));
      labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(*best));
    }
  }

  void markHeadings(const std::vector<Item>& items, double body) const {
    std::set<long long> largeSizes;
    std::vector<Block*> headings;
    std::size_t steps = 0;
    for (const Item& item : items) {
      if ((++steps & 255) == 0) check();
      if (!item.block) continue;
      Block& block = *item.block;
      const std::size_t words = wordCount(block.text());
      if (words < 1 || words > 20 || block.lines.size() > 3) continue;
      const bool large = block.size >= 1.15 * body;
      const bool allBold = std::all_of(block.lines.begin(), block.lines.end(),
                                       [](const Line& line) { return line.bold; });
      const bool boldShort = allBold && block.lines.size() == 1 && block.size >= 0.95 * body &&
                             !block.text().ends_with('.');
      if (!large && !boldShort) continue;
      block.heading = true;
      headings.push_back(&block);
      if (large) largeSizes.insert(halfPointKey(block.size));
    }
    const std::vector<long long> descending(largeSizes.rbegin(), largeSizes.rend());
    for (Block* block : headings) {
      const auto it = std::find(descending.begin(), descending.end(), halfPointKey(block->size));
      const auto position = static_cast<int>(it - descending.begin());
      block->level = std::min(6, 1 + position);
    }
  }

  // A paragraph that goes on in the next column or on the next page is joined with its
  // continuation; the next continuation is looked for after the piece joined last. The pieces are
  // joined once the paragraph ends, so joining many costs their length once.
  std::vector<Item> mergeContinuations(const std::vector<Item>& items) const {
    std::vector<Item> kept;
    Block* prev = nullptr;
    const Block* tail = nullptr;
    std::vector<std::string> pieces;
    const auto join = [&] {
      if (prev && pieces.size() > 1)
        prev->cachedText = normalizeParagraph(joinWrappedLines(pieces));
      pieces.clear();
    };
    std::size_t steps = 0;
    for (const Item& item : items) {
      if ((++steps & 255) == 0) check();
      if (!item.block) {
        kept.push_back(item);
        continue;
      }
      Block& block = *item.block;
      if (prev && !prev->heading && !block.heading &&
          (block.page != tail->page || tail->box.top > block.box.top) &&
          !endsWithOneOf(pieces.back(), U".!?:;\"\u201D\u2019)]") &&
          startsLowerCase(block.text())) {
        pieces.push_back(block.text());
        tail = &block;
        continue;
      }
      join();
      kept.push_back(item);
      prev = &block;
      tail = &block;
      pieces.push_back(block.text());
    }
    join();
    return kept;
  }

  void scanWarnings() {
    std::vector<std::size_t> scanned;
    bool allFew = true;
    std::size_t total = 0;
    std::size_t unmapped = 0;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
      const PageFacts& page = pages_[p];
      const std::size_t count = page.characters;
      total += count;
      unmapped += page.unmapped;
      if (count >= 10) allFew = false;
      if (count < 10 && page.largestImageShare >= 0.5) scanned.push_back(p + 1);
    }
    if (!pages_.empty() && scanned.size() == pages_.size()) {
      warnings_.push_back(
          "This PDF has no text layer: its pages are scanned pictures. TOLVARA cannot read words "
          "from pictures (there is no text recognition), so there is nothing to make a thread "
          "from.");
    } else if (scanned.size() == 1) {
      warnings_.push_back("Page " + std::to_string(scanned.front()) +
                          " is a scanned picture without a text layer; its words are left out.");
    } else if (scanned.size() > 1) {
      std::string numbers;
      for (std::size_t n : scanned) {
        if (!numbers.empty()) numbers += ", ";
        numbers += std::to_string(n);
      }
      warnings_.push_back("Pages " + numbers +
                          " are scanned pictures without a text layer; their words are left out.");
    } else if (allFew) {
      warnings_.push_back("This PDF has no text to read.");
    }
    if (total > 0 && static_cast<double>(unmapped) > 0.2 * static_cast<double>(total)) {
      warnings_.push_back(
          "Some of the text uses fonts without a character map, so parts of it may read as "
          "nonsense; check the parts before posting.");
    }
  }

  static DocumentImage image(const Figure& figure) {
    DocumentImage picture;
    picture.bytes = figure.figure->bytes;
    picture.mimeType = figure.figure->mimeType;
    if (figure.caption) {
      std::string alt = singleLine(*figure.caption);
      if (!alt.empty()) picture.alt = std::move(alt);
    }
    picture.name = "Page " + std::to_string(figure.page + 1) + " picture";
    return picture;
  }

  std::vector<DocumentBlock> anchor(const std::vector<Item>& items) const {
    std::vector<DocumentImage> leading;
    std::map<const Block*, std::vector<const Figure*>> anchored;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!items[i].figure) continue;
      check();
      const Figure& figure = *items[i].figure;
      const Block* target = nullptr;
      if (figure.label) {
        const IcuPattern mention(
            std::string("\\b") + std::string(figureWords) + "\\s*\\Q" + *figure.label + "\\E\\b",
            UREGEX_CASE_INSENSITIVE);
        for (const Item& item : items) {
          check();
          if (item.block && !item.block->heading &&
              mention.containsMatch(toUtf16(item.block->text()))) {
            target = item.block;
            break;
          }
        }
      }
      for (std::size_t j = i; !target && j > 0; --j) target = items[j - 1].block;
      for (std::size_t j = i + 1; !target && j < items.size(); ++j) target = items[j].block;
      if (target) {
        anchored[target].push_back(&figure);
      } else {
        leading.push_back(image(figure));
      }
    }
    std::vector<DocumentBlock> out(leading.begin(), leading.end());
    std::size_t steps = 0;
    for (const Item& item : items) {
      if ((++steps & 255) == 0) check();
      if (!item.block) continue;
      Block& block = *item.block;
      const auto figures = anchored.find(&block);
      const std::string& text = block.text();
      if (text.empty() ||
          (figures == anchored.end() && numbersOnlyPattern().containsMatch(toUtf16(text)))) {
        continue;
      }
      if (block.heading) {
        out.emplace_back(DocumentHeading{singleLine(text), block.level});
      } else {
        const bool item = listMarkerOf(block.lines.front().text).kind != ListMarkerKind::none;
        out.emplace_back(DocumentParagraph{text, item});
      }
      if (figures != anchored.end()) {
        for (const Figure* figure : figures->second) out.emplace_back(image(*figure));
      }
    }
    return out;
  }

  std::vector<PageFacts> pages_;
  const Logger& log_;
  const CancellationSignal* cancel_ = nullptr;
  std::vector<std::vector<Line>> lines_;
  std::vector<std::vector<Figure*>> figures_;
  std::deque<Block> blockStore_;
  std::deque<Figure> figureStore_;
  std::vector<std::string> warnings_;
};

}  // namespace pdf_layout_parts

struct PdfLayoutBuilder::State {
  pdf_layout_parts::PdfLayout layout;
};

PdfLayoutBuilder::PdfLayoutBuilder(const Logger& log, const CancellationSignal* cancel)
    : log_(log),
      state_(std::make_unique<State>(State{pdf_layout_parts::PdfLayout(log_, cancel)})) {}

PdfLayoutBuilder::~PdfLayoutBuilder() = default;

void PdfLayoutBuilder::addPage(const PdfPageContent& page) {
  state_->layout.addPage(page);
}

IngestedDocument PdfLayoutBuilder::finish() {
  return state_->layout.run();
}

IngestedDocument layoutPdfPages(const std::vector<PdfPageContent>& pages, const Logger& log,
                                const CancellationSignal* cancel) {
  PdfLayoutBuilder builder(log, cancel);
  for (const PdfPageContent& page : pages) builder.addPage(page);
  IngestedDocument document = builder.finish();
  // A Cancel that came during the layout's last step is not answered with a document.
  if (cancel) cancel->throwIfCancelled();
  return document;
}

}  // namespace tolvara
