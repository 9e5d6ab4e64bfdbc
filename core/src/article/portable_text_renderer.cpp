#include "article/portable_text_renderer.h"

#include "article/article_code.h"
#include "article/article_spans.h"
#include "article/semantic_html_renderer.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

struct ListFields {
  std::string listItem;  // "number" or "bullet"
  std::optional<std::string> listId = std::nullopt;
  std::optional<std::int64_t> listStart = std::nullopt;
};

Json assetRef(const ArticleAsset& asset) {
  return Json{{"_ref", asset.remoteIdText().value_or(asset.url)}, {"url", asset.url}};
}

void putSize(Json& object, const ArticleAsset& asset) {
  const Json& meta = asset.meta;
  if (meta.is_object() && meta.contains("width")) {
    object["width"] = meta["width"];
  } else if (asset.media.width) {
    object["width"] = *asset.media.width;
  }
  if (meta.is_object() && meta.contains("height")) {
    object["height"] = meta["height"];
  } else if (asset.media.height) {
    object["height"] = *asset.media.height;
  }
}

Json imageObject(const std::string& key, const ArticleMediaRef& ref, const ArticleAsset& asset) {
  Json image{{"_type", "image"}, {"_key", key}, {"asset", assetRef(asset)}};
  const std::string alt = ref.altFor(asset.media);
  if (!alt.empty()) image["alt"] = alt;
  if (ref.hasCaptionLine()) image["caption"] = ref.captionLine();
  putSize(image, asset);
  for (const char* name : {"blurhash", "dominantColor"}) {
    if (asset.meta.is_object() && asset.meta.contains(name)) image[name] = asset.meta[name];
  }
  return image;
}

class PortableTextWriter {
 public:
  PortableTextWriter(const ArticleAssets& assets, std::string keyPrefix,
                     ArticleReportBuilder& builder)
      : assets_(assets), prefix_(std::move(keyPrefix)), builder_(builder) {}

  void block(const ArticleBlock& block) {
    if (const auto* paragraph = block.as<ArticleParagraph>()) {
      if (!paragraph->spans.empty()) textBlock(paragraph->spans, "normal");
    } else if (const auto* heading = block.as<ArticleHeading>()) {
      textBlock(heading->spans, "h" + std::to_string(heading->safeLevel()));
    } else if (const auto* quote = block.as<ArticleQuote>()) {
      auto spans = quote->spans;
      if (quote->citation && !isBlank(*quote->citation)) {
        spans.push_back(
            {.text = "\n" + trimSpace(*quote->citation), .marks = {ArticleMark::italic}});
      }
      textBlock(spans, "blockquote");
    } else if (const auto* list = block.as<ArticleList>()) {
      ListFields fields{.listItem = list->ordered ? "number" : "bullet"};
      if (list->ordered) {
        fields.listId = prefix_ + "l" + std::to_string(listCounter_++);
        fields.listStart = list->start;
      }
      for (const auto& item : list->items) textBlock(item, "normal", fields);
    } else if (const auto* code = block.as<ArticleCode>()) {
      Json object{{"_type", "code"}, {"_key", nextKey()}, {"code", code->code}};
      const std::string language = cleanCodeLanguage(code->language);
      if (!language.empty()) object["language"] = language;
      out_.push_back(std::move(object));
    } else if (block.is<ArticleDivider>()) {
      out_.push_back(Json{{"_type", "break"}, {"_key", nextKey()}, {"style", "lineBreak"}});
    } else if (const auto* image = block.as<ArticleImage>()) {
      const ArticleAsset* asset = assets_.find(image->media.mediaId);
      if (!asset || !asset->media.isImage()) {
        builder_.mediaUnavailable(block);
      } else {
        out_.push_back(imageObject(nextKey(), image->media, *asset));
      }
    } else if (const auto* gallery = block.as<ArticleGallery>()) {
      galleryBlock(*gallery);
    } else if (const auto* video = block.as<ArticleVideo>()) {
      const ArticleAsset* asset = assets_.find(video->media.mediaId);
      if (!asset || !asset->media.isVideo()) {
        builder_.mediaUnavailable(block);
      } else {
        Json object{{"_type", "video"}, {"_key", nextKey()}, {"asset", assetRef(*asset)}};
        if (video->media.hasCaptionLine()) object["caption"] = video->media.captionLine();
        putSize(object, *asset);
        out_.push_back(std::move(object));
      }
    } else if (const auto* audio = block.as<ArticleAudio>()) {
      const ArticleAsset* asset = assets_.find(audio->media.mediaId);
      if (!asset || !asset->media.isAudio()) {
        builder_.mediaUnavailable(block);
      } else {
        builder_.dropped(
            "no_audio_block",
            builder_.platformName() + " has no sound block; the sound file is left out",
            {.blockId = audio->id});
      }
    } else if (const auto* embed = block.as<ArticleEmbed>()) {
      builder_.degraded(
          "embed_as_link",
          builder_.platformName() + " has no embed block for any address; the embed is a link",
          {.blockId = embed->id});
      const std::string address = trimSpace(embed->url);
      const std::string caption = embed->caption ? trimSpace(*embed->caption) : std::string();
      // Unsafe addresses lose the link in textBlock's link check.
      textBlock({{.text = caption.empty() ? address : caption, .link = address}}, "normal");
    } else if (block.is<ArticleUnknownBlock>()) {
      builder_.unknown(block);
    }
  }

