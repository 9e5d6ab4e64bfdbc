#include "article/npf_renderer.h"

#include "article/article_spans.h"
#include "article/semantic_html_renderer.h"
#include "audio/audio_tag_effects.h"
#include "util/safe_link.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr size_t kMaxCodePoints = 4096;
constexpr size_t kMaxAltUnits = 4096;

// An NPF text block holds at most 4,096 code points; longer text needs several blocks.
std::vector<std::string> chunks(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  size_t pieceStart = 0;
  size_t count = 0;
  while (pos < text.size()) {
    decodeUtf8At(text, pos);
    if (++count == kMaxCodePoints) {
      out.push_back(text.substr(pieceStart, pos - pieceStart));
      pieceStart = pos;
      count = 0;
    }
  }
  if (pieceStart < text.size() || out.empty()) out.push_back(text.substr(pieceStart));
  return out;
}

// The first 4,096 UTF-16 units, never splitting a surrogate pair.
std::string cutAltUtf16(const std::string& alt) {
  std::u16string units = toUtf16(alt);
  if (units.size() <= kMaxAltUnits) return alt;
  size_t cut = kMaxAltUnits;
  if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
  units.resize(cut);
  return toUtf8(units);
}

Json textBlock(const std::optional<std::string>& subtype, const std::string& text,
               Json formatting = Json::array()) {
  Json block{{"type", "text"}};
  if (subtype) block["subtype"] = *subtype;
  block["text"] = text;
  if (!formatting.empty()) block["formatting"] = std::move(formatting);
  return block;
}

Json mediaObject(const ArticleAsset& asset) {
  Json media{{"type", asset.media.mimeType}};
  if (auto id = asset.remoteIdText()) media["identifier"] = *id;
  if (asset.media.width) media["width"] = *asset.media.width;
  if (asset.media.height) media["height"] = *asset.media.height;
  return media;
}

class NpfWriter {
 public:
  NpfWriter(const ArticleAssets& assets, ArticleReportBuilder& builder)
      : assets_(assets), builder_(builder), name_(builder.platformName()) {}

  void head(const ArticleDocument& document, const std::string& title) {
    if (auto text = articleText(title)) single(textBlock("heading1", *text));
    if (auto text = articleText(document.subtitle)) single(textBlock("heading2", *text));
    if (document.cover) {
      const ArticleAsset* asset = assets_.find(document.cover->mediaId);
      if (!asset || !asset->media.isImage()) {
        builder_.dropped("media_unavailable", coverUnavailableMessage(name_), {.blockId = "cover"});
      } else if (auto block = image(*document.cover, *asset, "cover")) {
        single(std::move(*block));
      }
    }
  }

