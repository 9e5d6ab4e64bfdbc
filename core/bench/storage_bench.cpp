// "posts.json" with 10,000 posts: the JSON cost alone (encode/decode) next to the whole-file
// save and load, so the file cost over the JSON cost can be read off.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "storage/json_file.h"
#include "storage/json_post_repository.h"

namespace tolvara {
namespace {

constexpr int kStoredPosts = 10'000;

std::vector<Post> samplePosts() {
  using namespace std::chrono;
  std::vector<Post> posts;
  posts.reserve(kStoredPosts);
  const Timestamp start = Timestamp{sys_days{year{2026} / 1 / 1}};
  for (int i = 0; i < kStoredPosts; ++i) {
    Post post;
    post.id = "post-" + std::to_string(i);
    post.text = std::string(240, 'a' + static_cast<char>(i % 26)) + " #tolvara https://example.org";
    post.createdAt = start + minutes(i);
    post.updatedAt = start + minutes(i) + seconds(30);
    post.status = i % 3 == 0 ? PostStatus::scheduled : PostStatus::published;
    if (post.status == PostStatus::scheduled)
      post.scheduledAt = start + hours(24 * 30) + minutes(i);
    post.tags = {"tolvara", "bench"};
    for (const char* account : {"mastodon-1", "bluesky-1"}) {
      PostTarget target;
      target.accountId = account;
      target.status =
          post.status == PostStatus::published ? TargetStatus::published : TargetStatus::pending;
      post.targets.push_back(target);
    }
    posts.push_back(std::move(post));
  }
  return posts;
}

class TempDir {
 public:
  TempDir()
      : path_(std::filesystem::temp_directory_path() /
              ("tolvara-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Json postsArray(const std::vector<Post>& posts) {
  Json array = Json::array();
  for (const Post& post : posts) array.push_back(post.toJson());
  return array;
}

void BM_PostsJsonEncodeOnly(benchmark::State& state) {
  const auto posts = samplePosts();
  for (auto _ : state) benchmark::DoNotOptimize(JsonFile::encode(postsArray(posts)));
}
BENCHMARK(BM_PostsJsonEncodeOnly)->Unit(benchmark::kMillisecond);

void BM_PostsJsonDecodeOnly(benchmark::State& state) {
  const std::string text = JsonFile::encode(postsArray(samplePosts()));
  for (auto _ : state) {
    const Json value = Json::parse(text);
    std::vector<Post> posts;
    posts.reserve(value.size());
    for (const Json& element : value) posts.push_back(Post::fromJson(element));
    benchmark::DoNotOptimize(posts);
  }
}
BENCHMARK(BM_PostsJsonDecodeOnly)->Unit(benchmark::kMillisecond);

// One upsert: the whole file rewritten, flushed and renamed.
void BM_PostsFileSave(benchmark::State& state) {
  TempDir dir;
  JsonPostRepository repo(JsonFile(dir.path() / "posts.json", JsonFile::kMainFileWriteAttempts));
  const auto posts = samplePosts();
  JsonFile(dir.path() / "posts.json", 20).write(postsArray(posts));
  (void)repo.all();
  Post changed = posts.front();
  int round = 0;
  for (auto _ : state) {
    changed.text = "edit " + std::to_string(++round);
    repo.upsert(changed);
  }
}
BENCHMARK(BM_PostsFileSave)->Unit(benchmark::kMillisecond);

// A fresh repository's first read of the file.
void BM_PostsFileLoad(benchmark::State& state) {
  TempDir dir;
  JsonFile(dir.path() / "posts.json", 20).write(postsArray(samplePosts()));
  for (auto _ : state) {
    JsonPostRepository repo(JsonFile(dir.path() / "posts.json", JsonFile::kMainFileWriteAttempts));
    benchmark::DoNotOptimize(repo.get("post-0"));
  }
}
BENCHMARK(BM_PostsFileLoad)->Unit(benchmark::kMillisecond);

// A read when nothing changed: one file-status query.
void BM_PostsCachedGet(benchmark::State& state) {
  TempDir dir;
  JsonFile(dir.path() / "posts.json", 20).write(postsArray(samplePosts()));
  JsonPostRepository repo(JsonFile(dir.path() / "posts.json", JsonFile::kMainFileWriteAttempts));
  (void)repo.get("post-0");
  for (auto _ : state) benchmark::DoNotOptimize(repo.get("post-9999"));
}
BENCHMARK(BM_PostsCachedGet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvara
