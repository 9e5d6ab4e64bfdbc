// Keeps published posts only as long as the user asked, and removes media nobody uses. A
// discarded post takes along the files no other post shares; a sweep removes media-folder files
// unnamed by any post, the composer's draft or a caller still working with them. Synchronous: the
// services run it on a worker.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/post.h"
#include "state/app_settings.h"
#include "storage/post_repository.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"

namespace tolvara {

class AppStorage;
class PublishedRecord;

// A released copy: the network held it and its time has come (or it never said when).
[[nodiscard]] bool reachedNetwork(const PostTarget& target, Timestamp now);
// Settled, every target done, skipped or released by its network, and something reached one.
[[nodiscard]] bool isPostComplete(const Post& post, Timestamp now);
// The posts the retention choice lets go at `now`, in input order.
[[nodiscard]] std::vector<Post> expiredPosts(const std::vector<Post>& posts,
                                             PublishedPostRetention retention, Timestamp now);
// Cover pictures of sound files and video thumbnails the post names, in order.
[[nodiscard]] std::vector<std::string> audioCoverPaths(const Post& post);
// The last path segment, backslashes read as slashes, lower-cased: the identity of a media file.
[[nodiscard]] std::string mediaFileName(const std::string& path);
// Every text under the roots that holds a "." counts as a file name (a link ending in a media
// file's name protects that file too).
[[nodiscard]] std::set<std::string> referencedFileNames(const std::vector<Json>& roots);

struct DatedMediaFile {
  Timestamp modified;
  std::filesystem::path path;
};
// The files older than `grace` whose names nothing refers to.
[[nodiscard]] std::vector<std::filesystem::path> unreferencedMediaFiles(
    const std::vector<DatedMediaFile>& files, const std::set<std::string>& referenced,
    std::chrono::microseconds grace, Timestamp now);

class PostRetention {
 public:
  static constexpr std::chrono::minutes kMediaGrace{10};

  // `posts` deletes a post's notifications with it.
  // `record` (when given) keeps a note of each complete post let go, for Activity's figures.
  PostRetention(std::shared_ptr<PostRepository> posts, std::shared_ptr<AppStorage> storage,
                Logger log, Clock clock = systemClock,
                std::shared_ptr<PublishedRecord> record = nullptr);

  // Discards the post when the retention says "on completion" and it is complete.
  bool discardIfComplete(const std::string& postId, PublishedPostRetention retention,
                         const std::vector<Json>& inUse = {});
  int applyRetention(PublishedPostRetention retention, const std::vector<Json>& inUse,
                     Timestamp now);
  // Deletes the posts, then the media files only they used (a media failure is only logged).
  void discardPosts(const std::vector<Post>& posts, const std::vector<Json>& inUse = {});
  int deleteUnreferencedMedia(std::chrono::microseconds grace, const std::vector<Json>& inUse,
                              Timestamp now);

 private:
  std::set<std::string> referenced(const std::vector<Json>& inUse);

  std::shared_ptr<PostRepository> posts_;
  std::shared_ptr<AppStorage> storage_;
  Logger log_;
  Clock clock_;
  std::shared_ptr<PublishedRecord> record_;
};

}  // namespace tolvara
