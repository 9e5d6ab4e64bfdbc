#include "characters/text_styles.h"

#include <algorithm>

#include "characters/grapheme_clusters.h"
#include "characters/query_words.h"
#include "characters/unicode_case.h"
#include "util/json.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr char32_t kStrokeOverlay = 0x0336;
constexpr char32_t kLowLine = 0x0332;

struct KindData {
  TextStyleMethod method;
  std::span<const std::string_view> words;
};

using W = std::string_view;
constexpr W kHeavyStrong[] = {"heavy", "strong"};
constexpr W kItalic[] = {"slanted", "oblique"};
constexpr W kHeavySlanted[] = {"heavy", "slanted"};
constexpr W kScript[] = {"cursive", "handwriting", "calligraphy", "fancy"};
constexpr W kFraktur[] = {"gothic", "blackletter", "old english", "medieval"};
constexpr W kDoubleStruck[] = {"outline", "blackboard", "hollow"};
constexpr W kSans[] = {"clean", "plain"};
constexpr W kSlanted[] = {"slanted"};
constexpr W kMonospace[] = {"typewriter", "code", "fixed"};
constexpr W kFullwidth[] = {"wide", "vaporwave", "aesthetic", "spaced"};
constexpr W kCircled[] = {"bubble", "round"};
constexpr W kCircledNegative[] = {"bubble", "black", "dark", "negative"};
constexpr W kSquared[] = {"box", "square"};
constexpr W kSquaredNegative[] = {"box", "black", "dark", "negative", "square"};
constexpr W kParenthesized[] = {"brackets", "parentheses"};
constexpr W kSuperscript[] = {"tiny", "small", "raised", "exponent"};
constexpr W kSubscript[] = {"tiny", "small", "lowered"};
constexpr W kSmallCaps[] = {"small caps", "tiny", "capitals"};
constexpr W kUpsideDown[] = {"flip", "flipped", "rotated", "australian"};
constexpr W kStrikethrough[] = {"strike", "crossed out", "line through"};
constexpr W kUnderline[] = {"underlined", "line under"};
constexpr W kZalgo[] = {"glitch", "creepy", "cursed", "messy"};

constexpr auto T = TextStyleMethod::table;
const std::array<KindData, 26> kKinds{{
    {T, kHeavyStrong},
    {T, kItalic},
    {T, kHeavySlanted},
    {T, kScript},
    {T, kScript},
    {T, kFraktur},
    {T, kFraktur},
    {T, kDoubleStruck},
    {T, kSans},
    {T, kHeavyStrong},
    {T, kSlanted},
    {T, kHeavySlanted},
    {T, kMonospace},
    {T, kFullwidth},
    {T, kCircled},
    {T, kCircledNegative},
    {T, kSquared},
    {T, kSquaredNegative},
    {T, kParenthesized},
    {T, kSuperscript},
    {T, kSubscript},
    {T, kSmallCaps},
    {TextStyleMethod::upsideDown, kUpsideDown},
    {TextStyleMethod::combining, kStrikethrough},
    {TextStyleMethod::combining, kUnderline},
    {TextStyleMethod::combining, kZalgo},
}};

std::string codePointText(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

TextStyles::Table readStringMap(const Json& obj, std::string_view what) {
  if (!obj.is_object()) throw JsonReadError(std::string(what) + " must be an object");
  TextStyles::Table out;
  for (const auto& [key, value] : obj.items()) out[key] = json::textForm(value);
  return out;
}

std::vector<std::int64_t> readMarks(const Json& obj, std::string_view key) {
  const Json* list = json::member(obj, key);
  if (!list || !list->is_array()) throw JsonReadError(std::string(key) + " must be an array");
  std::vector<std::int64_t> out;
  for (const Json& item : *list) {
    if (!item.is_number()) throw JsonReadError(std::string(key) + " must hold numbers");
    out.push_back(item.is_number_float() ? static_cast<std::int64_t>(item.get<double>())
                                         : item.get<std::int64_t>());
  }
  return out;
}

// One step of the xorshift32 generator.
std::uint32_t step(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace

TextStyleMethod methodOf(TextStyleKind kind) {
  return kKinds[static_cast<size_t>(kind)].method;
}

std::span<const std::string_view> searchWordsOf(TextStyleKind kind) {
  return kKinds[static_cast<size_t>(kind)].words;
}

bool matches(TextStyleKind kind, std::string_view query) {
  const std::vector<std::string> words = queryWords(query);
  const std::string label = lowerCase(enumLabel(kind));
  const auto searchWords = searchWordsOf(kind);
  return std::all_of(words.begin(), words.end(), [&](const std::string& word) {
    if (label.find(word) != std::string::npos) return true;
    return std::any_of(searchWords.begin(), searchWords.end(), [&](std::string_view entry) {
      return entry.find(word) != std::string::npos;
    });
  });
}

TextStyles::TextStyles(std::map<std::string, Table> tables, Table upsideDownForms,
                       std::vector<std::int64_t> zalgoAbove, std::vector<std::int64_t> zalgoBelow)
    : tables_(std::move(tables)),
      upsideDown_(std::move(upsideDownForms)),
      zalgoAbove_(std::move(zalgoAbove)),
      zalgoBelow_(std::move(zalgoBelow)) {
  for (TextStyleKind kind : kAllTextStyleKinds) {
    const auto found = tables_.find(std::string(enumName(kind)));
    if (found == tables_.end()) continue;
    // Keys in UTF-16 order: descending, so that the capital letter (sorting first) is the
    // last one written and wins; small capitals ascending, so that the lower-case letter wins.
    std::vector<std::pair<std::u16string, const std::string*>> keys;
    for (const auto& [plainChar, styled] : found->second)
      keys.emplace_back(toUtf16(plainChar), &plainChar);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
      return kind == TextStyleKind::smallCaps ? a.first < b.first : b.first < a.first;
    });
    for (const auto& [unused, plainChar] : keys)
      unstyled_[found->second.at(*plainChar)] = *plainChar;
  }
  zalgoMarks_.insert(zalgoAbove_.begin(), zalgoAbove_.end());
  zalgoMarks_.insert(zalgoBelow_.begin(), zalgoBelow_.end());
}

