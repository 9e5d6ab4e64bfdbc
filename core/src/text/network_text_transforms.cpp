#include "text/network_text_transforms.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "characters/kaomoji_catalog.h"
#include "text/icu_pattern.h"
#include "util/shared_text_memo.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

bool containsAsciiPunctuation(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), NetworkTextTransforms::isAsciiPunctuation);
}

// The faces that need protection, longest first, indexed by their first code unit.
struct MarkedKaomoji {
  std::vector<std::u16string> faces;
  std::unordered_map<char16_t, std::vector<size_t>> byFirstUnit;

  MarkedKaomoji() {
    for (const std::string& face : allKaomoji()) {
      std::u16string face16 = toUtf16(face);
      if (containsAsciiPunctuation(face16)) faces.push_back(std::move(face16));
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (size_t rank = 0; rank < faces.size(); ++rank) byFirstUnit[faces[rank][0]].push_back(rank);
  }
};

const MarkedKaomoji& markedKaomoji() {
  static const MarkedKaomoji marked;
  return marked;
}

const IcuPattern& fencedCode() {
  static const IcuPattern pattern("```[\\s\\S]*?(?:```|\\z)");
  return pattern;
}

const IcuPattern& inlineCode() {
  static const IcuPattern pattern("`[^`\\n]+`");
  return pattern;
}

bool overlaps(const TextSpan& a, const TextSpan& b) {
  return a.start < b.end && b.start < a.end;
}

bool isMfmMarkup(char16_t c) {
  return std::u16string_view(u"`_*~$\\:<>[]").find(c) != std::u16string_view::npos;
}

// The composer adapts one text for every network of a dialect on each keystroke, and scanning a
// long article's words for faces is the costly part: the last few answers are kept, by dialect
// and text, for the networks resolved at the same time on other threads too.
SharedTextMemo<std::string>& adaptedTexts(MarkdownDialect dialect) {
  static SharedTextMemo<std::string> commonMark(2);
  static SharedTextMemo<std::string> mfm(2);
  return dialect == MarkdownDialect::mfm ? mfm : commonMark;
}

// Shorter texts are adapted faster than they are looked up.
constexpr std::size_t kRememberedFrom = 512;

}  // namespace

std::string toString(MarkdownDialect dialect) {
  return "MarkdownDialect." + std::string(enumName(dialect));
}

