#include "state/published_record.h"

#include <QPointer>
#include <algorithm>

#include "platform/app_storage.h"
#include "state/background.h"
#include "state/post_retention.h"
#include "util/json.h"

namespace tolvara {

PublishedRecord::PublishedRecord(std::shared_ptr<AppStorage> storage, Logger log)
    : storage_(std::move(storage)), log_(std::move(log)) {}

std::vector<PublishedRecordEntry> PublishedRecord::read() const {
  std::lock_guard lock(mutex_);
  return readLocked();
}

std::vector<PublishedRecordEntry> PublishedRecord::readLocked() const {
  if (!storage_) return memory_;
  std::vector<PublishedRecordEntry> entries;
  try {
    const auto json = storage_->readJson(kFileName);
    if (!json) return entries;
    const auto list = json->find("posts");
    if (list == json->end() || !list->is_array()) return entries;
    for (const auto& item : *list) {
      if (!item.is_object()) continue;
      const auto id = item.find("postId");
      const auto at = item.find("at");
      const auto reached = item.find("reached");
      if (id == item.end() || !id->is_string() || at == item.end() || !at->is_string()) continue;
      const auto when = parseTimestamp(at->get<std::string>());
      if (!when) continue;
      entries.push_back({id->get<std::string>(), *when,
                         reached != item.end() && reached->is_number_integer()
                             ? std::max(0, reached->get<int>())
                             : 0});
    }
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not read ") + kFileName + ": " + error.what());
    return {};
  }
  return entries;
}

void PublishedRecord::write(const std::vector<PublishedRecordEntry>& entries) {
  if (!storage_) {
    memory_ = entries;
    return;
  }
  Json list = Json::array();
  for (const auto& entry : entries) {
    list.push_back(Json{
        {"postId", entry.postId}, {"at", formatTimestamp(entry.at)}, {"reached", entry.reached}});
  }
  try {
    storage_->writeJson(kFileName, Json{{"posts", std::move(list)}});
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not write ") + kFileName + ": " + error.what());
  }
}

void PublishedRecord::add(const std::vector<Post>& posts, Timestamp now) {
  if (posts.empty()) return;
  std::vector<PublishedRecordEntry> entries;
  std::function<void(std::vector<PublishedRecordEntry>)> listener;
  {
    std::lock_guard lock(mutex_);
    entries = readLocked();
    for (const auto& post : posts) {
      std::erase_if(entries, [&](const auto& e) { return e.postId == post.id; });
      const auto reached =
          std::count_if(post.targets.begin(), post.targets.end(),
                        [&](const PostTarget& t) { return reachedNetwork(t, now); });
      entries.push_back({post.id, post.updatedAt, static_cast<int>(reached)});
    }
    std::erase_if(entries, [&](const auto& e) { return e.at < now - kKeep; });
    write(entries);
    listener = listener_;
  }
  if (listener) listener(entries);
}

void PublishedRecord::deleteAll() {
  std::function<void(std::vector<PublishedRecordEntry>)> listener;
  {
    std::lock_guard lock(mutex_);
    write({});
    listener = listener_;
  }
  if (listener) listener({});
}

void PublishedRecord::onChange(std::function<void(std::vector<PublishedRecordEntry>)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

PublishedRecordNotifier::PublishedRecordNotifier(std::shared_ptr<PublishedRecord> record,
                                                 QObject* parent)
    : QObject(parent) {
  if (!record) return;
  QPointer<PublishedRecordNotifier> self(this);
  record->onChange([self](std::vector<PublishedRecordEntry> entries) {
    onUiThread([self, entries = std::move(entries)]() mutable {
      if (!self) return;
      self->changedSinceLoad_ = true;
      self->set(std::move(entries));
    });
  });
  runInBackground(
      this, [record] { return record->read(); },
      [this](std::vector<PublishedRecordEntry> entries) {
        if (!changedSinceLoad_) set(std::move(entries));
      });
}

void PublishedRecordNotifier::set(std::vector<PublishedRecordEntry> entries) {
  state_ = std::move(entries);
  Q_EMIT changed();
}

}  // namespace tolvara
