#include "adapters/mastodon/mastodon_upload_cache.h"

namespace tolvara {

std::string MastodonUploadCache::scope(const std::string& accountId, const std::string& postId) {
  return accountId + "|" + postId;
}

std::string MastodonUploadCache::uploadKey(const std::string& scope, std::size_t part,
                                           std::size_t file, const std::string& attachmentId,
                                           std::int64_t byteCount,
                                           const std::optional<std::string>& altText) {
  return scope + "|" + std::to_string(part) + "|" + std::to_string(file) + "|" + attachmentId +
         "|" + std::to_string(byteCount) + "|" + altText.value_or("null");
}

void MastodonUploadCache::dropOlderThan(Timestamp now) {
  std::lock_guard lock(mutex_);
  std::erase_if(uploads_, [&](const auto& entry) { return now - entry.second.first > kKeptFor; });
}

std::optional<std::string> MastodonUploadCache::mediaId(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto found = uploads_.find(key);
  if (found == uploads_.end()) return std::nullopt;
  return found->second.second;
}

void MastodonUploadCache::store(const std::string& key, Timestamp at, const std::string& mediaId) {
  std::lock_guard lock(mutex_);
  uploads_[key] = {at, mediaId};
}

void MastodonUploadCache::markUnanswered(const std::string& scope, std::size_t part) {
  std::lock_guard lock(mutex_);
  markers_.insert(scope + "|" + std::to_string(part));
}

bool MastodonUploadCache::wasUnanswered(const std::string& scope, std::size_t part) const {
  std::lock_guard lock(mutex_);
  return markers_.contains(scope + "|" + std::to_string(part));
}

void MastodonUploadCache::dropPost(const std::string& scope) {
  std::lock_guard lock(mutex_);
  const std::string prefix = scope + "|";
  std::erase_if(uploads_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
  std::erase_if(markers_, [&](const std::string& marker) { return marker.starts_with(prefix); });
}

}  // namespace tolvara