bool NetworkTextTransforms::isAsciiPunctuation(char16_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

MarkdownDialect NetworkTextTransforms::dialectOf(const PlatformDescriptor& descriptor) {
  if (!descriptor.text.markdown) return MarkdownDialect::none;
  static const std::unordered_map<std::string_view, MarkdownDialect> byId{
      {"reddit", MarkdownDialect::commonMark},
      {"lemmy", MarkdownDialect::commonMark},
      {"devto", MarkdownDialect::commonMark},
      {"hashnode", MarkdownDialect::commonMark},
      {"writefreely", MarkdownDialect::commonMark},
      {"micropub", MarkdownDialect::commonMark},
      {"discord", MarkdownDialect::commonMark},
      {"emdash", MarkdownDialect::commonMark},
      {"telegram", MarkdownDialect::chat},
      {"matrix", MarkdownDialect::chat},
      {"misskey", MarkdownDialect::mfm}};
  const auto found = byId.find(descriptor.id);
  return found == byId.end() ? MarkdownDialect::commonMark : found->second;
}

std::string NetworkTextTransforms::adapt(std::string_view text,
                                         const PlatformDescriptor& descriptor) {
  const MarkdownDialect dialect = dialectOf(descriptor);
  if (dialect != MarkdownDialect::commonMark && dialect != MarkdownDialect::mfm)
    return std::string(text);
  const auto adapt = [dialect](std::string_view words) {
    return dialect == MarkdownDialect::commonMark ? escapeKaomojiForCommonMark(words)
                                                  : plainKaomojiForMfm(words);
  };
  if (text.size() < kRememberedFrom) return adapt(text);
  return adaptedTexts(dialect).get(text, adapt);
}

std::vector<TextSpan> NetworkTextTransforms::codeRanges(std::u16string_view text) {
  std::vector<TextSpan> fenced;
  fencedCode().forEachMatch(text, [&](size_t start, size_t end) {
    fenced.push_back({start, end});
  });
  std::vector<TextSpan> out = fenced;
  inlineCode().forEachMatch(text, [&](size_t start, size_t end) {
    const TextSpan span{start, end};
    if (std::none_of(fenced.begin(), fenced.end(),
                     [&](const TextSpan& f) { return overlaps(f, span); })) {
      out.push_back(span);
    }
  });
  return out;
}

std::vector<TextSpan> NetworkTextTransforms::kaomojiSpans(std::string_view text, bool skipCode) {
  return kaomojiSpans(std::u16string_view(toUtf16(text)), skipCode);
}

std::vector<TextSpan> NetworkTextTransforms::kaomojiSpans(std::u16string_view text, bool skipCode) {
  if (!containsAsciiPunctuation(text)) return {};
  const MarkedKaomoji& marked = markedKaomoji();
  // Every occurrence of every face; taken longest face first, left to right, the same as
  // searching face by face, so a longer face wins over the shorter ones inside it.
  struct Occurrence {
    size_t rank;
    size_t start;
  };
  std::vector<Occurrence> found;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const auto candidates = marked.byFirstUnit.find(text[pos]);
    if (candidates == marked.byFirstUnit.end()) continue;
    for (size_t rank : candidates->second) {
      const std::u16string& face = marked.faces[rank];
      if (text.substr(pos, face.size()) == face) found.push_back({rank, pos});
    }
  }
  std::sort(found.begin(), found.end(), [](const Occurrence& a, const Occurrence& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.start < b.start;
  });
  std::vector<TextSpan> spans;
  for (const Occurrence& o : found) {
    const TextSpan span{o.start, o.start + marked.faces[o.rank].size()};
    if (std::none_of(spans.begin(), spans.end(),
                     [&](const TextSpan& s) { return overlaps(s, span); })) {
      spans.push_back(span);
    }
  }
  std::sort(spans.begin(), spans.end(),
            [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
  if (!skipCode || spans.empty()) return spans;

  // Punctuation inside a face must not open or close code, so faces are masked first.
  std::u16string masked(text);
  for (const TextSpan& s : spans) {
    std::fill(masked.begin() + static_cast<long>(s.start),
              masked.begin() + static_cast<long>(s.end), u'x');
  }
  const std::vector<TextSpan> code = codeRanges(masked);
  std::vector<TextSpan> out;
  for (const TextSpan& s : spans) {
    if (std::none_of(code.begin(), code.end(), [&](const TextSpan& c) { return overlaps(c, s); })) {
      out.push_back(s);
    }
  }
  return out;
}

std::string NetworkTextTransforms::escapeKaomojiForCommonMark(std::string_view text) {
  const std::u16string text16 = toUtf16(text);
  const std::vector<TextSpan> spans = kaomojiSpans(text16, true);
  if (spans.empty()) return std::string(text);
  std::u16string out;
  size_t pos = 0;
  for (const TextSpan& s : spans) {
    out.append(text16, pos, s.start - pos);
    for (size_t i = s.start; i < s.end; ++i) {
      if (isAsciiPunctuation(text16[i])) out += u'\\';
      out += text16[i];
    }
    pos = s.end;
  }
  out.append(text16, pos);
  return toUtf8(out);
}

std::string NetworkTextTransforms::plainKaomojiForMfm(std::string_view text) {
  const std::u16string text16 = toUtf16(text);
  std::vector<TextSpan> spans;
  for (const TextSpan& s : kaomojiSpans(text16, true)) {
    const auto face = std::u16string_view(text16).substr(s.start, s.end - s.start);
    if (std::any_of(face.begin(), face.end(), isMfmMarkup)) spans.push_back(s);
  }
  if (spans.empty()) return std::string(text);
  std::u16string out;
  size_t pos = 0;
  for (const TextSpan& s : spans) {
    out.append(text16, pos, s.start - pos);
    out += u"<plain>";
    out.append(text16, s.start, s.end - s.start);
    out += u"</plain>";
    pos = s.end;
  }
  out.append(text16, pos);
  return toUtf8(out);
}

}  // namespace tolvara
