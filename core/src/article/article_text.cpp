#include "article/article_text.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "article/article_code.h"
#include "article/article_spans.h"
#include "text/markdown_to_portable_text.h"
#include "util/joined.h"
#include "util/split_lines.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::string markedComposer(const ArticleSpan& span) {
  std::string out = span.text;
  if (span.code()) out = "`" + out + "`";
  if (span.italic()) out = "*" + out + "*";
  if (span.bold()) out = "**" + out + "**";
  return out;
}

// What JavaScript's "." refuses: the rest of a line holding another line terminator.
bool hasLineTerminator(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decodeUtf8At(text, pos);
    if (c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}

// Inline reading through the Markdown conversion: exactly one plain "normal" block, or nothing.
std::optional<std::vector<ArticleSpan>> readInline(std::string_view text) {
  if (text.empty()) return std::vector<ArticleSpan>{};
  const auto blocks = markdownToPortableText(text, "x");
  if (blocks.size() != 1) return std::nullopt;
  const Json& block = blocks[0];
  if (!block.is_object() || block.value("_type", Json()) != "block" ||
      block.value("style", Json()) != "normal" || block.contains("listItem")) {
    return std::nullopt;
  }
  std::map<std::string, std::string> hrefs;
  if (const auto defs = block.find("markDefs"); defs != block.end() && defs->is_array()) {
    for (const auto& def : *defs) {
      if (!def.is_object()) continue;
      const auto key = def.find("_key");
      const auto href = def.find("href");
      if (key != def.end() && key->is_string() && href != def.end() && href->is_string()) {
        hrefs[key->get<std::string>()] = href->get<std::string>();
      }
    }
  }
  std::vector<ArticleSpan> spans;
  if (const auto children = block.find("children");
      children != block.end() && children->is_array()) {
    for (const auto& child : *children) {
      const auto textValue = child.find("text");
      if (textValue == child.end() || !textValue->is_string() ||
          textValue->get_ref<const std::string&>().empty()) {
        continue;
      }
      ArticleSpan span{.text = textValue->get<std::string>()};
      if (const auto marks = child.find("marks"); marks != child.end() && marks->is_array()) {
        for (const auto& mark : *marks) {
          if (!mark.is_string()) continue;
          const auto& name = mark.get_ref<const std::string&>();
          if (name == "strong") {
            span.marks.insert(ArticleMark::bold);
          } else if (name == "em") {
            span.marks.insert(ArticleMark::italic);
          } else if (name == "code") {
            span.marks.insert(ArticleMark::code);
          } else if (const auto it = hrefs.find(name); it != hrefs.end()) {
            span.link = it->second;
          }
        }
      }
      spans.push_back(std::move(span));
    }
  }
  return spans;
}

// ^(`{3,}|~{3,})([^`\s]*)$: the fence run and the info after it.
std::optional<std::pair<std::string, std::string>> openingFence(const std::string& line) {
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  const char c = line[0];
  size_t run = 0;
  while (run < line.size() && line[run] == c) ++run;
  if (run < 3) return std::nullopt;
  const std::string info = line.substr(run);
  size_t pos = 0;
  while (pos < info.size()) {
    const char32_t ch = decodeUtf8At(info, pos);
    if (ch == '`' || isEcmaScriptSpace(ch)) return std::nullopt;
  }
  return std::pair{line.substr(0, run), info};
}

std::optional<ArticleBlock> recognize(const std::string& id, const std::string& paragraph) {
  std::vector<std::string> lines = splitLines(paragraph);
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (const auto fence = openingFence(lines[0]); fence && lines.size() >= 2) {
    if (lines.back() == fence->first) {
      const std::vector<std::string> body(lines.begin() + 1, lines.end() - 1);
      ArticleCode code{.id = id, .code = joined(body, "\n")};
      if (!fence->second.empty()) code.language = fence->second;
      return code;
    }
  }
  if (paragraph == "---") return ArticleDivider{.id = id};
  if (lines.size() == 1) {
    const std::string& line = lines[0];
    size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && hashes + 1 < line.size() && line[hashes] == ' ') {
      const std::string rest = line.substr(hashes + 1);
      size_t probe = 0;
      if (!isEcmaScriptSpace(decodeUtf8At(rest, probe)) && !hasLineTerminator(rest)) {
        auto spans = readInline(rest);
        if (!spans) return std::nullopt;
        return ArticleHeading{
            .id = id, .spans = std::move(*spans), .level = static_cast<std::int64_t>(hashes)};
      }
    }
  }
  // Unordered list: every line "<marker> <text>" with one marker character.
  {
    const char marker = lines[0].empty() ? '\0' : lines[0][0];
    const bool all = (marker == '-' || marker == '*' || marker == '+') &&
                     std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
                       return line.size() >= 2 && line[0] == marker && line[1] == ' ' &&
                              !hasLineTerminator(std::string_view(line).substr(2));
                     });
    if (all) {
      ArticleList list{.id = id, .marker = std::string(1, marker)};
      for (const auto& line : lines) {
        auto spans = readInline(std::string_view(line).substr(2));
        if (!spans) return std::nullopt;
        list.items.push_back(std::move(*spans));
      }
      return list;
    }
  }
  // Ordered list: "<1 to 9 digits>. <text>" on every line, the first numbered exactly 1.
  {
    std::vector<std::string_view> rests;
    bool all = true;
    for (const auto& line : lines) {
      size_t digits = 0;
      while (digits < line.size() && digits < 10 && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
      }
      if (digits == 0 || digits > 9 || line.compare(digits, 2, ". ") != 0 ||
          hasLineTerminator(std::string_view(line).substr(digits + 2))) {
        all = false;
        break;
      }
      rests.push_back(std::string_view(line).substr(digits + 2));
    }
    if (all && lines[0].starts_with("1. ")) {
      ArticleList list{.id = id, .ordered = true};
      for (const auto rest : rests) {
        auto spans = readInline(rest);
        if (!spans) return std::nullopt;
        list.items.push_back(std::move(*spans));
      }
      return list;
    }
  }
  // Quote: every line "> text" or ">" alone.
  {
    const bool all = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
      return (line == ">" || line.starts_with("> ")) &&
             !hasLineTerminator(std::string_view(line).substr(1));
    });
    if (all) {
      std::vector<std::string> rests;
      for (const auto& line : lines) rests.push_back(line.size() > 2 ? line.substr(2) : "");
      auto spans = readInline(joined(rests, "\n"));
      if (!spans) return std::nullopt;
      return ArticleQuote{.id = id, .spans = std::move(*spans)};
    }
  }
  auto spans = readInline(paragraph);
  if (!spans) return std::nullopt;
  return ArticleParagraph{.id = id, .spans = std::move(*spans)};
}

