#include "adapters/bluesky/bluesky_rich_text.h"

#include <unicode/uregex.h>

#include <algorithm>
#include <optional>

#include "text/icu_pattern.h"
#include "text/text_counter.h"
#include "text/url_detector.h"
#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::size_t kMaxTagGraphemes = 64;
constexpr std::size_t kMaxTagBytes = 640;

// Characters that never belong to a tag: white space and invisible joiners and hyphens.
#define BLUESKY_TAG_INVISIBLE "\\x{00AD}\\x{2060}\\x{200A}\\x{200B}\\x{200C}\\x{200D}\\x{20E2}"

const IcuPattern& mentionPattern() {
  static const IcuPattern pattern("(^|[\\s(])@([a-zA-Z0-9.-]+)");
  return pattern;
}

const IcuPattern& handlePattern() {
  static const IcuPattern pattern(
      "^([a-zA-Z0-9]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\\.)+[a-zA-Z]([a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
      "$");
  return pattern;
}

const IcuPattern& tagPattern() {
  // ASCII digits only, as a JavaScript "\d" would take them.
  static const IcuPattern pattern("(^|\\s)[#\\x{FF03}]((?!\\x{FE0F})[^\\s" BLUESKY_TAG_INVISIBLE
                                  "]*[^0-9\\s\\p{P}" BLUESKY_TAG_INVISIBLE
                                  "]+[^\\s" BLUESKY_TAG_INVISIBLE "]*)?");
  return pattern;
}

const IcuPattern& trailingPunctuation() {
  static const IcuPattern pattern("\\p{P}+$");
  return pattern;
}

std::u16string withoutTrailing(std::u16string text, const IcuPattern& pattern) {
  std::optional<std::size_t> cut;
  pattern.forEachMatch(text, [&](std::size_t start, std::size_t) {
    if (!cut) cut = start;
  });
  if (cut) text.resize(*cut);
  return text;
}

std::u16string withoutTrailingHandleJunk(std::u16string text) {
  while (!text.empty() && (text.back() == u'.' || text.back() == u'-')) text.pop_back();
  return text;
}

bool overlapsAny(const std::vector<BlueskySpan>& spans, std::size_t start, std::size_t end) {
  return std::any_of(spans.begin(), spans.end(),
                     [&](const BlueskySpan& span) { return span.start < end && start < span.end; });
}

// A tag as written, trimmed and without its trailing punctuation.
std::u16string cleanTag(std::u16string_view written) {
  return withoutTrailing(toUtf16(trimSpace(toUtf8(written))), trailingPunctuation());
}

std::size_t utf8Offset(std::u16string_view text, std::size_t units) {
  return toUtf8(text.substr(0, std::min(units, text.size()))).size();
}

}  // namespace

std::string BlueskySpan::toString() const {
  const char* name = kind == BlueskySpanKind::link      ? "link"
                     : kind == BlueskySpanKind::mention ? "mention"
                                                        : "tag";
  return std::string(name) + "(" + std::to_string(start) + "-" + std::to_string(end) + ": " +
         value + ")";
}

std::vector<BlueskySpan> BlueskyRichText::detect(std::string_view text) {
  const std::u16string units = toUtf16(text);
  std::vector<BlueskySpan> spans;
  for (const UrlMatch& match : UrlDetector::find(std::u16string_view(units))) {
    spans.push_back({BlueskySpanKind::link, match.start, match.end, match.normalized()});
  }

  mentionPattern().forEachMatchGroup(
      units, 2, [&](std::size_t, std::size_t, std::size_t handleStart, std::size_t handleEnd) {
        const std::u16string handle =
            withoutTrailingHandleJunk(units.substr(handleStart, handleEnd - handleStart));
        if (handle.find(u'.') == std::u16string::npos || !handlePattern().matchesWhole(handle)) {
          return;
        }
        const std::size_t start = handleStart - 1;  // the "@"
        const std::size_t end = start + 1 + handle.size();
        if (overlapsAny(spans, start, end)) return;
        spans.push_back({BlueskySpanKind::mention, start, end, asciiLower(toUtf8(handle))});
      });

  tagPattern().forEachMatchGroup(
      units, 2, [&](std::size_t, std::size_t, std::size_t tagStart, std::size_t tagEnd) {
        if (tagStart == tagEnd) return;  // a lone number sign
        const std::u16string tag =
            cleanTag(std::u16string_view(units).substr(tagStart, tagEnd - tagStart));
        const std::string tagText = toUtf8(tag);
        if (tag.empty() || TextCounter::graphemes(tagText) > kMaxTagGraphemes ||
            tagText.size() > kMaxTagBytes) {
          return;
        }
        const std::size_t start = tagStart - 1;  // the number sign
        const std::size_t end = start + 1 + tag.size();
        if (overlapsAny(spans, start, end)) return;
        spans.push_back({BlueskySpanKind::tag, start, end, tagText});
      });

  std::stable_sort(spans.begin(), spans.end(),
                   [](const BlueskySpan& a, const BlueskySpan& b) { return a.start < b.start; });
  return spans;
}

