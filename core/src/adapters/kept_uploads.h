// What earlier attempts at a post left on a network: media ids already uploaded (reused for six
// hours, so a retry does not upload a file again) and the parts whose create got no answer.
// An adapter keeps one for the process; keys carry the account and post ids.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/http_failure.h"
#include "model/publish_result.h"
#include "util/timestamp.h"

namespace tolvara {

class AdapterContext;
struct MediaAttachment;
struct MediaFile;

class KeptUploads {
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
  // After a failed create of `part`: marks it when the answer never arrived, since the network
  // may have made the post all the same.
  void noteFailedCreate(const std::string& scope, std::size_t part, const std::exception& failure);
  [[nodiscard]] bool wasUnanswered(const std::string& scope, std::size_t part) const;
  // Drops every upload and marker of the post.
  void dropPost(const std::string& scope);

  struct PartUpload {
    std::vector<std::string> ids;  // the media ids, in the order of the files
    bool usedKept = false;         // some came from an earlier attempt
  };
  // Uploads the files of one part of a post with `upload`, each once: a file that reached
  // `where` in an earlier attempt (same part, position, size and alternative text, within six
  // hours) is used as it is. Each file's upload is reported on its slot.
  PartUpload uploadPart(
      AdapterContext& context, const std::string& scope, std::size_t part,
      const std::vector<MediaAttachment>& media, const std::string& where,
      const std::function<std::string(const MediaAttachment&, const MediaFile&)>& upload);

  // The error for a network that refuses the kept files of a part whose earlier create got no
  // answer: that create may have used them, so the part may be live already.
  [[nodiscard]] static PublishError mayBeLiveError(const std::string& where,
                                                   const HttpFailure& refusal);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<Timestamp, std::string>> uploads_;
  std::set<std::string> markers_;
};

}  // namespace tolvara
