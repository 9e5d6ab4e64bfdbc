#include "article/semantic_html_renderer.h"

#include "article/article_code.h"
#include "article/article_spans.h"
#include "util/html_escape.h"
#include "util/safe_link.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::string escapedWithBreaks(std::string_view text) {
  std::string out;
  for (const char c : escapeHtml(text)) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

std::string withMarks(const ArticleSpan& span, std::string html) {
  if (span.code()) html = "<code>" + html + "</code>";
  if (span.italic()) html = "<em>" + html + "</em>";
  if (span.bold()) html = "<strong>" + html + "</strong>";
  return html;
}

// Plain text with its scheme addresses as anchors, line by line.
std::string linkified(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t newline = text.find('\n', start);
    const std::string_view line = text.substr(
        start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    for (const auto& piece : schemeLinkPieces(line)) {
      if (piece.isLink) {
        const std::string u = escapeHtml(piece.text);
        out += "<a href=\"" + u + "\">" + u + "</a>";
      } else {
        out += escapeHtml(piece.text);
      }
    }
    if (newline == std::string_view::npos) break;
    out += "<br>";
    start = newline + 1;
  }
  return out;
}

std::string markedHtml(const ArticleSpan& span) {
  if (span.isPlain()) return linkified(span.text);
  return withMarks(span, escapedWithBreaks(span.text));
}

bool fits(const ArticleBlock& block, const MediaAttachment& media) {
  switch (block.type()) {
    case ArticleBlockType::image:
      return media.isImage();
    case ArticleBlockType::video:
      return media.isVideo();
    case ArticleBlockType::audio:
      return media.isAudio();
    default:
      return false;
  }
}

const ArticleMediaRef* singleMediaRef(const ArticleBlock& block) {
  if (const auto* image = block.as<ArticleImage>()) return &image->media;
  if (const auto* video = block.as<ArticleVideo>()) return &video->media;
  if (const auto* audio = block.as<ArticleAudio>()) return &audio->media;
  return nullptr;
}

std::string imageElement(const ArticleMediaRef& ref, const ArticleAsset& asset) {
  return "<img src=\"" + escapeHtml(asset.url) + "\" alt=\"" + escapeHtml(ref.altFor(asset.media)) +
         "\">";
}

std::string placeholderText(std::string_view label, const ArticleMediaRef& ref,
                            const ArticleAsset* asset) {
  std::string name;
  if (asset && asset->media.fileName) name = trimSpace(*asset->media.fileName);
  if (name.empty() && ref.caption) name = trimSpace(*ref.caption);
  if (name.empty()) name = ref.mediaId;
  return "[" + std::string(label) + ": " + name + "]";
}

std::optional<std::string> placeholderFigure(const ArticleBlock& block,
                                             const ArticleAssets& assets) {
  if (const auto* gallery = block.as<ArticleGallery>()) {
    std::string out;
    for (const auto& ref : gallery->items) {
      out += "<p>" + escapeHtml(placeholderText("Photo", ref, assets.find(ref.mediaId))) + "</p>";
    }
    return out;
  }
  const ArticleMediaRef* ref = singleMediaRef(block);
  if (!ref) return std::nullopt;
  const char* label = block.is<ArticleImage>()   ? "Photo"
                      : block.is<ArticleVideo>() ? "Video"
                                                 : "Sound";
  std::string out =
      "<p>" + escapeHtml(placeholderText(label, *ref, assets.find(ref->mediaId))) + "</p>";
  const std::string caption = ref->captionLine();
  if (!caption.empty()) out += "<p><em>" + escapeHtml(caption) + "</em></p>";
  return out;
}

