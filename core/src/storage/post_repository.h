// The only way to posts: "posts.json", or memory in demo mode. Callers never touch the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/post.h"
#include "util/change_notifier.h"
#include "util/timestamp.h"

namespace tolvara {

class PostRepository {
 public:
  virtual ~PostRepository();

  // Sorted by updatedAt, newest first.
  [[nodiscard]] virtual std::vector<Post> all() = 0;
  [[nodiscard]] virtual std::optional<Post> get(const std::string& id) = 0;
  // Scheduled posts due by `now` (inclusive), earliest first.
  [[nodiscard]] virtual std::vector<Post> due(Timestamp now) = 0;
  virtual void upsert(const Post& post) = 0;
  virtual void delete_(const std::string& id) = 0;
  // Deletes every listed post (absent ids are passed over) as one change: one write and one
  // announcement, where deleting them one by one would write and announce once per post.
  virtual void deleteMany(const std::vector<std::string>& ids);
  // Stores `value` under `id` (nothing: deletes it) only while `unchanged` accepts what is
  // stored there now (nothing: no post), in one step with the check where the store allows;
  // false when it stored nothing. Sync uses it so that a post marked published, or edited,
  // while a pass was deciding is never overwritten with what the pass decided from before.
  virtual bool replaceIf(const std::string& id,
                         const std::function<bool(const std::optional<Post>&)>& unchanged,
                         const std::optional<Post>& value);
  // Stores each post as replaceIf would, in one change of the store where it allows (one write,
  // one announcement, and on failure none stored), and answers for each whether it was stored:
  // a join that stored thousands of posts one by one wrote the whole file for each of them.
  struct PutIf {
    std::string id;
    std::function<bool(const std::optional<Post>&)> unchanged;
    Post value;
  };
  virtual std::vector<bool> putAllIf(const std::vector<PutIf>& puts);
  // Re-reads the file now, e.g. after another process changed it.
  virtual void reload() = 0;
  virtual ChangeNotifier& changes() = 0;
};

std::vector<Post> sortedByUpdateNewestFirst(std::vector<Post> posts);
std::vector<Post> duePosts(const std::vector<Post>& posts, Timestamp now);

}  // namespace tolvara
