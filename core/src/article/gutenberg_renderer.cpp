#include "article/gutenberg_renderer.h"

#include "article/article_code.h"
#include "article/semantic_html_renderer.h"
#include "util/html_escape.h"
#include "util/safe_link.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::string comment(const std::string& name, const Json& attributes, const std::string& inner) {
  std::string attrs;
  if (!attributes.empty()) attrs = " " + gutenbergAttributes(attributes);
  return "<!-- wp:" + name + attrs + " -->\n" + inner + "\n<!-- /wp:" + name + " -->";
}

std::string caption(const std::string& text, const std::string& cls = "wp-element-caption") {
  if (text.empty()) return {};
  return "<figcaption class=\"" + cls + "\">" + escapeHtml(text) + "</figcaption>";
}

std::string paragraphBlock(const std::string& inlineHtml) {
  return comment("paragraph", Json::object(), "<p>" + inlineHtml + "</p>");
}

std::string gutenbergImage(const ArticleMediaRef& ref, const ArticleAsset& asset) {
  Json attrs = Json::object();
  const auto id = asset.remoteIdInteger();
  if (id) attrs["id"] = *id;
  attrs["sizeSlug"] = "large";
  attrs["linkDestination"] = "none";
  const std::string idClass = id ? " class=\"wp-image-" + std::to_string(*id) + "\"" : "";
  return comment("image", attrs,
                 "<figure class=\"wp-block-image size-large\"><img src=\"" + escapeHtml(asset.url) +
                     "\" alt=\"" + escapeHtml(ref.altFor(asset.media)) + "\"" + idClass + "/>" +
                     caption(ref.captionLine()) + "</figure>");
}

