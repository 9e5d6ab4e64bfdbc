// What earlier attempts at a post left on a server: media ids already uploaded (reused for six
// hours) and the parts whose create got no answer. Shared by every run of the process.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "util/timestamp.h"

namespace tolvara {

class MastodonUploadCache {
 public:
  static constexpr std::chrono::hours kKeptFor{6};

  // account id + "|" + post id: the prefix of every key of one post.
  [[nodiscard]] static std::string scope(const std::string& accountId, const std::string& postId);
  [[nodiscard]] static std::string uploadKey(const std::string& scope, std::size_t part,
                                             std::size_t file, const std::string& attachmentId,
                                             std::int64_t byteCount,
                                             const std::optional<std::string>& altText);

  void dropOlderThan(Timestamp now);
  [[nodiscard]] std::optional<std::string> mediaId(const std::string& key) const;
  void store(const std::string& key, Timestamp at, const std::string& mediaId);
  void markUnanswered(const std::string& scope, std::size_t part);
  [[nodiscard]] bool wasUnanswered(const std::string& scope, std::size_t part) const;
  // Drops every upload and marker of the post.
  void dropPost(const std::string& scope);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<Timestamp, std::string>> uploads_;
  std::set<std::string> markers_;
};

}  // namespace tolvara
