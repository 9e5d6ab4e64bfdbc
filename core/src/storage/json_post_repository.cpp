#include "storage/json_post_repository.h"

#include <filesystem>

namespace tolvara {

JsonPostRepository::JsonPostRepository(JsonFile file) : file_(std::move(file)) {}

bool JsonPostRepository::refresh(bool reread) {
  const std::optional<FileStamp> stamp = file_.stamp();
  bool hadCache = false;
  std::optional<FileStamp> cachedStamp;
  {
    std::lock_guard lock(stateMutex_);
    hadCache = posts_.has_value();
    cachedStamp = stamp_;
    // A file that has gone away keeps the cache: the next save writes it again.
    if (hadCache && (!stamp || (!reread && stamp == stamp_))) return false;
  }
  std::optional<Json> value;
  try {
    value = file_.read();
  } catch (const std::filesystem::filesystem_error&) {
    if (hadCache && stamp == cachedStamp) return false;
    throw;
  }
  Records records =
      Records::fromJsonArray(value, [](const Json& element) { return Post::fromJson(element); });
  std::lock_guard lock(stateMutex_);
  posts_ = std::move(records);
  stamp_ = stamp;
  return hadCache && stamp != cachedStamp;
}

template <typename Result>
Result JsonPostRepository::readWith(const std::function<Result(const Records&)>& answer) {
  {
    std::lock_guard lock(stateMutex_);
    if (writing_ && posts_) return answer(*posts_);
  }
  bool outside = false;
  std::optional<Result> result;
  {
    std::lock_guard queue(queueMutex_);
    outside = refresh(false);
    std::lock_guard lock(stateMutex_);
    result = answer(*posts_);
  }
  if (outside) changes_.notify();
  return *std::move(result);
}

std::vector<Post> JsonPostRepository::all() {
  return readWith<std::vector<Post>>(
      [](const Records& posts) { return sortedByUpdateNewestFirst(posts.values()); });
}

std::optional<Post> JsonPostRepository::get(const std::string& id) {
  return readWith<std::optional<Post>>([&](const Records& posts) -> std::optional<Post> {
    const Post* post = posts.find(id);
    if (!post) return std::nullopt;
    return *post;
  });
}

std::vector<Post> JsonPostRepository::due(Timestamp now) {
  return readWith<std::vector<Post>>(
      [&](const Records& posts) { return duePosts(posts.values(), now); });
}

void JsonPostRepository::change(
    const std::function<std::function<void(Records&)>(Records&)>& apply) {
  bool outside = false;
  std::exception_ptr failure;
  {
    std::lock_guard queue(queueMutex_);
    // The file lock spans read, change and write, so another store in this process cannot
    // write in between and have its change overwritten.
    auto fileLock = file_.lock();
    outside = refresh(false);
    std::function<void(Records&)> undo;
    Json snapshot;
    {
      std::lock_guard lock(stateMutex_);
      undo = apply(*posts_);
      snapshot = posts_->toJsonArray();
      writing_ = true;
    }
    try {
      file_.write(snapshot);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(stateMutex_);
    writing_ = false;
    if (failure) {
      undo(*posts_);
    } else {
      stamp_ = file_.stamp();
    }
  }
  if (outside) changes_.notify();
  if (failure) std::rethrow_exception(failure);
  changes_.notify();
}

void JsonPostRepository::upsert(const Post& post) {
  change([&](Records& posts) -> std::function<void(Records&)> {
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

void JsonPostRepository::delete_(const std::string& id) {
  change([&](Records& posts) -> std::function<void(Records&)> {
    std::optional<Records::Removed> removed = posts.erase(id);
    return [&id, removed = std::move(removed)](Records& current) {
      if (removed && !current.find(id)) current.insertAt(removed->position, id, removed->record);
    };
  });
}

void JsonPostRepository::reload() {
  bool outside = false;
  {
    std::lock_guard queue(queueMutex_);
    outside = refresh(true);
  }
  if (outside) changes_.notify();
}

}  // namespace tolvara
