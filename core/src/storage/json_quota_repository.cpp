#include "storage/json_quota_repository.h"

#include <algorithm>

namespace tolvara {

JsonQuotaRepository::JsonQuotaRepository(JsonFile file, Clock clock, std::chrono::seconds retention)
    : file_(std::move(file)),
      clock_(clock ? std::move(clock) : Clock(systemClock)),
      retention_(retention) {}

void JsonQuotaRepository::loadFromFile() {
  std::optional<FileStamp> stamp = file_.stamp();
  std::optional<Json> value = file_.read();
  std::vector<QuotaEvent> events;
  if (value && !value->is_null()) {
    if (!value->is_array()) throw JsonReadError("quota.json must hold a JSON array");
    events.reserve(value->size());
    for (const Json& element : *value) events.push_back(QuotaEvent::fromJson(element));
  }
  std::lock_guard lock(stateMutex_);
  events_ = std::move(events);
  stamp_ = stamp;
}

void JsonQuotaRepository::ensureLoaded() {
  {
    std::lock_guard lock(stateMutex_);
    if (events_) return;
  }
  std::lock_guard load(loadMutex_);
  {
    std::lock_guard lock(stateMutex_);
    if (events_) return;
  }
  loadFromFile();
}

void JsonQuotaRepository::refreshBeforeSave() {
  std::lock_guard load(loadMutex_);
  bool stale = false;
  {
    std::lock_guard lock(stateMutex_);
    if (events_) {
      const std::optional<FileStamp> now = file_.stamp();
      stale = now && now != stamp_;
    } else {
      stale = true;
    }
  }
  if (stale) loadFromFile();
}

void JsonQuotaRepository::record(const QuotaEvent& event) {
  auto fileLock = file_.lock();
  refreshBeforeSave();
  const Timestamp keepFrom = clock_() - retention_;
  std::vector<QuotaEvent> previous;
  Json snapshot = Json::array();
  {
    std::lock_guard lock(stateMutex_);
    previous = *events_;
    std::erase_if(*events_, [&](const QuotaEvent& old) { return old.at < keepFrom; });
    events_->push_back(event);
    for (const QuotaEvent& kept : *events_) snapshot.push_back(kept.toJson());
  }
  try {
    file_.write(snapshot);
  } catch (...) {
    // Mutations are serialised by the file lock, so the list is still the one this call made.
    std::lock_guard lock(stateMutex_);
    *events_ = std::move(previous);
    throw;
  }
  std::lock_guard lock(stateMutex_);
  stamp_ = file_.stamp();
}

std::int64_t JsonQuotaRepository::countSince(const std::string& accountId,
                                             const std::string& ruleId, Timestamp since) {
  ensureLoaded();
  std::lock_guard lock(stateMutex_);
  return countEventsSince(*events_, accountId, ruleId, since);
}

std::optional<Timestamp> JsonQuotaRepository::oldestSince(const std::string& accountId,
                                                          const std::string& ruleId,
                                                          Timestamp since) {
  ensureLoaded();
  std::lock_guard lock(stateMutex_);
  return oldestEventSince(*events_, accountId, ruleId, since);
}

}  // namespace tolvara