  Json take() { return std::move(out_); }

 private:
  std::string nextKey() { return prefix_ + std::to_string(blockCounter_++); }

  void textBlock(const std::vector<ArticleSpan>& input, const std::string& style,
                 const std::optional<ListFields>& list = std::nullopt) {
    const std::string key = nextKey();
    const auto spans = articleAutolinked(input);
    Json markDefs = Json::array();
    Json children = Json::array();
    std::vector<std::string> addresses;
    for (size_t i = 0; i < spans.size(); ++i) {
      const ArticleSpan& span = spans[i];
      Json marks = Json::array();
      if (span.bold()) marks.push_back("strong");
      if (span.italic()) marks.push_back("em");
      if (span.code()) marks.push_back("code");
      if (span.link) {
        auto found = std::find(addresses.begin(), addresses.end(), *span.link);
        const size_t index = static_cast<size_t>(found - addresses.begin());
        const std::string defKey = key + "l" + std::to_string(index);
        if (found == addresses.end()) {
          addresses.push_back(*span.link);
          markDefs.push_back(Json{{"_type", "link"}, {"_key", defKey}, {"href", *span.link}});
        }
        marks.push_back(defKey);
      }
      children.push_back(Json{{"_type", "span"},
                              {"_key", key + "s" + std::to_string(i)},
                              {"text", span.text},
                              {"marks", std::move(marks)}});
    }
    if (children.empty()) {
      children.push_back(
          Json{{"_type", "span"}, {"_key", key + "s0"}, {"text", ""}, {"marks", Json::array()}});
    }
    Json object{{"_type", "block"}, {"_key", key}, {"style", style}};
    if (list) {
      object["listItem"] = list->listItem;
      object["level"] = 1;
      if (list->listId) object["listId"] = *list->listId;
      if (list->listStart) object["listStart"] = *list->listStart;
    }
    object["markDefs"] = std::move(markDefs);
    object["children"] = std::move(children);
    out_.push_back(std::move(object));
  }

  void galleryBlock(const ArticleGallery& gallery) {
    const std::vector<ArticleGalleryItem> items = articleGalleryItems(gallery, assets_, builder_);
    if (items.empty()) return;
    const std::string key = nextKey();
    Json images = Json::array();
    for (size_t i = 0; i < items.size(); ++i) {
      images.push_back(imageObject(key + "g" + std::to_string(i), items[i].ref, *items[i].asset));
    }
    out_.push_back(Json{{"_type", "gallery"}, {"_key", key}, {"images", std::move(images)}});
    if (gallery.caption && !isBlank(*gallery.caption)) {
      builder_.degraded("gallery_caption_as_text",
                        builder_.platformName() +
                            " galleries have no caption of their own; it goes in a line under the "
                            "gallery",
                        {.blockId = gallery.id});
      textBlock({{.text = trimSpace(*gallery.caption), .marks = {ArticleMark::italic}}}, "normal");
    }
  }

  const ArticleAssets& assets_;
  std::string prefix_;
  ArticleReportBuilder& builder_;
  Json out_ = Json::array();
  int blockCounter_ = 0;
  int listCounter_ = 0;
};

}  // namespace

ArticleRender renderPortableText(const ArticleDocument& document, const ArticleAssets& assets,
                                 const std::string& keyPrefix, const std::string& platformName) {
  ArticleReportBuilder builder(platformName);
  kPortableTextFieldSupport.reportFields(document, builder);
  if (document.cover) {
    const ArticleAsset* asset = assets.find(document.cover->mediaId);
    if (!asset || !asset->media.isImage()) {
      builder.dropped("media_unavailable", coverUnavailableMessage(platformName),
                      {.blockId = "cover"});
    }
  }
  PortableTextWriter writer(assets, keyPrefix, builder);
  for (const auto& block : document.blocks) writer.block(block);
  return {writer.take(), builder.build()};
}

}  // namespace tolvara
