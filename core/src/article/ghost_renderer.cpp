#include "article/ghost_renderer.h"

#include "article/semantic_html_renderer.h"
#include "util/html_escape.h"

namespace tolvara {

namespace {

constexpr const char* kHtmlCardBegin = "<!--kg-card-begin: html-->\n";
constexpr const char* kHtmlCardEnd = "\n<!--kg-card-end: html-->";

std::string sizeAttributes(const MediaAttachment& media) {
  std::string out;
  if (media.width) out += " width=\"" + std::to_string(*media.width) + "\"";
  if (media.height) out += " height=\"" + std::to_string(*media.height) + "\"";
  return out;
}

std::string ghostImage(const ArticleMediaRef& ref, const ArticleAsset& asset) {
  const std::string caption = ref.captionLine();
  return "<figure class=\"kg-card kg-image-card" +
         std::string(caption.empty() ? "" : " kg-card-hascaption") + "\"><img src=\"" +
         escapeHtml(asset.url) + "\" class=\"kg-image\" alt=\"" +
         escapeHtml(ref.altFor(asset.media)) + "\" loading=\"lazy\"" + sizeAttributes(asset.media) +
         ">" + figcaptionHtml(caption) + "</figure>";
}

std::optional<std::string> ghostGallery(const ArticleGallery& gallery, const ArticleAssets& assets,
                                        ArticleReportBuilder& builder) {
  const auto items = articleGalleryItems(gallery, assets, builder);
  if (items.empty()) return std::nullopt;
  std::string rows;
  for (size_t i = 0; i < items.size(); i += 3) {
    rows += "<div class=\"kg-gallery-row\">";
    for (size_t j = i; j < std::min(i + 3, items.size()); ++j) {
      const auto& item = items[j];
      rows += "<div class=\"kg-gallery-image\"><img src=\"" + escapeHtml(item.asset->url) + "\"" +
              sizeAttributes(item.asset->media) + " loading=\"lazy\" alt=\"" +
              escapeHtml(item.ref.altFor(item.asset->media)) + "\"></div>";
    }
    rows += "</div>";
  }
  const bool photoCaptions = std::any_of(
      items.begin(), items.end(), [](const auto& item) { return item.ref.hasCaptionLine(); });
  if (photoCaptions) {
    builder.degraded("gallery_captions",
                     builder.platformName() +
                         " galleries have one caption; the photos' own captions are added to it",
                     {.blockId = gallery.id});
  }
  return "<figure class=\"kg-card kg-gallery-card kg-width-wide\"><div "
         "class=\"kg-gallery-container\">" +
         rows + "</div>" + figcaptionHtml(galleryCaption(gallery, items)) + "</figure>";
}

std::optional<std::string> ghostBlock(const ArticleBlock& block, const ArticleAssets& assets,
                                      ArticleReportBuilder& builder,
                                      const GhostAudioHtml& audioHtml) {
  if (const auto* gallery = block.as<ArticleGallery>()) {
    return ghostGallery(*gallery, assets, builder);
  }
  if (const auto* embed = block.as<ArticleEmbed>()) {
    builder.degraded("embed_as_link",
                     builder.platformName() +
                         " makes embeds only in its own editor; the embed is sent as a link",
                     {.blockId = embed->id});
    return embedLinkHtml(*embed);
  }
  const ArticleMediaRef* ref = nullptr;
  bool fits = false;
  const ArticleAsset* asset = nullptr;
  if (const auto* image = block.as<ArticleImage>()) {
    ref = &image->media;
    asset = assets.find(ref->mediaId);
    fits = asset && asset->media.isImage();
  } else if (const auto* video = block.as<ArticleVideo>()) {
    ref = &video->media;
    asset = assets.find(ref->mediaId);
    fits = asset && asset->media.isVideo();
  } else if (const auto* audio = block.as<ArticleAudio>()) {
    ref = &audio->media;
    asset = assets.find(ref->mediaId);
    fits = asset && asset->media.isAudio();
  } else {
    return semanticHtmlBlock(block, builder);
  }
  if (!fits) {
    builder.mediaUnavailable(block);
    return std::nullopt;
  }
  const std::string src = escapeHtml(asset->url);
  if (block.is<ArticleImage>()) return ghostImage(*ref, *asset);
  if (block.is<ArticleVideo>()) {
    return kHtmlCardBegin +
           ("<figure class=\"kg-card kg-video-card\"><video controls src=\"" + src + "\"></video>" +
            figcaptionHtml(ref->captionLine()) + "</figure>") +
           kHtmlCardEnd;
  }
  if (audioHtml) return audioHtml(*ref, *asset);
  return kHtmlCardBegin +
         ("<figure class=\"kg-card kg-audio-card\"><audio controls preload=\"metadata\" src=\"" +
          src + "\"></audio>" + figcaptionHtml(ref->captionLine()) + "</figure>") +
         kHtmlCardEnd;
}

}  // namespace

ArticleRender renderGhostHtml(const ArticleDocument& document, const ArticleAssets& assets,
                              const std::optional<std::string>& excerpt,
                              const std::string& platformName, const GhostAudioHtml& audioHtml) {
  ArticleReportBuilder builder(platformName);
  kGhostFieldSupport.reportFields(document, builder, excerpt);
  (void)articleCover(document, assets, builder);
  std::string out;
  for (const auto& block : document.blocks) {
    const auto html = ghostBlock(block, assets, builder, audioHtml);
    if (!html || html->empty()) continue;
    if (!out.empty()) out += '\n';
    out += *html;
  }
  return {std::move(out), builder.build()};
}

}  // namespace tolvara
