#include "state/post_retention.h"

#include <QString>

#include <algorithm>

#include "platform/app_storage.h"
#include "state/composer/composer_draft.h"
#include "state/published_record.h"

namespace tolvara {

namespace {

bool retentionSettled(const Post& post) {
  return post.status != PostStatus::draft && post.status != PostStatus::publishing &&
         !post.targets.empty();
}

bool releasedByNetwork(const PostTarget& target, Timestamp now) {
  if (target.status != TargetStatus::heldByPlatform || !target.result) return false;
  return !target.result->scheduledFor || *target.result->scheduledFor <= now;
}

void collectReferencedNames(const Json& value, std::set<std::string>& names) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.find('.') != std::string::npos) names.insert(mediaFileName(text));
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) collectReferencedNames(member, names);
  } else if (value.is_array()) {
    for (const auto& element : value) collectReferencedNames(element, names);
  }
}

}  // namespace

bool reachedNetwork(const PostTarget& target, Timestamp now) {
  return target.status == TargetStatus::published || target.status == TargetStatus::handedOff ||
         releasedByNetwork(target, now);
}

bool isPostComplete(const Post& post, Timestamp now) {
  if (!retentionSettled(post)) return false;
  const bool allDone = std::all_of(post.targets.begin(), post.targets.end(), [&](const auto& t) {
    return t.status == TargetStatus::published || t.status == TargetStatus::handedOff ||
           t.status == TargetStatus::skipped || releasedByNetwork(t, now);
  });
  const bool anyReached = std::any_of(post.targets.begin(), post.targets.end(),
                                      [&](const auto& t) { return reachedNetwork(t, now); });
  return allDone && anyReached;
}

std::vector<Post> expiredPosts(const std::vector<Post>& posts, PublishedPostRetention retention,
                               Timestamp now) {
  std::vector<Post> expired;
  std::chrono::seconds kept{0};
  switch (retention) {
    case PublishedPostRetention::retainIndefinitely:
      return expired;
    case PublishedPostRetention::discardOnCompletion:
      for (const auto& post : posts) {
        // Stricter than right after a run: a skipped target keeps the post for a later look.
        if (retentionSettled(post) &&
            std::all_of(post.targets.begin(), post.targets.end(),
                        [&](const auto& t) { return reachedNetwork(t, now); })) {
          expired.push_back(post);
        }
      }
      return expired;
    case PublishedPostRetention::retainSevenDays:
      kept = std::chrono::hours(24 * 7);
      break;
    case PublishedPostRetention::retainThirtyDays:
      kept = std::chrono::hours(24 * 30);
      break;
  }
  for (const auto& post : posts) {
    if (isPostComplete(post, now) && now - post.updatedAt >= kept) expired.push_back(post);
  }
  return expired;
}

std::vector<std::string> audioCoverPaths(const Post& post) {
  std::vector<std::string> paths;
  auto add = [&](const std::optional<std::string>& path) {
    if (path && !path->empty()) paths.push_back(*path);
  };
  for (const auto& media : post.media) {
    if (media.audioTags) add(media.audioTags->coverPath);
  }
  for (const auto& [id, tags] : post.audioDetails) add(tags.coverPath);
  for (const auto& target : post.targets) {
    const Json& extra = target.overrides.extra;
    if (!extra.is_object()) continue;
    const auto thumbnail = extra.find("thumbnail");
    if (thumbnail == extra.end() || !thumbnail->is_object()) continue;
    const auto path = thumbnail->find("path");
    if (path != thumbnail->end() && path->is_string()) add(path->get<std::string>());
  }
  return paths;
}

std::string mediaFileName(const std::string& path) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const auto slash = slashed.rfind('/');
  const std::string last = slash == std::string::npos ? slashed : slashed.substr(slash + 1);
  // Unicode lower case, so "FOTO-Ä.JPG" and "foto-ä.jpg" are one file.
  return QString::fromStdString(last).toLower().toStdString();
}