// A paragraph in the shape its document gave it: a heading's lines become one line of words, a
// list's lines its items, each without the marker the document's reader put in front.
std::optional<ArticleBlock> styledBlock(const std::string& id, const std::string& paragraph,
                                        const TextBlockStyles& styles) {
  const TextBlockStyle* style = text_block_styles::find(styles, paragraph);
  if (!style) return std::nullopt;
  const std::vector<std::string> lines = splitLines(text_block_styles::blockKey(paragraph));
  if (style->kind == TextBlockKind::heading) {
    std::string words;
    for (const auto& line : lines) {
      const std::string trimmed = trimSpace(line);
      if (trimmed.empty()) continue;
      if (!words.empty()) words += ' ';
      words += trimmed;
    }
    return ArticleHeading{
        .id = id, .spans = articleInlineFromMarkup(words), .level = style->htmlLevel()};
  }
  if (style->kind == TextBlockKind::quote) {
    // The quote block stands for the marks the plain text set the words apart with.
    return ArticleQuote{
        .id = id, .spans = articleInlineFromMarkup(text_block_styles::quotationWords(paragraph))};
  }
  ArticleList list{.id = id};
  if (text_block_styles::isNumberedList(lines)) {
    list.ordered = true;
    list.start = *text_block_styles::listMarker(lines.front())->number;
  }
  for (const auto& line : lines) {
    const auto marker = text_block_styles::listMarker(line);
    list.items.push_back(articleInlineFromMarkup(
        trimSpace(std::string_view(line).substr(marker ? marker->length : 0))));
  }
  return list;
}

ArticleBlock mediaBlock(const MediaAttachment& media, int counter) {
  const std::string id = "m" + std::to_string(counter);
  const ArticleMediaRef ref{.mediaId = media.id};
  if (media.kind() == MediaKind::video) return ArticleVideo{.id = id, .media = ref};
  if (media.kind() == MediaKind::audio) return ArticleAudio{.id = id, .media = ref};
  return ArticleImage{.id = id, .media = ref};
}

