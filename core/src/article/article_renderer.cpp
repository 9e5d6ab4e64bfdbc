#include "article/article_renderer.h"

#include <list>
#include <memory>
#include <mutex>

#include "article/article_block_reports.h"
#include "article/ghost_renderer.h"
#include "article/gutenberg_renderer.h"
#include "article/markdown_renderer.h"
#include "article/npf_renderer.h"
#include "article/portable_text_renderer.h"
#include "article/semantic_html_renderer.h"
#include "article/x_article_renderer.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr const char* kReportTitle = "Title";

std::string placeholderName(const ArticleMediaRef& ref, const ArticleAssets& assets) {
  const ArticleAsset* asset = assets.find(ref.mediaId);
  if (asset && asset->media.fileName && !isBlank(*asset->media.fileName)) {
    return trimSpace(*asset->media.fileName);
  }
  if (ref.caption && !isBlank(*ref.caption)) return trimSpace(*ref.caption);
  return "file";
}

// The raw placeholder line(s) standing for a media block, or nothing for other blocks.
std::optional<std::string> placeholderLines(const ArticleBlock& block,
                                            const ArticleAssets& assets) {
  if (const auto* image = block.as<ArticleImage>()) {
    return "[Photo: " + placeholderName(image->media, assets) + "]";
  }
  if (const auto* video = block.as<ArticleVideo>()) {
    return "[Video: " + placeholderName(video->media, assets) + "]";
  }
  if (const auto* audio = block.as<ArticleAudio>()) {
    return "[Sound: " + placeholderName(audio->media, assets) + "]";
  }
  if (const auto* gallery = block.as<ArticleGallery>()) {
    std::string lines;
    for (const auto& ref : gallery->items) {
      if (!lines.empty()) lines += '\n';
      lines += "[Photo: " + placeholderName(ref, assets) + "]";
    }
    return lines;
  }
  return std::nullopt;
}

// The composer asks for one report several times per edit: the resolver for each network, then
// each account's preview section. Rendering a long article is the costly part and a report
// depends only on these inputs, so the last few answers are kept.
class ReportCache {
 public:
  std::optional<ArticleRenderReport> find(const ArticleDocument& document, ArticleFormat format,
                                          const std::optional<std::string>& excerpt,
                                          const std::vector<MediaAttachment>& media,
                                          const std::string& platformName) {
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->format == format && it->platformName == platformName && it->excerpt == excerpt &&
          it->media == media && it->document == document) {
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().report;
      }
    }
    return std::nullopt;
  }

  void add(const ArticleDocument& document, ArticleFormat format,
           const std::optional<std::string>& excerpt, const std::vector<MediaAttachment>& media,
           const std::string& platformName, const ArticleRenderReport& report) {
    const std::lock_guard lock(mutex_);
    entries_.push_front({document, format, excerpt, media, platformName, report});
    if (entries_.size() > kEntries) entries_.pop_back();
  }

 private:
  // One per article format, with room for a variant that adds the link paragraph.
  static constexpr std::size_t kEntries = 16;
  struct Entry {
    ArticleDocument document;
    ArticleFormat format;
    std::optional<std::string> excerpt;
    std::vector<MediaAttachment> media;
    std::string platformName;
    ArticleRenderReport report;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;
};

ReportCache& reportCache() {
  static ReportCache cache;
  return cache;
}

// Typing changes one block of the article at a time, so each rendering context keeps the reports
// of the blocks it rendered last and renders only the changed blocks again.
class BlockReportContexts {
 public:
  struct Context {
    ArticleFormat format;
    std::string platformName;
    std::optional<std::string> excerpt;
    std::vector<MediaAttachment> media;
    std::mutex mutex;  // guards reports
    ArticleBlockReports reports;
  };

  std::shared_ptr<Context> find(ArticleFormat format, const std::optional<std::string>& excerpt,
                                const std::vector<MediaAttachment>& media,
                                const std::string& platformName) {
    const std::lock_guard lock(mutex_);
    for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
      const Context& c = **it;
      if (c.format == format && c.platformName == platformName && c.excerpt == excerpt &&
          c.media == media) {
        contexts_.splice(contexts_.begin(), contexts_, it);
        return contexts_.front();
      }
    }
    auto context = std::make_shared<Context>();
    context->format = format;
    context->platformName = platformName;
    context->excerpt = excerpt;
    context->media = media;
    contexts_.push_front(context);
    if (contexts_.size() > kContexts) contexts_.pop_back();
    return context;
  }

 private:
  static constexpr std::size_t kContexts = 16;
  std::mutex mutex_;
  std::list<std::shared_ptr<Context>> contexts_;
};

BlockReportContexts& blockReportContexts() {
  static BlockReportContexts contexts;
  return contexts;
}

// NPF counts photos across the whole post; near its limit a block's report depends on the
// blocks before it.
bool reportsBlockByBlock(const ArticleDocument& document, ArticleFormat format) {
  if (format != ArticleFormat::tumblrNpf) return true;
  std::size_t photos = document.cover ? 1 : 0;
  for (const auto& block : document.blocks) photos += block.mediaRefs().size();
  return photos < static_cast<std::size_t>(kNpfMaxPhotos);
}

}  // namespace

