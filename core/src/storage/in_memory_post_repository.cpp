#include "storage/in_memory_post_repository.h"

namespace tolvara {

std::vector<Post> InMemoryPostRepository::all() {
  std::lock_guard lock(mutex_);
  return sortedByUpdateNewestFirst(posts_.values());
}

std::optional<Post> InMemoryPostRepository::get(const std::string& id) {
  std::lock_guard lock(mutex_);
  const Post* post = posts_.find(id);
  if (!post) return std::nullopt;
  return *post;
}

std::vector<Post> InMemoryPostRepository::due(Timestamp now) {
  std::lock_guard lock(mutex_);
  return duePosts(posts_.values(), now);
}

void InMemoryPostRepository::upsert(const Post& post) {
  {
    std::lock_guard lock(mutex_);
    posts_.put(post.id, post);
  }
  changes_.notify();
}

bool InMemoryPostRepository::replaceIf(
    const std::string& id, const std::function<bool(const std::optional<Post>&)>& unchanged,
    const std::optional<Post>& value) {
  {
    std::lock_guard lock(mutex_);
    const Post* current = posts_.find(id);
    if (!unchanged(current ? std::optional<Post>(*current) : std::nullopt)) return false;
    if (value) {
      posts_.put(id, *value);
    } else {
      posts_.erase(id);
    }
  }
  changes_.notify();
  return true;
}

void InMemoryPostRepository::delete_(const std::string& id) {
  deleteMany({id});
}

void InMemoryPostRepository::deleteMany(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (const auto& id : ids) posts_.erase(id);
  }
  changes_.notify();
}

}  // namespace tolvara
