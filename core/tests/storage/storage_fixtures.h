// Small records and helpers shared by the storage tests.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "storage/json_file.h"
#include "util/change_notifier.h"

namespace tolvara::testing {

inline Timestamp at(int minutes) {
  using namespace std::chrono;
  return Timestamp{sys_days{year{2026} / 3 / 1}} + std::chrono::minutes(minutes);
}

inline ConnectedAccount account(const std::string& id, int createdMinute = 0,
                                const std::string& name = "Name") {
  ConnectedAccount a;
  a.id = id;
  a.platformId = "mastodon";
  a.displayName = name;
  a.createdAt = at(createdMinute);
  return a;
}

inline Post post(const std::string& id, int updatedMinute = 0, const std::string& text = "Hello") {
  Post p;
  p.id = id;
  p.text = text;
  p.createdAt = at(0);
  p.updatedAt = at(updatedMinute);
  return p;
}

// Lowers this process's limit of open files to the files open now, so that the next open fails
// with EMFILE (an error that passes once files are closed); `lift` or the end restores it.
class FileLimit {
 public:
  FileLimit() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;
  ~FileLimit() { lift(); }
  void lift() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Makes every write of `file` fail with a lasting error (a folder where its lock file belongs)
// until unblockWrites; reads go on.
inline std::filesystem::path lockFileOf(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  return lock;
}
inline void blockWrites(const std::filesystem::path& file) {
  std::filesystem::remove(lockFileOf(file));
  std::filesystem::create_directory(lockFileOf(file));
}
inline void unblockWrites(const std::filesystem::path& file) {
  std::filesystem::remove(lockFileOf(file));
}

// A retry wait that only counts, so failing writes give up at once.
inline JsonFile::RetryWait noWait(std::shared_ptr<int> count = std::make_shared<int>(0)) {
  return [count](std::chrono::milliseconds) { ++*count; };
}

// Counts the notifications a notifier fires while it lives.
class NotificationCounter {
 public:
  explicit NotificationCounter(ChangeNotifier& notifier)
      : subscription_(notifier.subscribe([this] { ++count_; })) {}
  int count() const { return count_; }

 private:
  int count_ = 0;
  ChangeNotifier::Subscription subscription_;
};

// The "id" of every element of a stored array, in file order.
inline std::vector<std::string> idsIn(const Json& array) {
  std::vector<std::string> ids;
  for (const Json& element : array) ids.push_back(element.at("id").get<std::string>());
  return ids;
}

}  // namespace tolvara::testing
