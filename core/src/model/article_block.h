// Article body blocks and ArticleBlock, which holds any one of them. Unknown block types, and
// known ones with mistyped fields, survive as ArticleUnknownBlock and are written back as read,
// so an older build never damages what a newer one saved.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/article_media_ref.h"
#include "model/article_span.h"
#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class ArticleBlockType {
  paragraph,
  heading,
  image,
  gallery,
  video,
  audio,
  embed,
  quote,
  list,
  code,
  divider,
  unknown
};

template <>
struct EnumTraits<ArticleBlockType> {
  static constexpr std::array<std::string_view, 12> names{
      "paragraph", "heading", "image", "gallery", "video",   "audio",
      "embed",     "quote",   "list",  "code",    "divider", "unknown"};
};

struct ArticleParagraph {
  std::string id{};
  std::vector<ArticleSpan> spans{};
  bool operator==(const ArticleParagraph&) const = default;
};

struct ArticleHeading {
  std::string id{};
  std::vector<ArticleSpan> spans{};
  std::int64_t level = 2;  // as the user set it; outputs use safeLevel
  bool operator==(const ArticleHeading&) const = default;
  // level held to 1..6.
  [[nodiscard]] int safeLevel() const;
};

struct ArticleImage {
  std::string id{};
  ArticleMediaRef media{};
  bool operator==(const ArticleImage&) const = default;
};

struct ArticleGallery {
  std::string id{};
  std::vector<ArticleMediaRef> items{};
  std::optional<std::string> caption{};
  bool operator==(const ArticleGallery&) const = default;
};

struct ArticleVideo {
  std::string id{};
  ArticleMediaRef media{};
  bool operator==(const ArticleVideo&) const = default;
};

struct ArticleAudio {
  std::string id{};
  ArticleMediaRef media{};
  bool operator==(const ArticleAudio&) const = default;
};

struct ArticleEmbed {
  std::string id{};
  std::string url{};
  std::optional<std::string> caption{};
  bool operator==(const ArticleEmbed&) const = default;
};

struct ArticleQuote {
  std::string id{};
  std::vector<ArticleSpan> spans{};
  std::optional<std::string> citation{};
  bool operator==(const ArticleQuote&) const = default;
  [[nodiscard]] std::string text() const { return articleSpansText(spans); }
};

struct ArticleList {
  std::string id{};
  std::vector<std::vector<ArticleSpan>> items{};  // one list of spans per item
  bool ordered = false;
  std::int64_t start = 1;    // ordered lists only
  std::string marker = "-";  // unordered lists only; kept as typed so a round trip keeps it
  bool operator==(const ArticleList&) const = default;
};

struct ArticleCode {
  std::string id{};
  std::string code{};
  std::optional<std::string> language{};
  bool operator==(const ArticleCode&) const = default;
};

struct ArticleDivider {
  std::string id{};
  bool operator==(const ArticleDivider&) const = default;
};

struct ArticleUnknownBlock {
  std::string id{};
  Json raw{};  // the object the block was read from, written back as it is
  // Equal when the ids and the compact texts of the stored objects are equal.
  bool operator==(const ArticleUnknownBlock& other) const;
};

// Immutable and shared: a copy shares the block's content, so copying a long article (as every
// keystroke's new composer state does) costs a reference per block, not the blocks' text.
class ArticleBlock {
 public:
  // Alternatives in the order of ArticleBlockType, so that the index is the type.
  using Variant = std::variant<ArticleParagraph, ArticleHeading, ArticleImage, ArticleGallery,
                               ArticleVideo, ArticleAudio, ArticleEmbed, ArticleQuote, ArticleList,
                               ArticleCode, ArticleDivider, ArticleUnknownBlock>;

  template <typename T>
  requires std::constructible_from<Variant, T&&> ArticleBlock(T&& block)  // NOLINT: implicit
      : value_(std::make_shared<const Variant>(std::forward<T>(block))) {}
  // No move: a moved-from block would hold nothing, and a copy only takes a reference.
  ArticleBlock(const ArticleBlock&) = default;
  ArticleBlock& operator=(const ArticleBlock&) = default;

  bool operator==(const ArticleBlock& other) const {
    return value_ == other.value_ || *value_ == *other.value_;
  }
  // True when both are copies of one block (and so certainly equal); cheaper than ==.
  [[nodiscard]] bool sharesContentWith(const ArticleBlock& other) const {
    return value_ == other.value_;
  }

  [[nodiscard]] const std::string& id() const;
  [[nodiscard]] ArticleBlockType type() const {
    return static_cast<ArticleBlockType>(value_->index());
  }
  // The word for the block in user messages ("paragraph", "photo", "code block", ...).
  [[nodiscard]] std::string_view noun() const;
  // The media the block holds, in order (none for text blocks).
  [[nodiscard]] std::vector<ArticleMediaRef> mediaRefs() const;

  template <typename T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(*value_);
  }
  // The block as T, or nullptr when it is another kind.
  template <typename T>
  [[nodiscard]] const T* as() const {
    return std::get_if<T>(value_.get());
  }
  [[nodiscard]] const Variant& variant() const { return *value_; }

  [[nodiscard]] Json toJson() const;
  // Fails only when "id" is neither a string nor absent; any other wrongly typed field makes
  // the block an ArticleUnknownBlock.
  static ArticleBlock fromJson(const Json& json);

 private:
  std::shared_ptr<const Variant> value_;  // never null
};

}  // namespace tolvara

template <>
struct std::hash<tolvara::ArticleBlock> {
  std::size_t operator()(const tolvara::ArticleBlock& block) const;
};