std::optional<std::string> semanticFigure(const ArticleBlock& block, const ArticleAssets& assets,
                                          ArticleReportBuilder& builder, bool placeholders) {
  if (const auto* embed = block.as<ArticleEmbed>()) {
    builder.degraded("embed_as_link", builder.platformName() + " gets the embed as a link",
                     {.blockId = embed->id});
    return embedLinkHtml(*embed);
  }
  if (placeholders) return placeholderFigure(block, assets);

  if (const auto* gallery = block.as<ArticleGallery>()) {
    const auto items = articleGalleryItems(*gallery, assets, builder);
    if (items.empty()) return std::nullopt;
    std::string images;
    for (const auto& item : items) images += imageElement(item.ref, *item.asset);
    return "<figure>" + images + figcaptionHtml(galleryCaption(*gallery, items)) + "</figure>";
  }
  const ArticleMediaRef* ref = singleMediaRef(block);
  if (!ref) return std::nullopt;
  const ArticleAsset* asset = assets.find(ref->mediaId);
  if (!asset || !fits(block, asset->media)) {
    if (block.id() == "cover") {
      builder.dropped("media_unavailable", coverUnavailableMessage(builder.platformName()),
                      {.blockId = "cover"});
    } else {
      builder.mediaUnavailable(block);
    }
    return std::nullopt;
  }
  const std::string src = escapeHtml(asset->url);
  std::string element;
  if (block.is<ArticleImage>()) {
    element = imageElement(*ref, *asset);
  } else if (block.is<ArticleVideo>()) {
    element = "<video controls src=\"" + src + "\"></video>";
  } else {
    element = "<audio controls src=\"" + src + "\"></audio>";
  }
  return "<figure>" + element + figcaptionHtml(ref->captionLine()) + "</figure>";
}

}  // namespace

std::string coverUnavailableMessage(const std::string& platformName) {
  return platformName + " does not get the cover image's file, so the article has no cover there";
}

std::string figcaptionHtml(const std::string& caption) {
  if (caption.empty()) return {};
  return "<figcaption>" + escapeHtml(caption) + "</figcaption>";
}

std::string embedLinkHtml(const ArticleEmbed& embed) {
  const std::string address = trimSpace(embed.url);
  const std::string caption = embed.caption ? trimSpace(*embed.caption) : std::string();
  const std::string text = escapeHtml(caption.empty() ? address : caption);
  // An address of another scheme ("javascript:") must not become a link: it is shown as text.
  if (!isSafeHref(address)) return "<p>" + text + "</p>";
  return "<p><a href=\"" + escapeHtml(address) + "\">" + text + "</a></p>";
}

std::string articleInlineHtml(const std::vector<ArticleSpan>& input) {
  const auto spans = articleSafeLinks(input);
  std::string out;
  for (const auto& run : articleLinkRuns(spans)) {
    if (!run.linked(spans)) {
      out += markedHtml(spans[run.begin]);
      continue;
    }
    std::string content;
    for (size_t i = run.begin; i < run.end; ++i) {
      content += withMarks(spans[i], escapedWithBreaks(spans[i].text));
    }
    out += "<a href=\"" + escapeHtml(*spans[run.begin].link) + "\">" + content + "</a>";
  }
  return out;
}

std::optional<std::string> semanticHtmlBlock(const ArticleBlock& block,
                                             ArticleReportBuilder& builder) {
  if (const auto* paragraph = block.as<ArticleParagraph>()) {
    std::string inline_ = articleInlineHtml(paragraph->spans);
    if (inline_.empty()) return std::nullopt;
    return "<p>" + inline_ + "</p>";
  }
  if (const auto* heading = block.as<ArticleHeading>()) {
    const std::string n = std::to_string(heading->safeLevel());
    return "<h" + n + ">" + articleInlineHtml(heading->spans) + "</h" + n + ">";
  }
  if (const auto* list = block.as<ArticleList>()) {
    const std::string tag = list->ordered ? "ol" : "ul";
    std::string start;
    if (list->ordered && list->start != 1) start = " start=\"" + std::to_string(list->start) + "\"";
    std::string items;
    for (const auto& item : list->items) items += "<li>" + articleInlineHtml(item) + "</li>";
    return "<" + tag + start + ">" + items + "</" + tag + ">";
  }
  if (const auto* quote = block.as<ArticleQuote>()) {
    std::string cite;
    if (quote->citation && !isBlank(*quote->citation)) {
      cite = "<br><cite>" + escapeHtml(trimSpace(*quote->citation)) + "</cite>";
    }
    return "<blockquote><p>" + articleInlineHtml(quote->spans) + cite + "</p></blockquote>";
  }
  if (const auto* code = block.as<ArticleCode>()) {
    const std::string lang = cleanCodeLanguage(code->language);
    const std::string cls = lang.empty() ? "" : " class=\"language-" + lang + "\"";
    return "<pre><code" + cls + ">" + escapeHtml(code->code) + "</code></pre>";
  }
  if (block.is<ArticleDivider>()) return "<hr>";
  if (block.is<ArticleUnknownBlock>()) builder.unknown(block);
  return std::nullopt;
}

