#include "state/composer/article_mode.h"

#include <set>

#include "article/article_text.h"
#include "characters/unicode_case.h"
#include "util/split_lines.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// The reference with what the user typed for the medium earlier, same block id and kind.
template <typename Block>
ArticleBlock articleModeRestored(const Block& block,
                                 const std::map<std::string, ArticleMediaRef>& remembered) {
  const auto found = remembered.find(block.media.mediaId);
  if (found == remembered.end()) return ArticleBlock(block);
  Block next = block;
  next.media = ArticleMediaRef{block.media.mediaId, found->second.caption, found->second.altText,
                               found->second.credit};
  return ArticleBlock(std::move(next));
}

std::u16string articleModeSlugReplacement(char16_t unit) {
  switch (unit) {
    case u'à':
    case u'á':
    case u'â':
    case u'ã':
    case u'ä':
    case u'å':
      return u"a";
    case u'æ':
      return u"ae";
    case u'ç':
      return u"c";
    case u'è':
    case u'é':
    case u'ê':
    case u'ë':
      return u"e";
    case u'ì':
    case u'í':
    case u'î':
    case u'ï':
      return u"i";
    case u'ñ':
      return u"n";
    case u'ò':
    case u'ó':
    case u'ô':
    case u'õ':
    case u'ö':
    case u'ø':
      return u"o";
    case u'œ':
      return u"oe";
    default:
      return std::u16string(1, unit);
  }
}

}  // namespace

ArticleDocument articleFromPlain(const std::string& text,
                                 const std::optional<ArticleDocument>& previous,
                                 const std::vector<MediaAttachment>& media,
                                 const ParagraphMedia& binding, const TextBlockStyles& styles) {
  std::set<std::string> ids;
  for (const auto& m : media) ids.insert(m.id);
  const bool coverCarries = previous && previous->cover && ids.contains(previous->cover->mediaId);
  // Removing the cover is a choice: do not pick a picture in its place.
  const bool wantCover = !previous || !previous->cover;
  ArticleDocument base = articleFromPlainText(text, media, binding, wantCover, styles);
  if (!previous) return base;

  std::map<std::string, ArticleMediaRef> remembered;
  auto remember = [&](const ArticleMediaRef& ref) {
    remembered.insert_or_assign(ref.mediaId, ref);
  };
  if (previous->cover) remember(*previous->cover);
  for (const auto& block : previous->blocks) {
    for (const auto& ref : block.mediaRefs()) remember(ref);
  }

  std::vector<ArticleBlock> blocks;
  for (const auto& block : base.blocks) {
    if (const auto* image = block.as<ArticleImage>()) {
      if (coverCarries && image->media.mediaId == previous->cover->mediaId) continue;
      blocks.push_back(articleModeRestored(*image, remembered));
    } else if (const auto* video = block.as<ArticleVideo>()) {
      blocks.push_back(articleModeRestored(*video, remembered));
    } else if (const auto* audio = block.as<ArticleAudio>()) {
      blocks.push_back(articleModeRestored(*audio, remembered));
    } else {
      blocks.push_back(block);
    }
  }
  ArticleDocument result;
  result.blocks = std::move(blocks);
  result.subtitle = previous->subtitle;
  result.excerpt = previous->excerpt;
  result.slug = previous->slug;
  result.canonicalUrl = previous->canonicalUrl;
  result.status = previous->status;
  result.cover = coverCarries ? previous->cover : (previous->cover ? std::nullopt : base.cover);
  return result;
}

namespace {

// Whether list `second` carries on list `first`: both bulleted, or numbered with the second's
// first number one past the first's last.
bool listContinues(const std::string& first, const std::string& second) {
  const std::vector<std::string> a = splitLines(first);
  const std::vector<std::string> b = splitLines(second);
  const bool numbered = text_block_styles::isNumberedList(a);
  if (numbered != text_block_styles::isNumberedList(b)) return false;
  if (!numbered) return true;
  return *text_block_styles::listMarker(b.front())->number ==
         *text_block_styles::listMarker(a.back())->number + 1;
}

const TextBlockStyle* listStyle(const TextBlockStyles& styles, std::string_view block) {
  const TextBlockStyle* style = text_block_styles::find(styles, block);
  return style && style->kind == TextBlockKind::list ? style : nullptr;
}

}  // namespace