std::vector<std::string> BlueskyRichText::mentionedHandles(std::string_view text) {
  std::vector<std::string> handles;
  for (const BlueskySpan& span : detect(text)) {
    if (span.kind != BlueskySpanKind::mention) continue;
    if (std::find(handles.begin(), handles.end(), span.value) == handles.end()) {
      handles.push_back(span.value);
    }
  }
  return handles;
}

std::vector<Json> BlueskyRichText::facets(std::string_view text,
                                          const std::map<std::string, std::string>& dids) {
  const std::u16string units = toUtf16(text);
  std::vector<Json> out;
  for (const BlueskySpan& span : detect(text)) {
    Json feature = Json::object();
    switch (span.kind) {
      case BlueskySpanKind::link:
        feature["$type"] = "app.bsky.richtext.facet#link";
        feature["uri"] = span.value;
        break;
      case BlueskySpanKind::mention: {
        const auto found = dids.find(span.value);
        if (found == dids.end()) continue;
        feature["$type"] = "app.bsky.richtext.facet#mention";
        feature["did"] = found->second;
        break;
      }
      case BlueskySpanKind::tag:
        feature["$type"] = "app.bsky.richtext.facet#tag";
        feature["tag"] = span.value;
        break;
    }
    Json index = Json::object();
    index["byteStart"] = utf8Offset(units, span.start);
    index["byteEnd"] = utf8Offset(units, span.end);
    Json facet = Json::object();
    facet["index"] = std::move(index);
    facet["features"] = Json::array({std::move(feature)});
    out.push_back(std::move(facet));
  }
  return out;
}

std::vector<std::string> BlueskyRichText::overlongTags(std::string_view text) {
  // Every tag starts with "#" or its full-width form and runs to the next space, and a grapheme
  // takes at least a byte: where no sign is followed by more bytes than a tag may hold
  // graphemes, no tag is too long and the text needs no search.
  const auto signAt = [text](std::size_t i) {
    return text[i] == '#' || text.substr(i, 3) == "\xEF\xBC\x83";
  };
  // Only ASCII spaces end the run here: counting other spaces in only makes it longer.
  const auto asciiSpace = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && isTrimmedSpace(static_cast<char32_t>(c));
  };
  bool longRun = false;
  for (std::size_t i = 0; i < text.size() && !longRun; ++i) {
    if (!signAt(i)) continue;
    std::size_t end = i + 1;
    while (end < text.size() && !asciiSpace(text[end])) ++end;
    longRun = end - i - 1 > kMaxTagGraphemes;
    i = end - 1;
  }
  if (!longRun) return {};
  const std::u16string units = toUtf16(text);
  std::vector<std::string> out;
  tagPattern().forEachMatchGroup(
      units, 2, [&](std::size_t, std::size_t, std::size_t tagStart, std::size_t tagEnd) {
        if (tagStart == tagEnd) return;
        const std::u16string_view written =
            std::u16string_view(units).substr(tagStart, tagEnd - tagStart);
        const std::u16string tag = cleanTag(written);
        if (!tag.empty() && TextCounter::graphemes(toUtf8(tag)) > kMaxTagGraphemes) {
          out.push_back(toUtf8(written));
        }
      });
  return out;
}

}  // namespace tolvara
