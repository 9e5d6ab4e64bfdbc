#include "storage/post_repository.h"

#include <algorithm>

namespace tolvara {

PostRepository::~PostRepository() = default;

void PostRepository::deleteMany(const std::vector<std::string>& ids) {
  for (const auto& id : ids) delete_(id);
}

bool PostRepository::replaceIf(const std::string& id,
                               const std::function<bool(const std::optional<Post>&)>& unchanged,
                               const std::optional<Post>& value) {
  if (!unchanged(get(id))) return false;
  if (value) {
    upsert(*value);
  } else {
    delete_(id);
  }
  return true;
}

std::vector<bool> PostRepository::putAllIf(const std::vector<PutIf>& puts) {
  std::vector<bool> stored;
  stored.reserve(puts.size());
  for (const PutIf& put : puts) stored.push_back(replaceIf(put.id, put.unchanged, put.value));
  return stored;
}

std::vector<Post> sortedByUpdateNewestFirst(std::vector<Post> posts) {
  std::stable_sort(posts.begin(), posts.end(),
                   [](const Post& a, const Post& b) { return a.updatedAt > b.updatedAt; });
  return posts;
}

std::vector<Post> duePosts(const std::vector<Post>& posts, Timestamp now) {
  std::vector<Post> due;
  for (const Post& post : posts) {
    if (post.status == PostStatus::scheduled && post.scheduledAt && *post.scheduledAt <= now) {
      due.push_back(post);
    }
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const Post& a, const Post& b) { return *a.scheduledAt < *b.scheduledAt; });
  return due;
}

}  // namespace tolvara
