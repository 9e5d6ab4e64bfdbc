// Joining a sync file of 15,000 ordinary posts on a device that holds none: the whole first
// pass as the application makes it, over the data folder's own stores (posts.json and the sync
// state file), timed and with its peak memory. The join runs in a process of its own started
// from this one, so that its peak is its own and not the file's making.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/backup_cipher.h"
#include "bench_result.h"
#include "model/post.h"
#include "storage/json_file.h"
#include "storage/json_post_repository.h"
#include "sync/folder_sync_backend.h"
#include "sync/store_sync_sources.h"
#include "sync/sync_engine.h"
#include "sync/sync_state_store.h"

extern char** environ;

namespace tolvara {
namespace {

namespace fs = std::filesystem;

constexpr int kPosts = 15'000;
// Another count may be given, to see how the cost grows; the targets hold for 15,000.
int postCount = kPosts;
constexpr double kTargetSeconds = 10;
constexpr double kTargetMb = 300;
constexpr const char* kPassphrase = "correct horse battery staple";
constexpr const char* kJoinArgument = "--join";

Post ordinaryPost(int i) {
  using namespace std::chrono;
  const Timestamp start = Timestamp{sys_days{year{2026} / 1 / 1}};
  Post post;
  post.id = "post-" + std::to_string(i);
  post.text = std::string(240, static_cast<char>('a' + i % 26)) + " #tolvara https://example.org";
  post.createdAt = start + minutes(i);
  post.updatedAt = start + minutes(i) + seconds(30);
  post.status = PostStatus::published;
  post.tags = {"tolvara", "bench"};
  for (const char* account : {"mastodon-1", "bluesky-1"}) {
    PostTarget target;
    target.accountId = account;
    target.status = TargetStatus::published;
    post.targets.push_back(target);
  }
  return post;
}

// The other device's posts, in memory: only the file it writes matters here.
std::shared_ptr<SyncSource> otherDevicesPosts() {
  auto items = std::make_shared<std::map<std::string, SyncItem>>();
  for (int i = 0; i < postCount; ++i) {
    const Post post = ordinaryPost(i);
    (*items)[post.id] = SyncItem{post.toJson(), post.updatedAt};
  }
  return std::make_shared<CallbackSyncSource>(
      "post", true, [items] { return *items; },
      [items](const std::string& id, const std::optional<Json>& value) {
        if (value) {
          (*items)[id] = SyncItem{*value, std::nullopt};
        } else {
          items->erase(id);
        }
      },
      [](const std::string&) { return true; });
}

// The joining device, in the child: its data folder's stores, as the application builds them.
int join(const fs::path& root) {
  auto posts = std::make_shared<JsonPostRepository>(
      JsonFile(root / "device" / "posts.json", JsonFile::kMainFileWriteAttempts));
  FolderSyncBackend backend(root / "cloud");
  BackupCipher cipher(kPassphrase);
  KeyedSyncStateStore state(
      std::make_unique<FileSyncStateStore>(root / "device" / "sync-state.json"),
      SyncStateKey::generate());
  SyncEngine engine(backend, cipher, SyncDeviceInfo{"here", "linux", "1.0", {}}, "dHere",
                    {std::make_shared<PostsSyncSource>(posts)}, state);
  const auto start = std::chrono::steady_clock::now();
  const SyncReport report = engine.sync();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("joined: %d received, %zu posts stored, in %.2f s\n", report.received,
              posts->all().size(), seconds);
  std::printf("SECONDS %.3f\nSTORED %zu\n", seconds, posts->all().size());
  return 0;
}

struct ChildRun {
  double seconds = -1;
  std::size_t stored = 0;
  double peakMb = -1;
  bool ok = false;
};

ChildRun runJoin(const fs::path& self, const fs::path& root) {
  ChildRun run;
  const fs::path output = root / "child.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string selfText = self.string();
  std::string rootText = root.string();
  std::string argument = kJoinArgument;
  std::vector<char*> argv{selfText.data(), argument.data(), rootText.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, selfText.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (FILE* file = std::fopen(output.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
      std::fputs(line, stdout);
      std::sscanf(line, "SECONDS %lf", &run.seconds);
      std::sscanf(line, "STORED %zu", &run.stored);
    }
    std::fclose(file);
  }
  return run;
}

int measure(const fs::path& self) {
  const fs::path root =
      fs::temp_directory_path() / ("tolvara-sync-join-" + std::to_string(::getpid()));
  fs::create_directories(root / "cloud");
  fs::create_directories(root / "device");
  {
    FolderSyncBackend backend(root / "cloud");
    BackupCipher cipher(kPassphrase);
    MemorySyncStateStore state;
    SyncEngine other(backend, cipher, SyncDeviceInfo{"there", "linux", "1.0", {}}, "dThere",
                     {otherDevicesPosts()}, state);
    other.sync();
  }
  std::printf(
      "the sync file: %.1f MB\n",
      static_cast<double>(fs::file_size(root / "cloud" / std::string(kSyncFileName))) / 1e6);
  const ChildRun run = runJoin(self, root);
  std::error_code ignored;
  fs::remove_all(root, ignored);

  bench::Results results("core_sync_join_bench");
  results.check("join of 15,000 posts, all stored",
                run.ok && run.stored == static_cast<std::size_t>(postCount), "yes",
                std::to_string(run.stored) + " stored");
  results.atMost("join of 15,000 posts, time", run.ok ? run.seconds : -1, kTargetSeconds, "s", 2);
  results.atMost("join of 15,000 posts, peak memory", run.ok ? run.peakMb : -1, kTargetMb, "MB");
  return results.exitStatus();
}

}  // namespace
}  // namespace tolvara

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == tolvara::kJoinArgument) return tolvara::join(argv[2]);
  if (argc == 2) tolvara::postCount = std::atoi(argv[1]);
  return tolvara::measure(std::filesystem::read_symlink("/proc/self/exe"));
}
