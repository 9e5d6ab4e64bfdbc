#include "article/article_assets.h"

#include "model/paragraph_media.h"
#include "util/percent_encoding.h"

namespace tolvara {

std::optional<std::string> ArticleAsset::remoteIdText() const {
  if (!remoteId) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(&*remoteId)) return std::to_string(*number);
  return std::get<std::string>(*remoteId);
}

std::optional<std::int64_t> ArticleAsset::remoteIdInteger() const {
  if (!remoteId) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(&*remoteId)) return *number;
  return std::nullopt;
}

const ArticleAssets& ArticleAssets::empty() {
  static const ArticleAssets assets;
  return assets;
}

ArticleAssets ArticleAssets::placeholders(const std::vector<MediaAttachment>& media) {
  std::vector<ArticleAsset> assets;
  assets.reserve(media.size());
  std::int64_t position = 1;
  for (const auto& medium : media) {
    assets.push_back(
        {.media = medium,
         .url = std::string(kArticlePlaceholderBase) + percentEncodeComponent(medium.id),
         .remoteId = ArticleRemoteId{position++}});
  }
  return ArticleAssets(std::move(assets));
}

const ArticleAsset* ArticleAssets::find(std::string_view mediaId) const {
  for (const auto& asset : assets_) {
    if (asset.media.id == mediaId) return &asset;
  }
  // A rendition names the medium it was made from.
  for (const auto& asset : assets_) {
    if (paragraph_media::names(mediaId, asset.media)) return &asset;
  }
  return nullptr;
}

}  // namespace tolvara