  void block(const ArticleBlock& block) {
    const std::string& id = block.id();
    if (const auto* paragraph = block.as<ArticleParagraph>()) {
      text(paragraph->spans, id, std::nullopt);
    } else if (const auto* heading = block.as<ArticleHeading>()) {
      text(heading->spans, id, heading->safeLevel() <= 2 ? "heading1" : "heading2");
    } else if (const auto* quote = block.as<ArticleQuote>()) {
      text(quote->spans, id, "quote");
      if (auto citation = articleText(quote->citation)) italicLine(*citation, id);
    } else if (const auto* list = block.as<ArticleList>()) {
      if (list->ordered && list->start != 1) {
        builder_.degraded("list_start",
                          name_ + " numbers every list from 1; this list started at " +
                              std::to_string(list->start),
                          {.blockId = id});
      }
      const std::string subtype = list->ordered ? "ordered-list-item" : "unordered-list-item";
      for (auto item : list->items) {
        for (auto& span : item) std::replace(span.text.begin(), span.text.end(), '\n', ' ');
        text(item, id, subtype);
      }
    } else if (const auto* code = block.as<ArticleCode>()) {
      builder_.degraded(
          "code_as_text",
          name_ + " has no code blocks; the code is monospaced text, without its empty lines",
          {.blockId = id});
      size_t start = 0;
      while (start <= code->code.size()) {
        const size_t newline = code->code.find('\n', start);
        const std::string line = code->code.substr(
            start, newline == std::string::npos ? std::string::npos : newline - start);
        if (!isBlank(line)) {
          for (auto& piece : chunks(line)) single(textBlock("chat", piece));
        }
        if (newline == std::string::npos) break;
        start = newline + 1;
      }
    } else if (block.is<ArticleDivider>()) {
      builder_.degraded("divider_as_text",
                        name_ + " has no dividers; a line of * * * stands for it", {.blockId = id});
      single(textBlock(std::nullopt, "* * *"));
    } else if (const auto* photo = block.as<ArticleImage>()) {
      const ArticleAsset* asset = assets_.find(photo->media.mediaId);
      if (!asset || !asset->media.isImage()) {
        builder_.mediaUnavailable(block);
      } else if (auto made = image(photo->media, *asset, id)) {
        single(std::move(*made));
      }
    } else if (const auto* gallery = block.as<ArticleGallery>()) {
      galleryBlock(*gallery);
    } else if (const auto* video = block.as<ArticleVideo>()) {
      const ArticleAsset* asset = assets_.find(video->media.mediaId);
      if (!asset || !asset->media.isVideo()) {
        builder_.mediaUnavailable(block);
        return;
      }
      single(Json{{"type", "video"}, {"media", mediaObject(*asset)}});
      const std::string caption = video->media.captionLine();
      if (!caption.empty()) {
        builder_.degraded("video_caption_as_text",
                          name_ + " videos have no caption; it goes in a line under the video",
                          {.blockId = id});
        italicLine(caption, id);
      }
    } else if (const auto* audio = block.as<ArticleAudio>()) {
      const ArticleAsset* asset = assets_.find(audio->media.mediaId);
      if (!asset || !asset->media.isAudio() || asset->url.empty()) {
        builder_.mediaUnavailable(block);
        return;
      }
      builder_.degraded("audio_as_link",
                        name_ + " gets the sound file as a link to it on your media host",
                        {.blockId = id});
      Json link{{"type", "link"}, {"url", asset->url}};
      auto title = articleText(audio->media.caption);
      if (!title) title = articleText(audioCaption(asset->media));
      if (title) link["title"] = *title;
      single(std::move(link));
    } else if (const auto* embed = block.as<ArticleEmbed>()) {
      const std::string url = trimSpace(embed->url);
      const auto caption = articleText(embed->caption);
      // An address of another scheme ("javascript:") is no link: it stays a line of text.
      if (!isSafeHref(url)) {
        text({{.text = caption.value_or(url)}}, id, std::nullopt);
        return;
      }
      Json link{{"type", "link"}, {"url", url}};
      if (caption) link["title"] = *caption;
      single(std::move(link));
    } else if (block.is<ArticleUnknownBlock>()) {
      builder_.unknown(block);
    }
  }

  Json result() {
    Json out{{"content", std::move(content_)}};
    const bool grouped =
        std::any_of(rows_.begin(), rows_.end(), [](const auto& row) { return row.size() > 1; });
    if (grouped) {
      Json display = Json::array();
      for (const auto& row : rows_) display.push_back(Json{{"blocks", row}});
      out["layout"] = Json::array({Json{{"type", "rows"}, {"display", std::move(display)}}});
    }
    return out;
  }

 private:
  size_t append(Json block) {
    content_.push_back(std::move(block));
    return content_.size() - 1;
  }

  void single(Json block) { rows_.push_back({append(std::move(block))}); }

  std::optional<Json> image(const ArticleMediaRef& ref, const ArticleAsset& asset,
                            const std::string& blockId) {
    if (photos_ == kNpfMaxPhotos) {
      builder_.dropped("too_many_images", name_ + " takes 30 photos per post; this one is left out",
                       {.blockId = blockId});
      return std::nullopt;
    }
    ++photos_;
    Json block{{"type", "image"}, {"media", Json::array({mediaObject(asset)})}};
    const std::string alt = cutAltUtf16(ref.altFor(asset.media));
    if (!alt.empty()) block["alt_text"] = alt;
    const std::string caption = ref.captionLine();
    if (!caption.empty()) block["caption"] = caption;
    return block;
  }