std::set<std::string> referencedFileNames(const std::vector<Json>& roots) {
  std::set<std::string> names;
  for (const auto& root : roots) collectReferencedNames(root, names);
  return names;
}

std::vector<std::filesystem::path> unreferencedMediaFiles(const std::vector<DatedMediaFile>& files,
                                                          const std::set<std::string>& referenced,
                                                          std::chrono::microseconds grace,
                                                          Timestamp now) {
  std::vector<std::filesystem::path> stale;
  for (const auto& file : files) {
    if (referenced.contains(mediaFileName(file.path.string()))) continue;
    if (now - file.modified > grace) stale.push_back(file.path);
  }
  return stale;
}

PostRetention::PostRetention(std::shared_ptr<PostRepository> posts,
                             std::shared_ptr<AppStorage> storage, Logger log, Clock clock,
                             std::shared_ptr<PublishedRecord> record)
    : posts_(std::move(posts)),
      storage_(std::move(storage)),
      log_(std::move(log)),
      clock_(std::move(clock)),
      record_(std::move(record)) {}

std::set<std::string> PostRetention::referenced(const std::vector<Json>& inUse) {
  std::vector<Json> roots;
  for (const auto& post : posts_->all()) roots.push_back(post.toJson());
  if (auto draft = storage_->readJson(kComposerDraftFile)) roots.push_back(std::move(*draft));
  roots.insert(roots.end(), inUse.begin(), inUse.end());
  return referencedFileNames(roots);
}

bool PostRetention::discardIfComplete(const std::string& postId, PublishedPostRetention retention,
                                      const std::vector<Json>& inUse) {
  if (retention != PublishedPostRetention::discardOnCompletion) return false;
  const auto post = posts_->get(postId);
  const Timestamp now = clock_();
  if (!post || !isPostComplete(*post, now)) return false;
  // Noted before the post goes, so the figures never miss it in between.
  if (record_) record_->add({*post}, now);
  discardPosts({*post}, inUse);
  return true;
}

int PostRetention::applyRetention(PublishedPostRetention retention, const std::vector<Json>& inUse,
                                  Timestamp now) {
  const auto expired = expiredPosts(posts_->all(), retention, now);
  if (record_) record_->add(expired, now);
  discardPosts(expired, inUse);
  return static_cast<int>(expired.size());
}

void PostRetention::discardPosts(const std::vector<Post>& posts, const std::vector<Json>& inUse) {
  if (posts.empty()) return;
  std::vector<std::string> ids;
  for (const auto& post : posts) ids.push_back(post.id);
  posts_->deleteMany(ids);
  try {
    const auto names = referenced(inUse);  // after the deletions
    std::set<std::string> seen;
    for (const auto& post : posts) {
      std::vector<std::string> paths;
      for (const auto& media : post.media) paths.push_back(media.path);
      for (auto& path : audioCoverPaths(post)) paths.push_back(std::move(path));
      for (const auto& path : paths) {
        if (!seen.insert(path).second || names.contains(mediaFileName(path))) continue;
        try {
          storage_->deleteMedia(path);
        } catch (const std::exception& error) {
          log_.warn("Could not delete " + path + ": " + error.what());
        }
      }
    }
  } catch (const std::exception& error) {
    log_.warn(std::string("Kept the media files of deleted posts: ") + error.what());
  }
}

int PostRetention::deleteUnreferencedMedia(std::chrono::microseconds grace,
                                           const std::vector<Json>& inUse, Timestamp now) {
  const auto listed = listMediaFiles(storage_->root());
  if (listed.empty()) return 0;
  const auto names = referenced(inUse);
  std::vector<DatedMediaFile> files;
  for (const auto& file : listed) {
    const auto modified = std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::file_clock::to_sys(file.modified));
    files.push_back({modified, file.path});
  }
  const auto stale = unreferencedMediaFiles(files, names, grace, now);
  for (const auto& path : stale) storage_->deleteMedia(path);
  return static_cast<int>(stale.size());
}

}  // namespace tolvara