const ArticleAsset* articleCover(const ArticleDocument& document, const ArticleAssets& assets,
                                 ArticleReportBuilder& builder) {
  if (!document.cover) return nullptr;
  const ArticleAsset* asset = assets.find(document.cover->mediaId);
  if (!asset) {
    builder.dropped("media_unavailable", coverUnavailableMessage(builder.platformName()),
                    {.blockId = "cover"});
  }
  return asset;
}

void reportGalleryPartial(const ArticleGallery& gallery, size_t missing,
                          ArticleReportBuilder& builder) {
  builder.dropped("gallery_partial",
                  builder.platformName() + " does not get " + std::to_string(missing) +
                      " of the photos of this gallery; the others are shown",
                  {.blockId = gallery.id});
}

std::vector<ArticleGalleryItem> articleGalleryItems(const ArticleGallery& gallery,
                                                    const ArticleAssets& assets,
                                                    ArticleReportBuilder& builder) {
  std::vector<ArticleGalleryItem> items;
  for (const auto& ref : gallery.items) {
    const ArticleAsset* asset = assets.find(ref.mediaId);
    if (asset && asset->media.isImage()) items.push_back({ref, asset});
  }
  if (items.empty()) {
    builder.mediaUnavailable(ArticleBlock(gallery));
  } else if (items.size() < gallery.items.size()) {
    reportGalleryPartial(gallery, gallery.items.size() - items.size(), builder);
  }
  return items;
}

std::string galleryCaption(const ArticleGallery& gallery,
                           const std::vector<ArticleGalleryItem>& items) {
  std::vector<std::string> parts;
  if (gallery.caption && !isBlank(*gallery.caption)) parts.push_back(trimSpace(*gallery.caption));
  for (const auto& item : items) {
    std::string line = item.ref.captionLine();
    if (!line.empty()) parts.push_back(std::move(line));
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += " \u00B7 ";
    out += parts[i];
  }
  return out;
}

ArticleRender renderSemanticHtml(const ArticleDocument& document, const ArticleAssets& assets,
                                 const ArticleFieldSupport& support,
                                 const std::string& platformName, bool placeholders) {
  ArticleReportBuilder builder(platformName);
  support.reportFields(document, builder);
  std::vector<std::string> fragments;
  if (placeholders) {
    builder.degraded("media_by_hand",
                     "Files cannot be handed over with the text; each shows as [Photo: ...] where "
                     "you add it in " +
                         platformName);
    if (document.cover) {
      const ArticleBlock cover(ArticleImage{.id = "cover", .media = *document.cover});
      if (auto html = semanticFigure(cover, assets, builder, true); html && !html->empty()) {
        fragments.push_back(std::move(*html));
      }
    }
  } else {
    (void)articleCover(document, assets, builder);
  }
  for (const auto& block : document.blocks) {
    auto html = semanticHtmlBlock(block, builder);
    if (!html) html = semanticFigure(block, assets, builder, placeholders);
    if (html && !html->empty()) fragments.push_back(std::move(*html));
  }
  std::string out;
  for (size_t i = 0; i < fragments.size(); ++i) {
    if (i > 0) out += '\n';
    out += fragments[i];
  }
  return {std::move(out), builder.build()};
}

}  // namespace tolvara
