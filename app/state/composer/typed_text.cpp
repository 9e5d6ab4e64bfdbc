#include "state/composer/typed_text.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "util/control_characters.h"

namespace tolvara {

namespace {

void clean(std::string& text) {
  if (hasRemovedControlCharacters(text)) text = removeControlCharacters(text);
}

void clean(std::optional<std::string>& text) {
  if (text) clean(*text);
}

void clean(std::vector<std::string>& texts) {
  for (auto& text : texts) clean(text);
}

// Calls `fn` on every text of an article block, the block const or not; blocks of an unknown
// kind are kept as they were read and never shown.
template <typename Block, typename Fn>
void forEachBlockText(Block& block, Fn&& fn) {
  using T = std::remove_const_t<Block>;
  const auto spans = [&](auto& list) {
    for (auto& span : list) {
      fn(span.text);
      fn(span.link);
    }
  };
  const auto media = [&](auto& ref) {
    fn(ref.caption);
    fn(ref.altText);
    fn(ref.credit);
  };
  if constexpr (std::is_same_v<T, ArticleParagraph> || std::is_same_v<T, ArticleHeading>) {
    spans(block.spans);
  } else if constexpr (std::is_same_v<T, ArticleImage> || std::is_same_v<T, ArticleVideo> ||
                       std::is_same_v<T, ArticleAudio>) {
    media(block.media);
  } else if constexpr (std::is_same_v<T, ArticleGallery>) {
    for (auto& item : block.items) media(item);
    fn(block.caption);
  } else if constexpr (std::is_same_v<T, ArticleEmbed>) {
    fn(block.url);
    fn(block.caption);
  } else if constexpr (std::is_same_v<T, ArticleQuote>) {
    spans(block.spans);
    fn(block.citation);
  } else if constexpr (std::is_same_v<T, ArticleList>) {
    for (auto& item : block.items) spans(item);
  } else if constexpr (std::is_same_v<T, ArticleCode>) {
    fn(block.code);
  }
}

bool holds(const std::string& text) {
  return hasRemovedControlCharacters(text);
}

bool holds(const std::optional<std::string>& text) {
  return text && holds(*text);
}

void cleanArticle(ArticleDocument& article) {
  for (auto& block : article.blocks) {
    bool dirty = false;
    std::visit(
        [&](const auto& b) { forEachBlockText(b, [&](const auto& t) { dirty |= holds(t); }); },
        block.variant());
    if (!dirty) continue;  // most blocks: no copy
    ArticleBlock::Variant value = block.variant();
    std::visit([](auto& b) { forEachBlockText(b, [](auto& t) { clean(t); }); }, value);
    block = ArticleBlock(std::move(value));
  }
  clean(article.subtitle);
  if (article.cover) {
    clean(article.cover->caption);
    clean(article.cover->altText);
    clean(article.cover->credit);
  }
  clean(article.excerpt);
  clean(article.slug);
  clean(article.canonicalUrl);
}

}  // namespace

bool holdsControlCharacters(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return isRemovedControlCharacter(c.unicode()); });
}

QString withoutControlCharacters(const QString& text) {
  if (!holdsControlCharacters(text)) return text;
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (!isRemovedControlCharacter(c.unicode())) out.append(c);
  }
  return out;
}

ComposerState withoutControlCharacters(ComposerState s) {
  clean(s.text);
  clean(s.additionalParts);
  clean(s.title);
  clean(s.link);
  clean(s.contentWarning);
  clean(s.tags);
  for (auto& medium : s.media) clean(medium.altText);
  for (auto& [id, version] : s.overrides) {
    clean(version.text);
    clean(version.title);
    clean(version.link);
    clean(version.contentWarning);
  }
  if (s.poll) {
    clean(s.poll->options);
    clean(s.poll->explanation);
  }
  if (s.article) cleanArticle(*s.article);
  return s;
}

}  // namespace tolvara
