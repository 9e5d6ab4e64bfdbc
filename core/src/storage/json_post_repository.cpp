#include "storage/json_post_repository.h"

namespace tolvara {

JsonPostRepository::JsonPostRepository(JsonFile file)
    : file_(
          std::move(file),
          [](const std::optional<Json>& value) {
            return Records::fromJsonArray(
                value, [](const Json& element) { return Post::fromJson(element); });
          },
          [](const Records& posts) { return posts.toJsonArray(); },
          CachedJsonFile<Records>::Reads::checkFile) {}

template <typename Answer>
auto JsonPostRepository::readWith(Answer&& answer) {
  bool outside = false;
  auto result = file_.read(std::forward<Answer>(answer), &outside);
  if (outside) changes_.notify();
  return result;
}

std::vector<Post> JsonPostRepository::all() {
  return readWith([](const Records& posts) { return sortedByUpdateNewestFirst(posts.values()); });
}

std::optional<Post> JsonPostRepository::get(const std::string& id) {
  return readWith([&](const Records& posts) -> std::optional<Post> {
    const Post* post = posts.find(id);
    if (!post) return std::nullopt;
    return *post;
  });
}

std::vector<Post> JsonPostRepository::due(Timestamp now) {
  return readWith([&](const Records& posts) { return duePosts(posts.values(), now); });
}

void JsonPostRepository::change(
    const std::function<CachedJsonFile<Records>::Undo(Records&)>& apply) {
  bool outside = false;
  try {
    file_.change(apply, &outside);
  } catch (...) {
    // The outside change was read in before the failed write; it is still news.
    if (outside) changes_.notify();
    throw;
  }
  if (outside) changes_.notify();
  changes_.notify();
}

void JsonPostRepository::upsert(const Post& post) {
  change([&](Records& posts) -> CachedJsonFile<Records>::Undo {
    std::optional<Post> previous = posts.put(post.id, post);
    return [&post, previous = std::move(previous)](Records& current) {
      const Post* stored = current.find(post.id);
      if (!stored || !(*stored == post)) return;  // something else is stored there now
      if (previous) {
        current.put(post.id, *previous);
      } else {
        current.erase(post.id);
      }
    };
  });
}

bool JsonPostRepository::replaceIf(const std::string& id,
                                   const std::function<bool(const std::optional<Post>&)>& unchanged,
                                   const std::optional<Post>& value) {
  bool stored = false;
  change([&](Records& posts) -> CachedJsonFile<Records>::Undo {
    const Post* current = posts.find(id);
    if (!unchanged(current ? std::optional<Post>(*current) : std::nullopt)) return {};
    stored = true;
    std::optional<Post> previous = current ? std::optional<Post>(*current) : std::nullopt;
    if (value) {
      posts.put(id, *value);
    } else {
      posts.erase(id);
    }
    return [id, value, previous = std::move(previous)](Records& now) {
      const Post* there = now.find(id);
      // Something else is stored there now: leave it.
      if (value ? (!there || !(*there == *value)) : there != nullptr) return;
      if (previous) {
        now.put(id, *previous);
      } else {
        now.erase(id);
      }
    };
  });
  return stored;
}

std::vector<bool> JsonPostRepository::putAllIf(const std::vector<PutIf>& puts) {
  std::vector<bool> stored;
  change([&](Records& posts) -> CachedJsonFile<Records>::Undo {
    stored.assign(puts.size(), false);
    // What each stored put replaced, so that a failed write takes back exactly those.
    std::vector<std::pair<std::size_t, std::optional<Post>>> replaced;
    for (std::size_t n = 0; n < puts.size(); ++n) {
      const std::string& id = puts[n].id;
      const Post* current = posts.find(id);
      if (!puts[n].unchanged(current ? std::optional<Post>(*current) : std::nullopt)) continue;
      stored[n] = true;
      replaced.emplace_back(n, current ? std::optional<Post>(*current) : std::nullopt);
      posts.put(id, puts[n].value);
    }
    if (replaced.empty()) return {};
    return [&puts, replaced = std::move(replaced)](Records& now) {
      for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        const std::string& id = puts[it->first].id;
        const Post& value = puts[it->first].value;
        const Post* there = now.find(id);
        // Something else is stored there now: leave it.
        if (!there || !(*there == value)) continue;
        if (it->second) {
          now.put(id, *it->second);
        } else {
          now.erase(id);
        }
      }
    };
  });
  return stored;
}

void JsonPostRepository::delete_(const std::string& id) {
  deleteMany({id});
}

void JsonPostRepository::deleteMany(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  change([&](Records& posts) -> CachedJsonFile<Records>::Undo {
    auto removed = posts.eraseAll(ids);
    return [removed = std::move(removed)](Records& current) {
      // Last removed first, so every position is the one it was taken from.
      for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        if (!current.find(it->first))
          current.insertAt(it->second.position, it->first, it->second.record);
    };
  });
}

void JsonPostRepository::reload() {
  if (file_.reload()) changes_.notify();
}

}  // namespace tolvara
