// What the retention let go of: a short note per discarded post (when it settled and how many
// networks it reached), so that Activity's figures still count what was published after TOLVARA
// deleted its own copy. Holds no text of the post; only the last eight days are kept.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/post.h"
#include "util/logger.h"
#include "util/timestamp.h"

namespace tolvara {

class AppStorage;

struct PublishedRecordEntry {
  std::string postId;
  Timestamp at{};   // the post's last change, as Activity dates stored posts
  int reached = 0;  // networks that have it
  bool operator==(const PublishedRecordEntry&) const = default;
};

class PublishedRecord {
 public:
  static constexpr const char* kFileName = "published-record.json";
  static constexpr std::chrono::hours kKeep{24 * 8};

  // Without storage the record lives in memory (demo workspace).
  PublishedRecord(std::shared_ptr<AppStorage> storage, Logger log);

  // Never fails: a bad or missing file reads as empty.
  [[nodiscard]] std::vector<PublishedRecordEntry> read() const;
  // Notes the posts about to be discarded (one entry per post, the newest kept) and drops entries
  // older than the keep time before `now`. A write failure is logged, never raised: losing a
  // figure must not keep a post from being discarded.
  void add(const std::vector<Post>& posts, Timestamp now);
  void deleteAll();
  // Told the entries after each change, on the caller's thread.
  void onChange(std::function<void(std::vector<PublishedRecordEntry>)> listener);

 private:
  [[nodiscard]] std::vector<PublishedRecordEntry> readLocked() const;
  void write(const std::vector<PublishedRecordEntry>& entries);

  std::shared_ptr<AppStorage> storage_;
  Logger log_;
  mutable std::mutex mutex_;
  std::vector<PublishedRecordEntry> memory_;
  std::function<void(std::vector<PublishedRecordEntry>)> listener_;
};

// The record as the screens see it: read once off the UI thread, then kept current by every change.
class PublishedRecordNotifier : public QObject {
  Q_OBJECT

 public:
  explicit PublishedRecordNotifier(std::shared_ptr<PublishedRecord> record,
                                   QObject* parent = nullptr);

  [[nodiscard]] const std::vector<PublishedRecordEntry>& state() const { return state_; }

 Q_SIGNALS:
  void changed();

 private:
  void set(std::vector<PublishedRecordEntry> entries);

  std::vector<PublishedRecordEntry> state_;
  bool changedSinceLoad_ = false;  // a change is newer than what the first read answers
};

}  // namespace tolvara