std::optional<std::string> plainBlockText(const ArticleBlock& block) {
  if (const auto* paragraph = block.as<ArticleParagraph>()) return plainInline(paragraph->spans);
  if (const auto* heading = block.as<ArticleHeading>()) return plainInline(heading->spans);
  if (const auto* quote = block.as<ArticleQuote>()) {
    std::string out = "\u201C" + plainInline(quote->spans) + "\u201D";
    if (quote->citation && !isBlank(*quote->citation)) out += "\n" + trimSpace(*quote->citation);
    return out;
  }
  if (const auto* list = block.as<ArticleList>()) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < list->items.size(); ++i) {
      const std::string marker =
          list->ordered ? std::to_string(list->start + static_cast<std::int64_t>(i)) + "."
                        : "\u2022";
      lines.push_back(marker + " " + plainInline(list->items[i]));
    }
    return joined(lines, "\n");
  }
  if (const auto* code = block.as<ArticleCode>()) return code->code;
  if (const auto* embed = block.as<ArticleEmbed>()) return embed->url;
  return std::nullopt;
}

}  // namespace

std::string composerInline(const std::vector<ArticleSpan>& spans) {
  std::string out;
  for (const auto& run : articleLinkRuns(spans)) {
    if (!run.linked(spans)) {
      out += markedComposer(spans[run.begin]);
      continue;
    }
    std::string marked;
    for (size_t i = run.begin; i < run.end; ++i) marked += markedComposer(spans[i]);
    const std::string& link = *spans[run.begin].link;
    out += marked == link ? link : "[" + marked + "](" + link + ")";
  }
  return out;
}

std::string plainInline(const std::vector<ArticleSpan>& spans) {
  std::string out;
  for (const auto& run : articleLinkRuns(spans)) {
    if (!run.linked(spans)) {
      out += spans[run.begin].text;
      continue;
    }
    std::string text;
    for (size_t i = run.begin; i < run.end; ++i) text += spans[i].text;
    const std::string& link = *spans[run.begin].link;
    out += isBlank(text) || text == link ? link : text + " (" + link + ")";
  }
  return out;
}

std::optional<std::string> composerBlockText(const ArticleBlock& block) {
  if (const auto* paragraph = block.as<ArticleParagraph>()) return composerInline(paragraph->spans);
  if (const auto* heading = block.as<ArticleHeading>()) {
    return std::string(static_cast<size_t>(heading->safeLevel()), '#') + " " +
           composerInline(heading->spans);
  }
  if (const auto* quote = block.as<ArticleQuote>()) {
    std::vector<std::string> lines;
    for (const auto& line : splitLines(composerInline(quote->spans))) {
      lines.push_back(line.empty() ? ">" : "> " + line);
    }
    if (quote->citation && !isBlank(*quote->citation)) {
      lines.push_back("> " + trimSpace(*quote->citation));
    }
    return joined(lines, "\n");
  }
  if (const auto* list = block.as<ArticleList>()) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < list->items.size(); ++i) {
      const std::string marker =
          list->ordered ? std::to_string(list->start + static_cast<std::int64_t>(i)) + "."
                        : list->marker;
      lines.push_back(marker + " " + composerInline(list->items[i]));
    }
    return joined(lines, "\n");
  }
  if (const auto* code = block.as<ArticleCode>()) {
    const std::string fence = codeFence(code->code);
    return fence + code->language.value_or("") + "\n" + code->code + "\n" + fence;
  }
  if (block.is<ArticleDivider>()) return "---";
  if (const auto* embed = block.as<ArticleEmbed>()) return embed->url;
  return std::nullopt;
}

std::string toPlainText(const ArticleDocument& document) {
  std::vector<std::string> parts;
  for (const auto& block : document.blocks) {
    auto text = plainBlockText(block);
    if (text && !text->empty()) parts.push_back(std::move(*text));
  }
  return joined(parts, "\n\n");
}

namespace {

// The composer asks for a long article's text once per network on every keystroke, and a
// keystroke changes one block: the texts of the last article's blocks are kept, by the address
// of their shared content (each entry keeps its block, and so the address, alive). Networks are
// resolved on several threads at once, so the lock is held only to look up and to store.
class ComposerBlockTexts {
 public:
  std::string text(const ArticleDocument& document) {
    using Text = std::shared_ptr<const std::optional<std::string>>;
    std::vector<Text> texts(document.blocks.size());
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto found = known_.find(&document.blocks[i].variant());
        if (found != known_.end()) texts[i] = found->second.text;
      }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (!texts[i])
        texts[i] = std::make_shared<const std::optional<std::string>>(
            composerBlockText(document.blocks[i]));
    }
    // Only the blocks of this document are kept, so the entries never outgrow the article.
    std::unordered_map<const ArticleBlock::Variant*, Known> next;
    next.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
      next.try_emplace(&document.blocks[i].variant(), Known{document.blocks[i], texts[i]});
    {
      const std::lock_guard lock(mutex_);
      known_.swap(next);
    }
    std::string out;
    for (const Text& text : texts) {
      if (!*text || (*text)->empty()) continue;
      if (!out.empty()) out += "\n\n";
      out += **text;
    }
    return out;
  }

 private:
  struct Known {
    ArticleBlock block;
    std::shared_ptr<const std::optional<std::string>> text;
  };
  std::mutex mutex_;
  std::unordered_map<const ArticleBlock::Variant*, Known> known_;
};

}  // namespace