  void italicLine(const std::string& line, const std::string& blockId) {
    text({{.text = line, .marks = {ArticleMark::italic}}}, blockId, std::nullopt);
  }

  void text(const std::vector<ArticleSpan>& spans, const std::string& blockId,
            const std::optional<std::string>& subtype) {
    std::vector<std::vector<ArticleSpan>> lines(1);
    for (const auto& span : articleAutolinked(spans)) {
      size_t start = 0;
      bool first = true;
      while (true) {
        const size_t newline = span.text.find('\n', start);
        std::string piece = span.text.substr(
            start, newline == std::string::npos ? std::string::npos : newline - start);
        if (!first) lines.emplace_back();
        first = false;
        if (!piece.empty()) {
          lines.back().push_back(
              {.text = std::move(piece), .marks = span.marks, .link = span.link});
        }
        if (newline == std::string::npos) break;
        start = newline + 1;
      }
    }
    for (const auto& line : lines) {
      if (isBlank(articleSpansText(line))) continue;
      for (auto& block : textBlocks(line, subtype, blockId)) single(std::move(block));
    }
  }

  std::vector<Json> textBlocks(const std::vector<ArticleSpan>& spans,
                               const std::optional<std::string>& subtype,
                               const std::string& blockId) {
    const std::string text = articleSpansText(spans);
    if (codePointCount(text) > kMaxCodePoints) {
      builder_.degraded("long_line",
                        name_ +
                            " takes 4096 characters per block; a long line is cut in pieces "
                            "without its formatting",
                        {.blockId = blockId});
      std::vector<Json> out;
      for (const auto& piece : chunks(text)) out.push_back(textBlock(subtype, piece));
      return out;
    }
    Json formatting = Json::array();
    bool code = false;
    size_t offset = 0;
    for (const auto& span : spans) {
      const size_t length = codePointCount(span.text);
      const auto entry = [&](const char* type) {
        return Json{{"start", offset}, {"end", offset + length}, {"type", type}};
      };
      if (span.bold()) formatting.push_back(entry("bold"));
      if (span.italic()) formatting.push_back(entry("italic"));
      if (span.link) {
        Json link = entry("link");
        link["url"] = *span.link;
        formatting.push_back(std::move(link));
      }
      code = code || span.code();
      offset += length;
    }
    if (code) {
      builder_.degraded("inline_code", name_ + " has no inline code; it is plain text",
                        {.blockId = blockId});
    }
    return {textBlock(subtype, text, std::move(formatting))};
  }

  void galleryBlock(const ArticleGallery& gallery) {
    const std::vector<ArticleGalleryItem> kept = articleGalleryItems(gallery, assets_, builder_);
    if (kept.empty()) return;
    std::vector<size_t> indices;
    for (const auto& [ref, asset] : kept) {
      if (auto made = image(ref, *asset, gallery.id)) indices.push_back(append(std::move(*made)));
    }
    for (size_t i = 0; i < indices.size(); i += 3) {
      rows_.emplace_back(
          indices.begin() + static_cast<std::ptrdiff_t>(i),
          indices.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, indices.size())));
    }
    if (auto caption = articleText(gallery.caption)) {
      builder_.degraded("gallery_caption_as_text",
                        name_ +
                            " galleries have no caption of their own; it goes in a line under "
                            "the photos",
                        {.blockId = gallery.id});
      italicLine(*caption, gallery.id);
    }
  }

  const ArticleAssets& assets_;
  ArticleReportBuilder& builder_;
  const std::string name_;
  Json content_ = Json::array();
  std::vector<std::vector<size_t>> rows_;
  int photos_ = 0;
};

}  // namespace

ArticleRender renderNpf(const ArticleDocument& document, const ArticleAssets& assets,
                        const std::string& platformName, const std::string& title) {
  ArticleReportBuilder builder(platformName);
  kNpfFieldSupport.reportFields(document, builder);
  NpfWriter writer(assets, builder);
  writer.head(document, title);
  for (const auto& block : document.blocks) writer.block(block);
  return {writer.result(), builder.build()};
}

}  // namespace tolvara
