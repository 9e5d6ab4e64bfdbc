#include "article/markdown_renderer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>

#include "article/article_code.h"
#include "article/article_field_support.h"
#include "article/article_spans.h"
#include "article/semantic_html_renderer.h"
#include "audio/audio_tag_effects.h"
#include "text/url_detector.h"
#include "util/joined.h"
#include "util/replace_all.h"
#include "util/safe_link.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::string_view kHardBreak = "  \n";

size_t leadingJsSpaceBytes(std::string_view line) {
  size_t pos = 0;
  while (pos < line.size()) {
    size_t next = pos;
    if (!isEcmaScriptSpace(decodeUtf8At(line, next))) break;
    pos = next;
  }
  return pos;
}

bool restIsJsSpace(std::string_view text) {
  return leadingJsSpaceBytes(text) == text.size();
}

// A leading "#", a "-" or "+" before white space or the end, or a line of only "-" or only
// "=" (trailing white space allowed): the position of the marker, or npos.
size_t blockMarkerAt(std::string_view line) {
  const size_t lead = leadingJsSpaceBytes(line);
  if (lead >= line.size()) return std::string_view::npos;
  const char c = line[lead];
  if (c == '#') return lead;
  if (c == '-' || c == '+') {
    const std::string_view after = line.substr(lead + 1);
    size_t probe = 0;
    if (after.empty() || isEcmaScriptSpace(decodeUtf8At(after, probe))) return lead;
  }
  if (c == '-' || c == '=') {
    size_t end = lead;
    while (end < line.size() && line[end] == c) ++end;
    if (restIsJsSpace(line.substr(end))) return lead;
  }
  return std::string_view::npos;
}

// Up to nine digits after the leading white space followed by "." or ")" and white space or
// the end: the position of the "." or ")", or npos.
size_t orderedMarkerAt(std::string_view line) {
  const size_t lead = leadingJsSpaceBytes(line);
  size_t end = lead;
  while (end < line.size() && end - lead < 10 && line[end] >= '0' && line[end] <= '9') ++end;
  const size_t digits = end - lead;
  if (digits == 0 || digits > 9 || end >= line.size()) return std::string_view::npos;
  if (line[end] != '.' && line[end] != ')') return std::string_view::npos;
  const std::string_view after = line.substr(end + 1);
  size_t probe = 0;
  if (after.empty() || isEcmaScriptSpace(decodeUtf8At(after, probe))) return end;
  return std::string_view::npos;
}

bool isEntityStart(std::string_view text, size_t amp) {
  size_t pos = amp + 1;
  if (pos < text.size() && text[pos] == '#') ++pos;
  const size_t first = pos;
  while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos > first && pos < text.size() && text[pos] == ';';
}

bool hasAny(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

bool hasWhitespace(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (isEcmaScriptSpace(decodeUtf8At(text, pos))) return true;
  }
  return false;
}

// Leading white space, core and trailing white space of a text (all leading when blank).
struct Cut {
  std::string_view lead, core, tail;
};
Cut cutSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t next = start;
    if (!isEcmaScriptSpace(decodeUtf8At(text, next))) break;
    start = next;
  }
  if (start == text.size()) return {text, {}, {}};
  size_t end = text.size();
  while (end > start) {
    size_t begin = end;
    if (!isEcmaScriptSpace(decodeUtf8Before(text, begin, start))) break;
    end = begin;
  }
  return {text.substr(0, start), text.substr(start, end - start), text.substr(end)};
}