std::string toComposerText(const ArticleDocument& document) {
  static ComposerBlockTexts texts;
  return texts.text(document);
}

ArticleParagraph plainParagraph(std::string id, std::string text) {
  return ArticleParagraph{.id = std::move(id), .spans = {ArticleSpan{.text = std::move(text)}}};
}

ArticleDocument articleFromPlainText(std::string_view text,
                                     const std::vector<MediaAttachment>& media,
                                     const ParagraphMedia& binding, bool wantCover,
                                     const TextBlockStyles& styles) {
  std::vector<const MediaAttachment*> usable;
  std::set<std::string> usableIds;
  for (const auto& medium : media) {
    if (medium.generated) continue;
    usable.push_back(&medium);
    usableIds.insert(medium.id);
  }
  const auto paragraphs = paragraph_media::split(text);
  const ParagraphMedia bound = paragraph_media::normalized(
      binding, {.mediaIds = usableIds, .paragraphs = static_cast<std::int64_t>(paragraphs.size())});
  std::set<std::string> boundIds;
  for (const auto& [index, ids] : bound) boundIds.insert(ids.begin(), ids.end());

  ArticleDocument document;
  std::set<std::string> placed;
  if (wantCover) {
    for (const auto* medium : usable) {
      if (medium->isImage() && !boundIds.contains(medium->id)) {
        document.cover = ArticleMediaRef{.mediaId = medium->id};
        placed.insert(medium->id);
        break;
      }
    }
  }
  int counter = 0;
  const auto firstUsable = [&](const std::string& id) -> const MediaAttachment* {
    for (const auto* medium : usable) {
      if (medium->id == id) return medium;
    }
    return nullptr;
  };
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    const std::string id = "b" + std::to_string(i);
    if (auto styled = styledBlock(id, paragraphs[i], styles)) {
      document.blocks.push_back(std::move(*styled));
    } else if (auto block = recognize(id, paragraphs[i]);
               block && composerBlockText(*block) == paragraphs[i]) {
      document.blocks.push_back(std::move(*block));
    } else {
      document.blocks.push_back(plainParagraph(id, paragraphs[i]));
    }
    if (const auto it = bound.find(static_cast<std::int64_t>(i)); it != bound.end()) {
      for (const auto& mediaId : it->second) {
        const MediaAttachment* medium = firstUsable(mediaId);
        if (medium && placed.insert(medium->id).second) {
          document.blocks.push_back(mediaBlock(*medium, counter++));
        }
      }
    }
  }
  for (const auto* medium : usable) {
    if (placed.insert(medium->id).second) document.blocks.push_back(mediaBlock(*medium, counter++));
  }
  return document;
}

std::vector<ArticleSpan> articleInlineFromMarkup(std::string_view text) {
  if (text.empty()) return {};
  if (isBlank(text)) return {ArticleSpan{.text = std::string(text)}};
  const std::string core = trimSpace(text);
  const size_t at = text.find(core);
  const std::string_view lead = text.substr(0, at);
  const std::string_view tail = text.substr(at + core.size());
  std::vector<ArticleSpan> out;
  if (!lead.empty()) out.push_back({.text = std::string(lead)});
  auto spans = readInline(core);
  if (spans && composerInline(*spans) == core) {
    out.insert(out.end(), spans->begin(), spans->end());
  } else {
    out.push_back({.text = core});
  }
  if (!tail.empty()) out.push_back({.text = std::string(tail)});
  return out;
}

ArticlePlainPost toPlainPost(const ArticleDocument& document) {
  std::vector<std::string> parts;
  ParagraphMedia collected;
  for (const auto& block : document.blocks) {
    auto text = composerBlockText(block);
    if (text && !text->empty()) {
      parts.push_back(std::move(*text));
      continue;
    }
    const auto refs = block.mediaRefs();
    if (refs.empty() || parts.empty()) continue;
    const auto index =
        static_cast<std::int64_t>(paragraph_media::split(joined(parts, "\n\n")).size()) - 1;
    auto& ids = collected[index];
    for (const auto& ref : refs) {
      if (std::find(ids.begin(), ids.end(), ref.mediaId) == ids.end()) ids.push_back(ref.mediaId);
    }
  }
  return {joined(parts, "\n\n"), document.mediaIds(), paragraph_media::normalized(collected)};
}

}  // namespace tolvara
