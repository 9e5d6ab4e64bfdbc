// Where each article medium ended up on one network after upload (address, remote id,
// attributes); previews and hand-offs use a placeholder set instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/media_attachment.h"
#include "util/json.h"

namespace tolvara {

// The network's identifier of an uploaded file: text or an integer.
using ArticleRemoteId = std::variant<std::string, std::int64_t>;

struct ArticleAsset {
  MediaAttachment media;
  std::string url;  // empty when the network addresses the file by identifier only
  std::optional<ArticleRemoteId> remoteId = std::nullopt;
  Json meta = Json::object();  // network-supplied attributes such as "width"

  bool operator==(const ArticleAsset&) const = default;

  // The remote id as text (an integer in decimal), or nothing.
  [[nodiscard]] std::optional<std::string> remoteIdText() const;
  [[nodiscard]] std::optional<std::int64_t> remoteIdInteger() const;
};

class ArticleAssets {
 public:
  ArticleAssets() = default;
  explicit ArticleAssets(std::vector<ArticleAsset> assets) : assets_(std::move(assets)) {}

  static const ArticleAssets& empty();
  // One asset per medium: a placeholder address under a reserved ".invalid" host and the
  // medium's position from 1 as remote id, so that previews render as uploads would.
  static ArticleAssets placeholders(const std::vector<MediaAttachment>& media);

  [[nodiscard]] const std::vector<ArticleAsset>& assets() const { return assets_; }

  // The asset of this medium, else the first one derived from it (a rendition uploaded in
  // its place), else nullptr.
  [[nodiscard]] const ArticleAsset* find(std::string_view mediaId) const;

 private:
  std::vector<ArticleAsset> assets_;
};

// Base address of placeholder assets; the host can never resolve.
inline constexpr std::string_view kArticlePlaceholderBase = "https://media.tolvara.invalid/";

}  // namespace tolvara
