// Plain semantic HTML for networks with an HTML body. In placeholder mode it is the hand-off
// form, with a bracketed "add this file here" note per medium. Ghost and WordPress reuse the
// pieces below, so a change here shows up in both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "article/article_assets.h"
#include "article/article_field_support.h"
#include "article/article_render.h"
#include "article/article_render_report.h"
#include "model/article_document.h"

namespace tolvara {

[[nodiscard]] ArticleRender renderSemanticHtml(const ArticleDocument& document,
                                               const ArticleAssets& assets,
                                               const ArticleFieldSupport& support,
                                               const std::string& platformName,
                                               bool placeholders = false);

// Text blocks only; media, embeds and empty paragraphs give nullopt, unknown blocks also a
// report entry.
[[nodiscard]] std::optional<std::string> semanticHtmlBlock(const ArticleBlock& block,
                                                           ArticleReportBuilder& builder);

// Inline HTML of spans: marks as strong/em/code, link runs as one anchor, scheme addresses in
// plain text as anchors, line feeds as <br>. Everything from the user is escaped.
[[nodiscard]] std::string articleInlineHtml(const std::vector<ArticleSpan>& spans);

// nullptr when there is no cover, or when its file is missing for this network (that case
// goes in the report).
[[nodiscard]] const ArticleAsset* articleCover(const ArticleDocument& document,
                                               const ArticleAssets& assets,
                                               ArticleReportBuilder& builder);

// One gallery photo with the asset the network holds for it.
struct ArticleGalleryItem {
  ArticleMediaRef ref;
  const ArticleAsset* asset = nullptr;
};
// The gallery's photos the network has as pictures, in order; missing ones are reported.
[[nodiscard]] std::vector<ArticleGalleryItem> articleGalleryItems(const ArticleGallery& gallery,
                                                                  const ArticleAssets& assets,
                                                                  ArticleReportBuilder& builder);

// Shared by the HTML renderers: the cover message, the embed text and the gallery caption.
[[nodiscard]] std::string coverUnavailableMessage(const std::string& platformName);
void reportGalleryPartial(const ArticleGallery& gallery, size_t missing,
                          ArticleReportBuilder& builder);
// Gallery caption first, then each shown photo's caption line, " · " between them.
[[nodiscard]] std::string galleryCaption(const ArticleGallery& gallery,
                                         const std::vector<ArticleGalleryItem>& items);
// "<p><a href=…>…</a></p>" for an embed; a paragraph of plain text when its address may not
// be a link.
[[nodiscard]] std::string embedLinkHtml(const ArticleEmbed& embed);
// "<figcaption>" + escaped text + "</figcaption>", or nothing for an empty text.
[[nodiscard]] std::string figcaptionHtml(const std::string& caption);

}  // namespace tolvara
