// Article <-> text: plain reading text, the composer's markup (one block per paragraph) both
// ways, and flattening into post text for networks without articles, media kept with their
// paragraphs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/article_document.h"
#include "model/media_attachment.h"
#include "model/paragraph_media.h"
#include "model/text_block_style.h"

namespace tolvara {

// The article as reading text without markup; media blocks and dividers leave nothing.
[[nodiscard]] std::string toPlainText(const ArticleDocument& document);
// Blank line between blocks, so toComposerText and the composer's parser round-trip.
[[nodiscard]] std::string toComposerText(const ArticleDocument& document);
// One block as composer markup; nothing for media and unknown blocks.
[[nodiscard]] std::optional<std::string> composerBlockText(const ArticleBlock& block);

// Spans as composer markup: `code`, *italic*, **bold**, [text](link) or a bare link.
[[nodiscard]] std::string composerInline(const std::vector<ArticleSpan>& spans);
// Links become "text (link)"; just the link when the text is blank or is the link itself.
[[nodiscard]] std::string plainInline(const std::vector<ArticleSpan>& spans);

// A paragraph holding one unmarked span with the whole text.
[[nodiscard]] ArticleParagraph plainParagraph(std::string id, std::string text);

// A new article from composer text: paragraphs become blocks "b0", "b1", ... where they print
// back exactly as written (literal paragraphs otherwise), the post's own (not generated) media
// follow the paragraphs they are bound to as "m0", "m1", ..., unbound media at the end; with
// `wantCover`, the first unbound photo becomes the cover. A paragraph that `styles` name (the
// shape its block had in the document the words came from) becomes that heading, at its level,
// or that list, numbered when every item carries a number, its items without their markers.
[[nodiscard]] ArticleDocument articleFromPlainText(std::string_view text,
                                                   const std::vector<MediaAttachment>& media,
                                                   const ParagraphMedia& binding, bool wantCover,
                                                   const TextBlockStyles& styles = {});

// One line of inline markup back into spans; markup that would not print back the same stays
// one plain span, and white space at either end stays plain.
[[nodiscard]] std::vector<ArticleSpan> articleInlineFromMarkup(std::string_view text);

struct ArticlePlainPost {
  std::string text;
  std::vector<std::string> mediaIds;  // the article's media ids, cover first, each once
  ParagraphMedia paragraphMedia;      // media blocks bound to the paragraph before them

  bool operator==(const ArticlePlainPost&) const = default;
};
// The article flattened into the post's own fields, for networks that take no articles.
[[nodiscard]] ArticlePlainPost toPlainPost(const ArticleDocument& document);

}  // namespace tolvara