std::optional<std::string> gutenbergBlock(const ArticleBlock& block, const ArticleAssets& assets,
                                          ArticleReportBuilder& builder) {
  if (const auto* paragraph = block.as<ArticleParagraph>()) {
    const std::string inline_ = articleInlineHtml(paragraph->spans);
    if (inline_.empty()) return std::nullopt;
    return paragraphBlock(inline_);
  }
  if (const auto* heading = block.as<ArticleHeading>()) {
    const int level = heading->safeLevel();
    Json attrs = Json::object();
    if (level != 2) attrs["level"] = level;
    const std::string n = std::to_string(level);
    return comment("heading", attrs,
                   "<h" + n + " class=\"wp-block-heading\">" + articleInlineHtml(heading->spans) +
                       "</h" + n + ">");
  }
  if (const auto* list = block.as<ArticleList>()) {
    Json attrs = Json::object();
    std::string start;
    if (list->ordered) {
      attrs["ordered"] = true;
      if (list->start != 1) {
        attrs["start"] = list->start;
        start = " start=\"" + std::to_string(list->start) + "\"";
      }
    }
    const std::string tag = list->ordered ? "ol" : "ul";
    std::string items;
    for (size_t i = 0; i < list->items.size(); ++i) {
      if (i > 0) items += "\n\n";
      items += comment("list-item", Json::object(),
                       "<li>" + articleInlineHtml(list->items[i]) + "</li>");
    }
    return comment("list", attrs,
                   "<" + tag + start + " class=\"wp-block-list\">" + items + "</" + tag + ">");
  }
  if (const auto* quote = block.as<ArticleQuote>()) {
    std::string cite;
    if (quote->citation && !isBlank(*quote->citation)) {
      cite = "<cite>" + escapeHtml(trimSpace(*quote->citation)) + "</cite>";
    }
    return comment("quote", Json::object(),
                   "<blockquote class=\"wp-block-quote\">" +
                       paragraphBlock(articleInlineHtml(quote->spans)) + cite + "</blockquote>");
  }
  if (const auto* code = block.as<ArticleCode>()) {
    const std::string lang = cleanCodeLanguage(code->language);
    Json attrs = Json::object();
    std::string cls;
    if (!lang.empty()) {
      cls = " language-" + lang;
      attrs["className"] = "language-" + lang;
    }
    return comment("code", attrs,
                   "<pre class=\"wp-block-code" + cls + "\"><code>" + escapeHtml(code->code) +
                       "</code></pre>");
  }
  if (block.is<ArticleDivider>()) {
    return comment("separator", Json::object(),
                   "<hr class=\"wp-block-separator has-alpha-channel-opacity\"/>");
  }
  if (const auto* image = block.as<ArticleImage>()) {
    const ArticleAsset* asset = assets.find(image->media.mediaId);
    if (!asset || !asset->media.isImage()) {
      builder.mediaUnavailable(block);
      return std::nullopt;
    }
    return gutenbergImage(image->media, *asset);
  }
  if (const auto* gallery = block.as<ArticleGallery>()) {
    const auto items = articleGalleryItems(*gallery, assets, builder);
    if (items.empty()) return std::nullopt;
    std::string images;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) images += "\n\n";
      images += gutenbergImage(items[i].ref, *items[i].asset);
    }
    const std::string own = gallery->caption ? trimSpace(*gallery->caption) : std::string();
    return comment("gallery", Json{{"linkTo", "none"}},
                   "<figure class=\"wp-block-gallery has-nested-images columns-default "
                   "is-cropped\">" +
                       images + caption(own, "blocks-gallery-caption wp-element-caption") +
                       "</figure>");
  }
  if (block.is<ArticleVideo>() || block.is<ArticleAudio>()) {
    const bool video = block.is<ArticleVideo>();
    const ArticleMediaRef& ref =
        video ? block.as<ArticleVideo>()->media : block.as<ArticleAudio>()->media;
    const ArticleAsset* asset = assets.find(ref.mediaId);
    if (!asset || !(video ? asset->media.isVideo() : asset->media.isAudio())) {
      builder.mediaUnavailable(block);
      return std::nullopt;
    }
    Json attrs = Json::object();
    if (const auto id = asset->remoteIdInteger()) attrs["id"] = *id;
    const std::string kind = video ? "video" : "audio";
    return comment(kind, attrs,
                   "<figure class=\"wp-block-" + kind + "\"><" + kind + " controls src=\"" +
                       escapeHtml(asset->url) + "\"></" + kind + ">" + caption(ref.captionLine()) +
                       "</figure>");
  }
  if (const auto* embed = block.as<ArticleEmbed>()) {
    const std::string address = trimSpace(embed->url);
    const std::string text = embed->caption ? trimSpace(*embed->caption) : std::string();
    // An address of another scheme ("javascript:") is no embed: it stays text.
    if (!isSafeHref(address)) return paragraphBlock(escapeHtml(text.empty() ? address : text));
    return comment("embed", Json{{"url", address}},
                   "<figure class=\"wp-block-embed\"><div class=\"wp-block-embed__wrapper\">\n" +
                       escapeHtml(address) + "\n</div>" + caption(text) + "</figure>");
  }
  if (block.is<ArticleUnknownBlock>()) builder.unknown(block);
  return std::nullopt;
}

}  // namespace

std::string gutenbergAttributes(const Json& attributes) {
  const std::string json = attributes.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '-' && i + 1 < json.size() && json[i + 1] == '-') {
      out += "\\u002d\\u002d";
      ++i;
    } else if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

ArticleRender renderGutenberg(const ArticleDocument& document, const ArticleAssets& assets,
                              const std::string& platformName) {
  ArticleReportBuilder builder(platformName);
  kGutenbergFieldSupport.reportFields(document, builder);
  (void)articleCover(document, assets, builder);
  std::string out;
  for (const auto& block : document.blocks) {
    const auto markup = gutenbergBlock(block, assets, builder);
    if (!markup) continue;
    if (!out.empty()) out += "\n\n";
    out += *markup;
  }
  return {std::move(out), builder.build()};
}

}  // namespace tolvara
