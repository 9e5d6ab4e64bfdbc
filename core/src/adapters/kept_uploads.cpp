#include "adapters/kept_uploads.h"

#include "adapters/adapter_context.h"
#include "adapters/publish_failure.h"

namespace tolvara {

std::string KeptUploads::scope(const std::string& accountId, const std::string& postId) {
  return accountId + "|" + postId;
}

std::string KeptUploads::uploadKey(const std::string& scope, std::size_t part, std::size_t file,
                                   const std::string& attachmentId, std::int64_t byteCount,
                                   const std::optional<std::string>& altText) {
  return scope + "|" + std::to_string(part) + "|" + std::to_string(file) + "|" + attachmentId +
         "|" + std::to_string(byteCount) + "|" + altText.value_or("null");
}

void KeptUploads::dropOlderThan(Timestamp now) {
  std::lock_guard lock(mutex_);
  std::erase_if(uploads_, [&](const auto& entry) { return now - entry.second.first > kKeptFor; });
}

std::optional<std::string> KeptUploads::mediaId(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto found = uploads_.find(key);
  if (found == uploads_.end()) return std::nullopt;
  return found->second.second;
}

void KeptUploads::store(const std::string& key, Timestamp at, const std::string& mediaId) {
  std::lock_guard lock(mutex_);
  uploads_[key] = {at, mediaId};
}

void KeptUploads::markUnanswered(const std::string& scope, std::size_t part) {
  std::lock_guard lock(mutex_);
  markers_.insert(scope + "|" + std::to_string(part));
}

void KeptUploads::noteFailedCreate(const std::string& scope, std::size_t part,
                                   const std::exception& failure) {
  if (answerNeverArrived(failure)) markUnanswered(scope, part);
}

bool KeptUploads::wasUnanswered(const std::string& scope, std::size_t part) const {
  std::lock_guard lock(mutex_);
  return markers_.contains(scope + "|" + std::to_string(part));
}

void KeptUploads::dropPost(const std::string& scope) {
  std::lock_guard lock(mutex_);
  const std::string prefix = scope + "|";
  std::erase_if(uploads_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
  std::erase_if(markers_, [&](const std::string& marker) { return marker.starts_with(prefix); });
}

KeptUploads::PartUpload KeptUploads::uploadPart(
    AdapterContext& context, const std::string& scope, std::size_t part,
    const std::vector<MediaAttachment>& media, const std::string& where,
    const std::function<std::string(const MediaAttachment&, const MediaFile&)>& upload) {
  dropOlderThan(context.now());
  PartUpload done;
  for (std::size_t j = 0; j < media.size(); ++j) {
    const MediaAttachment& attachment = media[j];
    context.uploading(attachment, "Uploading " + std::string(attachment.noun()) + " " +
                                      std::to_string(j + 1) + " of " +
                                      std::to_string(media.size()));
    const MediaFile file = context.mediaFile(attachment);
    const std::string key = uploadKey(scope, part, j, attachment.id, file.size, attachment.altText);
    if (auto kept = mediaId(key)) {
      context.log().info(attachment.fileName.value_or(attachment.id) + " reached " + where +
                         " in an earlier attempt; using it as it is");
      done.usedKept = true;
      done.ids.push_back(*kept);
      continue;
    }
    const std::string id = upload(attachment, file);
    store(key, context.now(), id);
    done.ids.push_back(id);
  }
  return done;
}

PublishError KeptUploads::mayBeLiveError(const std::string& where, const HttpFailure& refusal) {
  return PublishError{.kind = PublishErrorKind::platform,
                      .message = where +
                                 " did not answer an earlier try at this post and now refuses its "
                                 "files, so it may be live already. Check " +
                                 where + " before retrying.",
                      .retryable = false,
                      .statusCode = refusal.response().statusCode,
                      .raw = refusal.body()};
}

}  // namespace tolvara
