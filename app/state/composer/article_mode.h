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

  bool operator==(const ArticleModeMemory&) const = default;
};

// A new article from the plain post; what the user set on a previous article (its cover while
// the cover's medium is still attached, captions, alt texts and credits of media, the blog
// fields) carries over.
[[nodiscard]] ArticleDocument articleFromPlain(const std::string& text,
                                               const std::optional<ArticleDocument>& previous,
                                               const std::vector<MediaAttachment>& media,
                                               const ParagraphMedia& binding);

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