TextStyles TextStyles::fromJson(const Json& json) {
  if (!json.is_object()) throw JsonReadError("text styles must be an object");
  const Json* tablesJson = json::member(json, "tables");
  if (!tablesJson || !tablesJson->is_object()) throw JsonReadError("tables must be an object");
  std::map<std::string, Table> tables;
  for (const auto& [name, table] : tablesJson->items()) tables[name] = readStringMap(table, name);
  const Json* upside = json::member(json, "upsideDown");
  if (!upside) throw JsonReadError("upsideDown must be an object");
  return TextStyles(std::move(tables), readStringMap(*upside, "upsideDown"),
                    readMarks(json, "zalgoAbove"), readMarks(json, "zalgoBelow"));
}

std::string TextStyles::apply(std::string_view text, TextStyleKind kind) const {
  const std::string p = plain(text);
  switch (methodOf(kind)) {
    case TextStyleMethod::table: {
      const auto found = tables_.find(std::string(enumName(kind)));
      if (found == tables_.end()) return p;
      std::string out;
      size_t pos = 0;
      while (pos < p.size()) {
        const size_t start = pos;
        decodeUtf8At(p, pos);
        const std::string piece = p.substr(start, pos - start);
        const auto styled = found->second.find(piece);
        out += styled == found->second.end() ? piece : styled->second;
      }
      return out;
    }
    case TextStyleMethod::upsideDown:
      return upsideDown(p);
    case TextStyleMethod::combining:
      break;
  }
  if (kind == TextStyleKind::zalgo) return zalgo(p);
  const char32_t mark = kind == TextStyleKind::strikethrough ? kStrokeOverlay : kLowLine;
  std::string out;
  for (const std::string& cluster : graphemeClusters(std::string_view(p))) {
    out += cluster;
    if (cluster != "\n" && cluster != "\r\n") appendUtf8(out, mark);
  }
  return out;
}

std::string TextStyles::plain(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (const std::string& cluster : graphemeClusters(text)) {
    const std::u32string codePoints = toUtf32(cluster);
    const auto marks = std::count_if(codePoints.begin(), codePoints.end(),
                                     [&](char32_t c) { return zalgoMarks_.count(c) > 0; });
    for (char32_t c : codePoints) {
      if (c == kStrokeOverlay || c == kLowLine) continue;
      // A single mark (the accent of a decomposed letter) stays; a pile of them is decoration.
      if (marks >= 2 && zalgoMarks_.count(c) > 0) continue;
      const std::string piece = codePointText(c);
      const auto found = unstyled_.find(piece);
      out += found == unstyled_.end() ? piece : found->second;
    }
  }
  return out;
}

std::string TextStyles::upsideDown(std::string_view text) const {
  std::string out;
  size_t lineStart = 0;
  while (true) {
    const size_t end = text.find('\n', lineStart);
    const std::string_view line = text.substr(
        lineStart, end == std::string_view::npos ? std::string_view::npos : end - lineStart);
    const std::vector<std::string> clusters = graphemeClusters(line);
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
      const auto found = upsideDown_.find(*it);
      out += found == upsideDown_.end() ? *it : found->second;
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    lineStart = end + 1;
  }
  return out;
}

std::string TextStyles::zalgo(std::string_view text) const {
  std::uint32_t h = 0x2545F491u;
  for (char16_t unit : toUtf16(text)) h = (h * 31u + unit) & 0x7FFFFFFFu;
  std::uint32_t x = h;
  std::string out;
  for (const std::string& cluster : graphemeClusters(text)) {
    out += cluster;
    if (isBlank(cluster) || zalgoAbove_.empty() || zalgoBelow_.empty()) continue;
    x = step(x);
    const std::uint32_t count = 2 + x % 2;
    for (std::uint32_t i = 0; i < count; ++i) {
      x = step(x);
      const auto& list = x % 2 == 0 ? zalgoAbove_ : zalgoBelow_;
      x = step(x);
      appendUtf8(out, static_cast<char32_t>(list[x % list.size()]));
    }
  }
  return out;
}

}  // namespace tolvara