ArticleSourceText threadArticleSource(const std::vector<std::string>& parts,
                                      const TextBlockStyles& styles) {
  ArticleSourceText source{.styles = styles};
  for (const auto& part : parts) {
    if (isBlank(part)) continue;
    const std::string words = trimSpaceEnd(part);
    if (source.text.empty()) {
      source.text = words;
      continue;
    }
    // The blocks on either side of the cut, as the thread's parts separate them.
    const auto lastBreak = source.text.rfind("\n\n");
    const std::size_t lastStart = lastBreak == std::string::npos ? 0 : lastBreak + 2;
    const std::string last = source.text.substr(lastStart);
    const std::string first = words.substr(0, words.find("\n\n"));
    const TextBlockStyle* before = listStyle(source.styles, last);
    const TextBlockStyle* after = listStyle(source.styles, first);
    if (before && after && listContinues(before->text, after->text)) {
      const std::string joined = before->text + "\n" + after->text;
      source.text = source.text.substr(0, lastStart) + joined + words.substr(first.size());
      source.styles.push_back(
          {.text = text_block_styles::blockKey(joined), .kind = TextBlockKind::list});
      continue;
    }
    source.text += "\n\n" + words;
  }
  return source;
}

std::optional<std::string> takeDocumentTitle(ArticleDocument& article, const std::string& text,
                                             const TextBlockStyles& styles) {
  if (article.blocks.size() < 2 || !article.blocks.front().is<ArticleHeading>())
    return std::nullopt;
  const std::vector<std::string> paragraphs = paragraph_media::split(text);
  if (paragraphs.empty()) return std::nullopt;
  const TextBlockStyle* style = text_block_styles::find(styles, paragraphs.front());
  if (!style || style->kind != TextBlockKind::heading || style->htmlLevel() != 1)
    return std::nullopt;
  std::string words;
  for (const auto& line : splitLines(style->text)) {
    const std::string trimmed = trimSpace(line);
    if (trimmed.empty()) continue;
    if (!words.empty()) words += ' ';
    words += trimmed;
  }
  if (words.empty()) return std::nullopt;
  article.blocks.erase(article.blocks.begin());
  return words;
}

ArticlePlainFields articlePlainFields(const ArticleDocument& article,
                                      const std::vector<MediaAttachment>& media) {
  const ArticlePlainPost plain = toPlainPost(article);
  ArticlePlainFields fields;
  std::set<std::string> listed;
  for (const auto& id : plain.mediaIds) {
    if (listed.contains(id)) continue;
    for (const auto& m : media) {
      if (m.id == id) {
        fields.media.push_back(m);
        listed.insert(id);
        break;
      }
    }
  }
  for (const auto& m : media) {
    if (!listed.contains(m.id)) fields.media.push_back(m);
  }
  fields.paragraphMedia = plain.paragraphMedia;
  fields.text = plain.text;
  return fields;
}

std::vector<std::string> presentBlockIds(const std::vector<std::string>& ids,
                                         const ArticleDocument& article) {
  std::set<std::string> present;
  for (const auto& block : article.blocks) present.insert(block.id());
  std::vector<std::string> kept;
  for (const auto& id : ids) {
    if (present.contains(id) || (id == "cover" && article.cover)) kept.push_back(id);
  }
  return kept;
}

std::string slugFromTitle(const std::string& title) {
  const std::u16string lower = toUtf16(lowerCase(title));
  std::string slug;
  bool separator = false;
  for (char16_t unit : lower) {
    const std::u16string replaced = articleModeSlugReplacement(unit);
    bool plain = true;
    for (char16_t c : replaced) {
      if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) plain = false;
    }
    if (!plain) {
      separator = true;
      continue;
    }
    if (separator && !slug.empty()) slug += '-';
    for (char16_t c : replaced) slug += static_cast<char>(c);
    separator = false;
  }
  if (slug.size() > 80) {
    slug.resize(80);
    const size_t hyphen = slug.rfind('-');
    if (hyphen != std::string::npos && hyphen > 40) slug.resize(hyphen);
  }
  // A cut may leave a hyphen at the end.
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

}  // namespace tolvara
