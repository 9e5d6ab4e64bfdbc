// Carrying the post being written between its plain form (text, thread parts, media bound to
// paragraphs) and its article form, and what the composer remembers to switch back without loss.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/article_document.h"
#include "model/media_attachment.h"
#include "model/paragraph_media.h"
#include "model/text_block_style.h"

namespace tolvara {

// Snapshot taken on entering article mode, so leaving it restores the plain post.
struct PlainComposerSnapshot {
  std::string text{};
  std::vector<std::string> additionalParts{};
  std::map<std::string, std::int64_t> mediaParts{};
  ParagraphMedia paragraphMedia{};
  std::vector<std::string> mediaIds{};  // of `media`, in order

  bool operator==(const PlainComposerSnapshot&) const = default;
};

struct ArticleModeMemory {
  std::optional<PlainComposerSnapshot> plain{};  // while article mode is on
  std::optional<ArticleDocument> article{};      // built on entering
  std::optional<ArticleDocument> keptArticle{};  // offered again if the user comes back
  std::optional<std::string> keptText{};         // the plain text produced on leaving
  // The title taken from the document's own title on entering, while the post had none: it
  // leaves the post again when leaving brings the plain post back, and returns with the article.
  std::optional<std::string> documentTitle{};

  bool operator==(const ArticleModeMemory&) const = default;
};

// A new article from the plain post; what the user set on a previous article (its cover while
// the cover's medium is still attached, captions, alt texts and credits of media, the blog
// fields) carries over. The paragraphs that a document's `styles` name keep their shape: its
// headings stay headings and its lists lists.
[[nodiscard]] ArticleDocument articleFromPlain(const std::string& text,
                                               const std::optional<ArticleDocument>& previous,
                                               const std::vector<MediaAttachment>& media,
                                               const ParagraphMedia& binding,
                                               const TextBlockStyles& styles = {});

// A thread's parts as the one text an article is made from, with the styles that name its
// blocks. A document's list that the thread cut at the end of a part and that goes on at the
// start of the next (same kind, numbers running on) is one list again.
struct ArticleSourceText {
  std::string text{};
  TextBlockStyles styles{};
};
[[nodiscard]] ArticleSourceText threadArticleSource(const std::vector<std::string>& parts,
                                                    const TextBlockStyles& styles);

// A document's own title, as the blogs take one: when the plain text opens with a block that
// the document's styles name a top-level heading, and the article made from it has more after
// that heading, the heading leaves the article and its words are returned. None otherwise, the
// article untouched.
[[nodiscard]] std::optional<std::string> takeDocumentTitle(ArticleDocument& article,
                                                           const std::string& text,
                                                           const TextBlockStyles& styles);

struct ArticlePlainFields {
  std::vector<MediaAttachment> media{};
  ParagraphMedia paragraphMedia{};
  std::string text{};
};

// The article in plain form; media the article uses come first in its order, the others follow,
// so no attachment is lost.
[[nodiscard]] ArticlePlainFields articlePlainFields(const ArticleDocument& article,
                                                    const std::vector<MediaAttachment>& media);

// The ids (order and repeats kept) that still name a block of the article, or "cover" while it
// has a cover.
[[nodiscard]] std::vector<std::string> presentBlockIds(const std::vector<std::string>& ids,
                                                       const ArticleDocument& article);

// A URL-safe slug (a-z, 0-9, no doubled hyphens), short enough for any blog.
[[nodiscard]] std::string slugFromTitle(const std::string& title);

}  // namespace tolvara
