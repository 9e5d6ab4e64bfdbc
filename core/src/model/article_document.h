// A post's long-form article (saved under "article"): body blocks plus the blog fields
// (subtitle, cover, excerpt, slug, canonical link, publish-as status).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/article_block.h"
#include "model/article_media_ref.h"
#include "model/media_attachment.h"
#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class ArticleStatus { published, draft };

template <>
struct EnumTraits<ArticleStatus> {
  static constexpr std::array<std::string_view, 2> names{"published", "draft"};
};

struct ArticleDocument {
  std::vector<ArticleBlock> blocks{};
  std::optional<std::string> subtitle{};
  std::optional<ArticleMediaRef> cover{};
  std::optional<std::string> excerpt{};
  std::optional<std::string> slug{};
  std::optional<std::string> canonicalUrl{};
  std::optional<ArticleStatus> status{};  // absent: the network's default

  bool operator==(const ArticleDocument&) const = default;

  // The document without blocks or fields.
  static const ArticleDocument& empty();

  struct Changes {
    std::optional<std::vector<ArticleBlock>> blocks{};
    std::optional<std::string> subtitle{};
    std::optional<ArticleMediaRef> cover{};
    std::optional<std::string> excerpt{};
    std::optional<std::string> slug{};
    std::optional<std::string> canonicalUrl{};
    std::optional<ArticleStatus> status{};
    bool clearSubtitle = false;
    bool clearCover = false;
    bool clearExcerpt = false;
    bool clearSlug = false;
    bool clearCanonicalUrl = false;
    bool clearStatus = false;
  };
  [[nodiscard]] ArticleDocument copyWith(const Changes& changes) const;

  // `prefix` followed by the first number from the block count up that no block (nor the
  // reserved "cover") uses.
  [[nodiscard]] std::string newBlockId(std::string_view prefix) const;

  // The first block with this id, or nullptr. Points into this document.
  [[nodiscard]] const ArticleBlock* blockById(std::string_view id) const;

  // The cover, then every block's references; each media id once (the first reference wins).
  [[nodiscard]] std::vector<ArticleMediaRef> mediaRefs() const;
  [[nodiscard]] std::vector<std::string> mediaIds() const;
  // In article order. If the post dropped an original but kept a rendition of it, the
  // rendition is used.
  [[nodiscard]] std::vector<MediaAttachment> mediaIn(
      const std::vector<MediaAttachment>& media) const;

  // Without the blocks of these ids ("cover" drops the cover).
  [[nodiscard]] ArticleDocument withoutBlocks(const std::vector<std::string>& blockIds) const;
  // Without the media blocks, gallery items and cover that refer to these media ids.
  [[nodiscard]] ArticleDocument withoutMedia(const std::set<std::string>& mediaIds) const;

  [[nodiscard]] Json toJson() const;
  // Fails with JsonReadError on a wrong type at the document level; a wrongly typed block
  // field only turns that block into an unknown block.
  static ArticleDocument fromJson(const Json& json);
};

}  // namespace tolvara

template <>
struct std::hash<tolvara::ArticleDocument> {
  std::size_t operator()(const tolvara::ArticleDocument& document) const;
};