ArticleRender ArticleRenderer::render(const ArticleDocument& document, ArticleFormat format,
                                      const ArticleAssets& assets,
                                      const std::optional<std::string>& excerpt,
                                      const std::string& platformName) {
  switch (format) {
    case ArticleFormat::gutenberg:
      return renderGutenberg(document, assets, platformName);
    case ArticleFormat::ghostHtml:
      return renderGhostHtml(document, assets, excerpt, platformName);
    case ArticleFormat::portableText:
      return renderPortableText(document, assets, "k", platformName);
    case ArticleFormat::devtoMarkdown:
      return renderMarkdown(document, assets, ArticleMarkdownDialect::devto, platformName,
                            {.excerptOverride = excerpt});
    case ArticleFormat::hashnodeMarkdown:
      return renderMarkdown(document, assets, ArticleMarkdownDialect::hashnode, platformName);
    case ArticleFormat::writeFreelyMarkdown:
      return renderMarkdown(document, assets, ArticleMarkdownDialect::writeFreely, platformName);
    case ArticleFormat::micropubHtml:
      return renderSemanticHtml(document, assets, kMicropubFieldSupport, platformName);
    case ArticleFormat::tumblrNpf:
      return renderNpf(document, assets, platformName, kReportTitle);
    case ArticleFormat::handoffHtml:
      return renderSemanticHtml(document, assets, kHandoffFieldSupport, platformName, true);
    case ArticleFormat::xArticle:
      return renderXArticle(document, assets, platformName, kReportTitle);
  }
  return {std::string(), ArticleRenderReport::empty()};
}

ArticleRenderReport ArticleRenderer::report(const ArticleDocument& document, ArticleFormat format,
                                            const std::optional<std::string>& excerpt,
                                            const std::vector<MediaAttachment>& media,
                                            const std::string& platformName) {
  if (auto known = reportCache().find(document, format, excerpt, media, platformName)) {
    return std::move(*known);
  }
  const ArticleAssets assets = ArticleAssets::placeholders(media);
  const auto renderReport = [&](const ArticleDocument& part) {
    return render(part, format, assets, excerpt, platformName).report;
  };
  ArticleRenderReport report;
  if (reportsBlockByBlock(document, format)) {
    const auto context = blockReportContexts().find(format, excerpt, media, platformName);
    const std::lock_guard lock(context->mutex);
    report = context->reports.report(document, renderReport);
  } else {
    report = renderReport(document);
  }
  reportCache().add(document, format, excerpt, media, platformName, report);
  return report;
}

ArticleRenderReport ArticleRenderer::reportFor(const PostVariant& variant,
                                               const PlatformDescriptor& descriptor,
                                               PlatformTier tier) {
  if (!variant.article || !descriptor.articleFormat) return ArticleRenderReport::empty();
  const ArticleFormat format =
      tier == PlatformTier::handoff ? ArticleFormat::handoffHtml : *descriptor.articleFormat;
  return report(*variant.article, format, excerptOption(variant.extra, format), variant.media,
                descriptor.displayName);
}

std::optional<std::string> ArticleRenderer::excerptOption(const Json& extra, ArticleFormat format) {
  const char* key = nullptr;
  switch (format) {
    case ArticleFormat::devtoMarkdown:
      key = "description";
      break;
    case ArticleFormat::gutenberg:
    case ArticleFormat::ghostHtml:
    case ArticleFormat::portableText:
      key = "excerpt";
      break;
    default:
      return std::nullopt;
  }
  if (!extra.is_object()) return std::nullopt;
  const auto it = extra.find(key);
  if (it == extra.end() || !it->is_string()) return std::nullopt;
  return articleText(it->get<std::string>());
}

ArticleHandoff ArticleRenderer::handoff(const ArticleDocument& document,
                                        const std::vector<MediaAttachment>& media,
                                        const std::string& platformName) {
  const ArticleAssets assets = ArticleAssets::placeholders(media);
  ArticleRender html =
      renderSemanticHtml(document, assets, kHandoffFieldSupport, platformName, true);

  // Placeholder lines are written as they are (the user reads and replaces them); every other
  // block is rendered as CommonMark on its own, which is what the whole-document rendering
  // would give for it, since blocks are rendered independently and joined by a blank line.
  std::vector<std::string> fragments;
  if (document.cover)
    fragments.push_back("[Photo: " + placeholderName(*document.cover, assets) + "]");
  for (const auto& block : document.blocks) {
    std::string fragment;
    if (auto lines = placeholderLines(block, assets)) {
      fragment = std::move(*lines);
    } else {
      const ArticleDocument single{.blocks = {block}};
      fragment = renderMarkdown(single, ArticleAssets::empty(), ArticleMarkdownDialect::commonMark,
                                platformName)
                     .text();
    }
    if (!fragment.empty()) fragments.push_back(std::move(fragment));
  }
  std::string markdown;
  for (size_t i = 0; i < fragments.size(); ++i) {
    if (i > 0) markdown += "\n\n";
    markdown += fragments[i];
  }
  return {html.text(), std::move(markdown), std::move(html.report)};
}

}  // namespace tolvara
