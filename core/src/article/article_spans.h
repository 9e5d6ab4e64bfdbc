// Span handling shared by every article output: which links survive (the one safe-link rule),
// how plain text gains links for addresses written with their scheme, and how neighbouring
// spans with one link form a single link run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/article_span.h"

namespace tolvara {

// The spans with every link that may not become a link (not http, https, mailto or a site
// path) removed; the text and marks stay. Renderers call this before writing any link.
[[nodiscard]] std::vector<ArticleSpan> articleSafeLinks(const std::vector<ArticleSpan>& spans);

// Safe links first; then every unmarked, unlinked span is split so that each address written
// with "http://" or "https://" becomes its own span linked to itself. Bare domains stay text.
[[nodiscard]] std::vector<ArticleSpan> articleAutolinked(const std::vector<ArticleSpan>& spans);

// One piece of plain text: a scheme link (text is the address as written) or the text around.
struct TextPiece {
  std::string text;
  bool isLink = false;
  bool operator==(const TextPiece&) const = default;
};
// The text cut at its scheme links (UrlDetector matches with a scheme, overlapping ones
// skipped); pieces in order, empty text between links left out.
[[nodiscard]] std::vector<TextPiece> schemeLinkPieces(std::string_view text);

// Spans [begin, end): one span without a link, or the longest stretch of neighbouring spans
// whose links are equal.
struct SpanRun {
  size_t begin = 0;
  size_t end = 0;
  [[nodiscard]] bool linked(const std::vector<ArticleSpan>& spans) const {
    return spans[begin].link.has_value();
  }
};
[[nodiscard]] std::vector<SpanRun> articleLinkRuns(const std::vector<ArticleSpan>& spans);

}  // namespace tolvara
