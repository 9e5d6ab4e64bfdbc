#include "article/article_spans.h"

#include "text/url_detector.h"
#include "util/safe_link.h"
#include "util/utf8.h"

namespace tolvara {

std::vector<ArticleSpan> articleSafeLinks(const std::vector<ArticleSpan>& spans) {
  std::vector<ArticleSpan> out = spans;
  for (auto& span : out) {
    if (span.link && !isSafeHref(*span.link)) span.link.reset();
  }
  return out;
}

std::vector<TextPiece> schemeLinkPieces(std::string_view text) {
  std::vector<TextPiece> pieces;
  // Every scheme link holds "://"; most text holds none and skips the detector.
  if (text.find("://") == std::string_view::npos) {
    if (!text.empty()) pieces.push_back({std::string(text)});
    return pieces;
  }
  const std::u16string units = toUtf16(text);
  size_t cursor = 0;
  for (const auto& match : UrlDetector::find(std::u16string_view(units))) {
    if (!match.hasScheme || match.start < cursor) continue;
    if (match.start > cursor) {
      pieces.push_back({toUtf8(std::u16string_view(units).substr(cursor, match.start - cursor))});
    }
    pieces.push_back({match.text, true});
    cursor = match.end;
  }
  if (cursor < units.size()) pieces.push_back({toUtf8(std::u16string_view(units).substr(cursor))});
  return pieces;
}

std::vector<ArticleSpan> articleAutolinked(const std::vector<ArticleSpan>& spans) {
  std::vector<ArticleSpan> out;
  out.reserve(spans.size());
  for (auto& span : articleSafeLinks(spans)) {
    if (!span.isPlain()) {
      out.push_back(std::move(span));
      continue;
    }
    const auto pieces = schemeLinkPieces(span.text);
    const bool anyLink =
        std::any_of(pieces.begin(), pieces.end(), [](const TextPiece& p) { return p.isLink; });
    if (!anyLink) {
      out.push_back(std::move(span));
      continue;
    }
    for (const auto& piece : pieces) {
      ArticleSpan part{.text = piece.text};
      if (piece.isLink) part.link = piece.text;
      out.push_back(std::move(part));
    }
  }
  return out;
}

std::vector<SpanRun> articleLinkRuns(const std::vector<ArticleSpan>& spans) {
  std::vector<SpanRun> runs;
  size_t i = 0;
  while (i < spans.size()) {
    size_t end = i + 1;
    if (spans[i].link) {
      while (end < spans.size() && spans[end].link == spans[i].link) ++end;
    }
    runs.push_back({i, end});
    i = end;
  }
  return runs;
}

}  // namespace tolvara
