#include "article/x_article_renderer.h"

#include "article/article_code.h"
#include "article/article_spans.h"
#include "article/semantic_html_renderer.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::optional<Json> mediaItem(const ArticleAsset& asset) {
  const auto id = asset.remoteIdText();
  if (!id) return std::nullopt;
  return Json{
      {"media_category", asset.media.kind() == MediaKind::gif ? "tweet_gif" : "tweet_image"},
      {"media_id", *id}};
}

class XWriter {
 public:
  XWriter(const ArticleAssets& assets, ArticleReportBuilder& builder)
      : assets_(assets), builder_(builder), name_(builder.platformName()) {}

  void block(const ArticleBlock& block) {
    const std::string& id = block.id();
    if (const auto* paragraph = block.as<ArticleParagraph>()) {
      textBlock(paragraph->spans, "unstyled", id);
    } else if (const auto* heading = block.as<ArticleHeading>()) {
      textBlock(heading->spans, heading->safeLevel() <= 2 ? "header-one" : "header-two", id);
    } else if (const auto* quote = block.as<ArticleQuote>()) {
      auto spans = quote->spans;
      if (quote->citation && !isBlank(*quote->citation)) {
        spans.push_back(
            {.text = "\n" + trimSpace(*quote->citation), .marks = {ArticleMark::italic}});
      }
      textBlock(spans, "blockquote", id);
    } else if (const auto* list = block.as<ArticleList>()) {
      if (list->ordered && list->start != 1) {
        builder_.degraded("list_start",
                          name_ + " numbers every list from 1; this list started at " +
                              std::to_string(list->start),
                          {.blockId = id});
      }
      for (const auto& item : list->items) {
        textBlock(item, list->ordered ? "ordered-list-item" : "unordered-list-item", id);
      }
    } else if (const auto* code = block.as<ArticleCode>()) {
      const std::string fence = codeFence(code->code);
      atomic(entity("markdown", "mutable",
                    Json{{"markdown", fence + cleanCodeLanguage(code->language) + "\n" +
                                          code->code + "\n" + fence}}));
    } else if (block.is<ArticleDivider>()) {
      atomic(entity("divider", "immutable", Json::object()));
    } else if (const auto* image = block.as<ArticleImage>()) {
      const ArticleAsset* asset = assets_.find(image->media.mediaId);
      const auto item = asset && asset->media.isImage() ? mediaItem(*asset) : std::nullopt;
      if (!item) {
        builder_.mediaUnavailable(block);
        return;
      }
      imageEntity(Json::array({*item}), image->media.captionLine());
    } else if (const auto* gallery = block.as<ArticleGallery>()) {
      galleryBlock(*gallery);
    } else if (const auto* video = block.as<ArticleVideo>()) {
      if (assets_.find(video->media.mediaId)) {
        builder_.dropped("no_video",
                         name_ + " Articles take no video through the API; the video is left out",
                         {.blockId = id});
      } else {
        builder_.mediaUnavailable(block);
      }
    } else if (block.is<ArticleAudio>()) {
      builder_.dropped("no_audio", name_ + " Articles take no sound file; it is left out",
                       {.blockId = id});
    } else if (const auto* embed = block.as<ArticleEmbed>()) {
      embedBlock(*embed);
    } else if (block.is<ArticleUnknownBlock>()) {
      builder_.unknown(block);
    }
  }

  Json contentState() {
    return Json{{"blocks", std::move(blocks_)}, {"entities", std::move(entities_)}};
  }

 private:
  int entity(const char* type, const char* mutability, Json data) {
    const int key = static_cast<int>(entities_.size());
    entities_.push_back(Json{
        {"key", std::to_string(key)},
        {"value", Json{{"type", type}, {"mutability", mutability}, {"data", std::move(data)}}}});
    return key;
  }

  std::string nextKey() { return "b" + std::to_string(blockCounter_++); }

  void atomic(int entityKey) {
    blocks_.push_back(Json{
        {"key", nextKey()},
        {"text", " "},
        {"type", "atomic"},
        {"inline_style_ranges", Json::array()},
        {"entity_ranges", Json::array({Json{{"offset", 0}, {"length", 1}, {"key", entityKey}}})}});
  }

  void imageEntity(Json items, const std::string& caption) {
    Json data{{"media_items", std::move(items)}};
    if (!caption.empty()) data["caption"] = caption;
    atomic(entity("image", "immutable", std::move(data)));
  }