// A link inside "<" and ">": spaces and ">" percent-encoded, and also "<" and line ends, which
// would otherwise end the destination early and let the rest of the address be read as
// Markdown of its own.
std::string angleDestination(const std::string& link) {
  std::string out;
  for (const char c : link) {
    switch (c) {
      case ' ':
        out += "%20";
        break;
      case '>':
        out += "%3E";
        break;
      case '<':
        out += "%3C";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string markedMd(const ArticleSpan& span) {
  std::string out;
  if (span.code()) {
    std::string t = replaceAll(span.text, "\n", " ");
    const std::string delimiter = t.find('`') != std::string::npos ? "``" : "`";
    if (!t.empty() && (t.front() == '`' || t.back() == '`')) t = " " + t + " ";
    out = delimiter + t + delimiter;
    if (span.italic()) out = "*" + out + "*";
    if (span.bold()) out = "**" + out + "**";
    return out;
  }
  const Cut cut = cutSpace(span.text);
  if (cut.core.empty()) return markdownEscape(span.text);
  out = markdownEscape(cut.core);
  if (span.italic()) out = "*" + out + "*";
  if (span.bold()) out = "**" + out + "**";
  return markdownEscape(cut.lead) + out + markdownEscape(cut.tail);
}

std::string plainWithAutolinks(std::string_view text) {
  std::string out;
  std::string pending;
  for (const auto& piece : schemeLinkPieces(text)) {
    if (piece.isLink && !hasWhitespace(piece.text) && !hasAny(piece.text, "<>")) {
      out += markdownEscape(pending);
      pending.clear();
      out += "<" + piece.text + ">";
    } else {
      pending += piece.text;
    }
  }
  return out + markdownEscape(pending);
}

std::string imageMd(const ArticleMediaRef& ref, const ArticleAsset& asset) {
  std::string alt;
  for (const char c : ref.altFor(asset.media)) {
    if (c == '[' || c == ']' || c == '\n' || c == '\r') {
      alt += ' ';
    } else if (c != '\\') {
      alt += c;
    }
  }
  alt = trimSpace(alt);
  std::string destination = asset.url;
  if (hasWhitespace(destination) || hasAny(destination, "()")) {
    destination = "<" + replaceAll(destination, " ", "%20") + ">";
  }
  return "![" + alt + "](" + destination + ")";
}

std::string captionParagraph(std::string_view caption) {
  return "*" + markdownEscape(caption) + "*";
}

ArticleFieldSupport supportOf(ArticleMarkdownDialect dialect) {
  switch (dialect) {
    case ArticleMarkdownDialect::devto:
      return {.cover = true, .excerpt = true, .canonicalUrl = true, .drafts = true};
    case ArticleMarkdownDialect::hashnode:
      return {.cover = true, .subtitle = true, .slug = true, .canonicalUrl = true};
    case ArticleMarkdownDialect::writeFreely:
      return {.slug = true, .coverInBody = true};
    case ArticleMarkdownDialect::commonMark:
      return {.excerpt = true, .coverInBody = true};
  }
  return {};
}

// A Unicode letter, number or "_" is kept in a hashtag.
std::string hashtagBody(std::string_view tag) {
  std::string out;
  size_t pos = 0;
  while (pos < tag.size()) {
    const char32_t c = decodeUtf8At(tag, pos);
    const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
    if (c == U'_' || (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0) appendUtf8(out, c);
  }
  return out;
}

class MarkdownWriter {
 public:
  MarkdownWriter(const ArticleAssets& assets, ArticleMarkdownDialect dialect,
                 ArticleReportBuilder& builder)
      : assets_(assets), dialect_(dialect), builder_(builder) {}

  std::optional<std::string> block(const ArticleBlock& block) {
    if (const auto* paragraph = block.as<ArticleParagraph>()) {
      return markdownInline(paragraph->spans);
    }
    if (const auto* heading = block.as<ArticleHeading>()) {
      return std::string(static_cast<size_t>(heading->safeLevel()), '#') + " " +
             replaceAll(markdownInline(heading->spans), kHardBreak, " ");
    }
    if (const auto* list = block.as<ArticleList>()) {
      std::vector<std::string> lines;
      for (size_t i = 0; i < list->items.size(); ++i) {
        const std::string marker =
            list->ordered ? std::to_string(list->start + static_cast<std::int64_t>(i)) + "." : "-";
        lines.push_back(marker + " " +
                        replaceAll(markdownInline(list->items[i]), kHardBreak, "  \n   "));
      }
      return joined(lines, "\n");
    }
    if (const auto* quote = block.as<ArticleQuote>()) return quoteMd(*quote);
    if (const auto* code = block.as<ArticleCode>()) {
      const std::string fence = codeFence(code->code);
      return fence + cleanCodeLanguage(code->language) + "\n" + code->code + "\n" + fence;
    }
    if (block.is<ArticleDivider>()) return "***";
    if (const auto* image = block.as<ArticleImage>()) {
      const ArticleAsset* asset = assets_.find(image->media.mediaId);
      if (!asset || !asset->media.isImage()) {
        builder_.mediaUnavailable(block);
        return std::nullopt;
      }
      std::string out = imageMd(image->media, *asset);
      const std::string caption = image->media.captionLine();
      if (!caption.empty()) {
        builder_.captionAsText(block);
        out += "\n\n" + captionParagraph(caption);
      }
      return out;
    }
    if (const auto* gallery = block.as<ArticleGallery>()) return galleryMd(*gallery);
    if (block.is<ArticleVideo>()) {
      builder_.mediaUnavailable(block);
      return std::nullopt;
    }
    if (const auto* audio = block.as<ArticleAudio>()) return audioMd(block, *audio);
    if (const auto* embed = block.as<ArticleEmbed>()) return embedMd(block, *embed);
    if (block.is<ArticleUnknownBlock>()) builder_.unknown(block);
    return std::nullopt;
  }

 private:
  std::string quoteMd(const ArticleQuote& quote) {
    std::vector<std::string> lines;
    const std::string inline_ = markdownInline(quote.spans);
    size_t start = 0;
    while (true) {
      const size_t newline = inline_.find('\n', start);
      const std::string line =
          inline_.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
      lines.push_back(trimSpaceEnd("> " + line));
      if (newline == std::string::npos) break;
      start = newline + 1;
    }
    if (quote.citation && !isBlank(*quote.citation)) {
      lines.push_back(">");
      lines.push_back("> " + markdownEscape(trimSpace(*quote.citation)));
    }
    return joined(lines, "\n");
  }

  std::optional<std::string> galleryMd(const ArticleGallery& gallery) {
    const std::vector<ArticleGalleryItem> items = articleGalleryItems(gallery, assets_, builder_);
    if (items.empty()) return std::nullopt;
    builder_.degraded(
        "gallery_as_images",
        builder_.platformName() + " has no galleries; the photos are shown one after the other",
        {.blockId = gallery.id});
    std::vector<std::string> parts;
    for (const auto& item : items) parts.push_back(imageMd(item.ref, *item.asset));
    const std::string caption = galleryCaption(gallery, items);
    if (!caption.empty()) parts.push_back(captionParagraph(caption));
    return joined(parts, "\n\n");
  }

  std::optional<std::string> audioMd(const ArticleBlock& block, const ArticleAudio& audio) {
    const ArticleAsset* asset = assets_.find(audio.media.mediaId);
    if (!asset || !asset->media.isAudio()) {
      builder_.mediaUnavailable(block);
      return std::nullopt;
    }
    builder_.degraded("audio_as_link",
                      builder_.platformName() + " has no sound player; the sound file is a link",
                      {.blockId = audio.id});
    std::string label;
    for (const auto& candidate :
         {audio.media.caption, audioCaption(asset->media), asset->media.fileName}) {
      if (candidate && !isBlank(*candidate)) {
        label = trimSpace(*candidate);
        break;
      }
    }
    if (label.empty()) label = "Listen";
    std::string out = "[" + markdownEscape(label) + "](" + asset->url + ")";
    if (audio.media.credit && !isBlank(*audio.media.credit)) {
      out += std::string(kHardBreak) + "*" + markdownEscape(trimSpace(*audio.media.credit)) + "*";
    }
    return out;
  }

  std::optional<std::string> embedMd(const ArticleBlock& block, const ArticleEmbed& embed) {
    const std::string url = trimSpace(embed.url);
    const std::string caption = embed.caption ? trimSpace(*embed.caption) : std::string();
    const bool native =
        dialect_ == ArticleMarkdownDialect::devto || dialect_ == ArticleMarkdownDialect::hashnode;
    // An address of another scheme ("javascript:") is neither embedded nor linked: it stays
    // text.
    if (!isSafeHref(url)) {
      if (!native) {
        builder_.degraded("embed_as_link",
                          builder_.platformName() + " has no embeds; the embed is a link",
                          {.blockId = embed.id});
      }
      return markdownEscape(caption.empty() ? url : caption);
    }
    if (native) {
      std::string out =
          dialect_ == ArticleMarkdownDialect::devto ? "{% embed " + url + " %}" : "%[" + url + "]";
      if (!caption.empty()) {
        builder_.captionAsText(block);
        out += "\n\n" + captionParagraph(caption);
      }
      return out;
    }
    builder_.degraded("embed_as_link",
                      builder_.platformName() + " has no embeds; the embed is a link",
                      {.blockId = embed.id});
    if (caption.empty()) return "<" + url + ">";
    return "[" + markdownEscape(caption) + "](" + url + ")";
  }

  const ArticleAssets& assets_;
  ArticleMarkdownDialect dialect_;
  ArticleReportBuilder& builder_;
};

}  // namespace

std::string markdownEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case '`':
      case '*':
      case '_':
      case '[':
      case ']':
      case '<':
      case '>':
      case '~':
      case '|':
        escaped += '\\';
        break;
      case '&':
        if (isEntityStart(text, i)) escaped += '\\';
        break;
      default:
        break;
    }
    escaped += c;
  }
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t newline = escaped.find('\n', start);
    std::string line =
        escaped.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
    if (const size_t at = blockMarkerAt(line); at != std::string::npos) line.insert(at, "\\");
    if (const size_t at = orderedMarkerAt(line); at != std::string::npos) line.insert(at, "\\");
    out += line;
    if (newline == std::string::npos) break;
    out += kHardBreak;
    start = newline + 1;
  }
  return out;
}