  void textBlock(const std::vector<ArticleSpan>& input, const char* type,
                 const std::string& blockId) {
    const auto spans = articleAutolinked(input);
    std::string text;
    size_t offset = 0;  // UTF-16 units of `text`
    Json styles = Json::array();
    Json entityRanges = Json::array();
    bool code = false;
    const auto appendSpan = [&](const ArticleSpan& span) {
      const size_t length = utf16Length(span.text);
      if (span.bold())
        styles.push_back(Json{{"offset", offset}, {"length", length}, {"style", "bold"}});
      if (span.italic()) {
        styles.push_back(Json{{"offset", offset}, {"length", length}, {"style", "italic"}});
      }
      code = code || span.code();
      text += span.text;
      offset += length;
    };
    for (const auto& run : articleLinkRuns(spans)) {
      const size_t start = offset;
      for (size_t i = run.begin; i < run.end; ++i) appendSpan(spans[i]);
      if (run.linked(spans)) {
        const int key = entity("link", "mutable", Json{{"url", *spans[run.begin].link}});
        entityRanges.push_back(Json{{"offset", start}, {"length", offset - start}, {"key", key}});
      }
    }
    if (code) {
      builder_.degraded("inline_code", name_ + " Articles have no inline code; it is plain text",
                        {.blockId = blockId});
    }
    if (text.empty()) return;
    blocks_.push_back(Json{{"key", nextKey()},
                           {"text", text},
                           {"type", type},
                           {"inline_style_ranges", std::move(styles)},
                           {"entity_ranges", std::move(entityRanges)}});
  }

  void galleryBlock(const ArticleGallery& gallery) {
    Json items = Json::array();
    std::vector<ArticleGalleryItem> kept;
    for (const auto& ref : gallery.items) {
      const ArticleAsset* asset = assets_.find(ref.mediaId);
      if (!asset || !asset->media.isImage()) continue;
      if (auto item = mediaItem(*asset)) {
        items.push_back(std::move(*item));
        kept.push_back({ref, asset});
      }
    }
    if (kept.empty()) {
      builder_.mediaUnavailable(ArticleBlock(gallery));
      return;
    }
    if (kept.size() < gallery.items.size()) {
      reportGalleryPartial(gallery, gallery.items.size() - kept.size(), builder_);
    }
    const bool photoCaptions = std::any_of(
        kept.begin(), kept.end(), [](const auto& item) { return item.ref.hasCaptionLine(); });
    if (photoCaptions) {
      builder_.degraded(
          "gallery_captions",
          name_ + " galleries have one caption; the photos' own captions are added to it",
          {.blockId = gallery.id});
    }
    imageEntity(std::move(items), galleryCaption(gallery, kept));
  }

  void embedBlock(const ArticleEmbed& embed) {
    const std::string url = trimSpace(embed.url);
    const std::string caption = embed.caption ? trimSpace(*embed.caption) : std::string();
    if (const auto number = xPostNumber(url)) {
      atomic(entity("post", "immutable", Json{{"post_id", *number}}));
      if (!caption.empty()) {
        builder_.degraded(
            "embed_caption_as_text",
            name_ + " embedded posts have no caption; it goes in a line under the post",
            {.blockId = embed.id});
        textBlock({{.text = caption, .marks = {ArticleMark::italic}}}, "unstyled", embed.id);
      }
      return;
    }
    builder_.degraded("embed_as_link", name_ + " Articles embed only X posts; this embed is a link",
                      {.blockId = embed.id});
    // Unsafe addresses lose the link in textBlock's link check.
    textBlock({{.text = caption.empty() ? url : caption, .link = url}}, "unstyled", embed.id);
  }

  const ArticleAssets& assets_;
  ArticleReportBuilder& builder_;
  const std::string name_;
  Json blocks_ = Json::array();
  Json entities_ = Json::array();
  int blockCounter_ = 0;
};

}  // namespace

const std::regex& xPostUrl() {
  static const std::regex pattern(
      R"(^https?://(?:www\.|mobile\.)?(?:x\.com|twitter\.com)/[A-Za-z0-9_]{1,15}/status(?:es)?/([0-9]{1,19})(?:[/?#][\s\S]*)?$)");
  return pattern;
}

std::optional<std::string> xPostNumber(std::string_view url) {
  const std::string trimmed = trimSpace(url);
  std::smatch match;
  if (!std::regex_match(trimmed, match, xPostUrl())) return std::nullopt;
  return match[1].str();
}

ArticleRender renderXArticle(const ArticleDocument& document, const ArticleAssets& assets,
                             const std::string& platformName, const std::string& title) {
  ArticleReportBuilder builder(platformName);
  kXArticleFieldSupport.reportFields(document, builder);
  std::optional<Json> cover;
  if (document.cover) {
    const ArticleAsset* asset = assets.find(document.cover->mediaId);
    if (asset && asset->media.isImage()) cover = mediaItem(*asset);
    if (!cover) {
      builder.dropped("media_unavailable", coverUnavailableMessage(platformName),
                      {.blockId = "cover"});
    }
  }
  XWriter writer(assets, builder);
  for (const auto& block : document.blocks) writer.block(block);
  Json out{{"title", title}, {"content_state", writer.contentState()}};
  if (cover) out["cover_media"] = std::move(*cover);
  return {std::move(out), builder.build()};
}

}  // namespace tolvara