std::string markdownInline(const std::vector<ArticleSpan>& input) {
  const auto spans = articleSafeLinks(input);
  std::string out;
  for (const auto& run : articleLinkRuns(spans)) {
    const ArticleSpan& first = spans[run.begin];
    if (!run.linked(spans)) {
      out += first.isPlain() ? plainWithAutolinks(first.text) : markedMd(first);
      continue;
    }
    const std::string& link = *first.link;
    std::string label;
    std::string raw;
    for (size_t i = run.begin; i < run.end; ++i) {
      label += markedMd(spans[i]);
      raw += spans[i].text;
    }
    if (raw == link && !hasWhitespace(link) && !hasAny(link, "<>")) {
      out += "<" + link + ">";
      continue;
    }
    std::string destination = link;
    if (hasWhitespace(link) || hasAny(link, "()<>")) {
      destination = "<" + angleDestination(link) + ">";
    }
    out += "[" + label + "](" + destination + ")";
  }
  return out;
}

ArticleRender renderMarkdown(const ArticleDocument& document, const ArticleAssets& assets,
                             ArticleMarkdownDialect dialect, const std::string& platformName,
                             const MarkdownOptions& options) {
  ArticleReportBuilder builder(platformName);
  const ArticleFieldSupport support = supportOf(dialect);
  support.reportFields(document, builder, options.excerptOverride);
  std::vector<std::string> fragments;
  if (document.cover) {
    const ArticleAsset* asset = assets.find(document.cover->mediaId);
    if (!asset || !asset->media.isImage()) {
      builder.dropped("media_unavailable", coverUnavailableMessage(platformName),
                      {.blockId = "cover"});
    } else if (support.coverInBody) {
      fragments.push_back(imageMd(*document.cover, *asset));
      const std::string caption = document.cover->captionLine();
      if (!caption.empty()) fragments.push_back(captionParagraph(caption));
    }
  }
  MarkdownWriter writer(assets, dialect, builder);
  for (const auto& block : document.blocks) {
    auto markdown = writer.block(block);
    if (markdown && !markdown->empty()) fragments.push_back(std::move(*markdown));
  }
  if (dialect == ArticleMarkdownDialect::writeFreely) {
    std::vector<std::string> hashtags;
    for (const auto& tag : options.tags) {
      const std::string body = hashtagBody(tag);
      if (body.empty()) continue;
      std::string hashtag = "#" + body;
      if (std::find(hashtags.begin(), hashtags.end(), hashtag) == hashtags.end()) {
        hashtags.push_back(std::move(hashtag));
      }
    }
    if (!hashtags.empty()) fragments.push_back(joined(hashtags, " "));
  }
  return {joined(fragments, "\n\n"), builder.build()};
}

}  // namespace tolvara
