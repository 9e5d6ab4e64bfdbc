#include "storage/publish_journal.h"

#include <algorithm>
#include <set>
#include <utility>

#include "util/uuid.h"

namespace tolvara {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::optional<Timestamp> timeOf(const Json& obj, const char* key) {
  const Json* value = json::member(obj, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return parseTimestamp(value->get<std::string>());
}

}  // namespace

std::vector<std::string> PublishJournalEntry::outcomeUnknownAccounts() const {
  std::vector<std::string> ids;
  if (inFlightCreate) ids.push_back(*inFlightCreate);
  for (const auto& id : createdUnsaved) ids.push_back(id);
  return ids;
}

Json PublishJournalEntry::toJson() const {
  Json obj = Json::object();
  obj["owner"] = owner;
  json::putTime(obj, "startedAt", startedAt);
  json::putTime(obj, "heartbeatAt", heartbeatAt);
  if (inFlightCreate) obj["inFlightCreate"] = Json{{"accountId", *inFlightCreate}};
  if (!createdUnsaved.empty()) obj["createdUnsaved"] = createdUnsaved;
  if (process) obj["process"] = *process;
  return obj;
}

std::optional<PublishJournalEntry> PublishJournalEntry::tryParse(const std::string& postId,
                                                                 const Json& json, bool* damaged) {
  bool repaired = false;
  if (damaged) *damaged = false;
  if (!json.is_object()) {
    if (damaged) *damaged = true;
    return std::nullopt;
  }
  PublishJournalEntry entry{.postId = postId};
  if (const Json* owner = json::member(json, "owner"); owner != nullptr && owner->is_string()) {
    entry.owner = owner->get<std::string>();
  } else {
    repaired = true;
  }
  auto startedAt = timeOf(json, "startedAt");
  auto heartbeatAt = timeOf(json, "heartbeatAt");
  repaired = repaired || !startedAt || !heartbeatAt;
  // Long ago: the entry counts as abandoned, so recovery looks at its create marks.
  entry.startedAt = startedAt.value_or(heartbeatAt.value_or(Timestamp{}));
  entry.heartbeatAt = heartbeatAt.value_or(Timestamp{});
  if (const Json* inFlight = json::member(json, "inFlightCreate"); inFlight != nullptr) {
    const Json* account = inFlight->is_object() ? json::member(*inFlight, "accountId") : nullptr;
    if (account != nullptr && account->is_string()) {
      entry.inFlightCreate = account->get<std::string>();
    } else {
      repaired = true;
    }
  }
  if (const Json* created = json::member(json, "createdUnsaved"); created != nullptr) {
    if (!created->is_array()) {
      repaired = true;
    } else {
      for (const auto& id : *created) {
        if (!id.is_string()) {
          repaired = true;
        } else if (!contains(entry.createdUnsaved, id.get<std::string>())) {
          entry.createdUnsaved.push_back(id.get<std::string>());
        }
      }
    }
  }
  if (const Json* process = json::member(json, "process"); process != nullptr) {
    if (process->is_string()) {
      entry.process = process->get<std::string>();
    } else {
      repaired = true;
    }
  }
  if (damaged) *damaged = repaired;
  return entry;
}

PublishJournal::PublishJournal(ReadOperation read, WriteOperation write, Logger log,
                               FileHooks hooks, Clock clock)
    : read_(std::move(read)),
      write_(std::move(write)),
      hooks_(std::move(hooks)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      ownerId_(uuidV4()),
      ownLock_(std::make_shared<FileLock>()) {}

std::unique_ptr<PublishJournal> PublishJournal::inMemory(Logger log, Clock clock) {
  auto stored = std::make_shared<std::optional<Json>>();
  auto mutex = std::make_shared<std::mutex>();
  return std::make_unique<PublishJournal>(
      [stored, mutex]() -> std::optional<Json> {
        std::lock_guard lock(*mutex);
        return *stored;
      },
      [stored, mutex](const Json& value) {
        std::lock_guard lock(*mutex);
        *stored = value;
      },
      std::move(log), FileHooks{}, std::move(clock));
}

std::vector<PublishJournalEntry> PublishJournal::load(bool forChange, bool* damagedFile) const {
  std::optional<Json> content;
  bool damaged = false;
  try {
    content = read_();
  } catch (const JsonReadError&) {
    damaged = true;
  }
  // Anything else (an unreadable file) propagates: reading it as empty would lose other runs'
  // create marks on the next write.
  if (content && !content->is_object()) damaged = true;
  if (damagedFile) *damagedFile = damaged;
  std::vector<PublishJournalEntry> entries;
  if (damaged) {
    if (forChange) {
      if (!hooks_.setAside) {
        throw std::runtime_error("The publish journal is damaged and cannot be set aside");
      }
      const std::string keptAs = hooks_.setAside();
      log_.warn("The publish journal was damaged; kept it as " + keptAs + " and started a new one");
    }
    return entries;
  }
  if (!content) return entries;
  std::vector<std::string> damagedMembers;
  for (const auto& [postId, value] : content->items()) {
    bool memberDamaged = false;
    if (auto entry = PublishJournalEntry::tryParse(postId, value, &memberDamaged)) {
      entries.push_back(std::move(*entry));
    }
    if (memberDamaged) damagedMembers.push_back(postId);
  }
  if (forChange && !damagedMembers.empty()) {
    // The rewrite drops what could not be read: the original goes aside first, and without that
    // copy nothing is rewritten.
    if (!hooks_.keepCopy) {
      throw std::runtime_error("The publish journal has damaged entries and cannot be copied");
    }
    const std::string keptAs = hooks_.keepCopy();
    std::string names;
    for (const auto& id : damagedMembers) names += (names.empty() ? "" : ", ") + id;
    log_.warn("The publish journal had damaged entries (" + names + "); kept the original as " +
              keptAs + " and rewrote what could be read");
  }
  return entries;
}

std::vector<PublishJournalEntry> PublishJournal::entries() const {
  return load(false);
}

PublishJournalReading PublishJournal::read() const {
  PublishJournalReading reading;
  reading.entries = load(false, &reading.damaged);
  return reading;
}

void PublishJournal::setAsideIfDamaged() {
  change([](std::vector<PublishJournalEntry>&) { return false; });
}

std::optional<PublishJournalEntry> PublishJournal::entry(const std::string& postId) const {
  for (auto& entry : entries()) {
    if (entry.postId == postId) return entry;
  }
  return std::nullopt;
}

void PublishJournal::change(const Edit& edit) {
  std::unique_lock<FileLock> lock =
      hooks_.lock ? hooks_.lock() : std::unique_lock<FileLock>(*ownLock_);
  auto entries = load(true);
  if (!edit(entries)) return;
  Json obj = Json::object();
  for (const auto& entry : entries) obj[entry.postId] = entry.toJson();
  write_(obj);
}

void PublishJournal::record(const std::string& postId) {
  change([&](std::vector<PublishJournalEntry>& entries) {
    const Timestamp now = clock_();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.postId == postId; });
    PublishJournalEntry next{
        .postId = postId, .owner = ownerId_, .startedAt = now, .heartbeatAt = now};
    if (it != entries.end()) {
      if (it->owner == ownerId_) next.startedAt = it->startedAt;
      // Taking over an interrupted run's post keeps its create marks: they are the only
      // record of what may already be live.
      next.inFlightCreate = it->inFlightCreate;
      next.createdUnsaved = it->createdUnsaved;
      *it = std::move(next);
    } else {
      entries.push_back(std::move(next));
    }
    return true;
  });
}

void PublishJournal::release(const std::string& postId) {
  change([&](std::vector<PublishJournalEntry>& entries) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
      return e.postId == postId && e.owner == ownerId_;
    });
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
  });
}

namespace {

// The shared edit of the create marks; false when nothing changes.
bool editCreateMarks(std::vector<PublishJournalEntry>& entries, const std::string& postId,
                     std::optional<std::string> inFlight,
                     const std::function<void(std::vector<std::string>&)>& editSet) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const auto& e) { return e.postId == postId; });
  if (it == entries.end()) return false;
  std::vector<std::string> created = it->createdUnsaved;
  editSet(created);
  const bool sameSet = created.size() == it->createdUnsaved.size() &&
                       std::all_of(created.begin(), created.end(), [&](const auto& id) {
                         return contains(it->createdUnsaved, id);
                       });
  if (inFlight == it->inFlightCreate && sameSet) return false;
  it->inFlightCreate = std::move(inFlight);
  it->createdUnsaved = std::move(created);
  return true;
}

}  // namespace

void PublishJournal::beginCreate(const std::string& postId, const std::string& accountId) {
  change([&](std::vector<PublishJournalEntry>& entries) {
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const auto& e) { return e.postId == postId; });
    if (!known) {
      // The run's own record could not be written earlier: the mark must stand all the same.
      const Timestamp now = clock_();
      entries.push_back(PublishJournalEntry{.postId = postId,
                                            .owner = ownerId_,
                                            .startedAt = now,
                                            .heartbeatAt = now,
                                            .inFlightCreate = accountId});
      return true;
    }
    return editCreateMarks(entries, postId, accountId, [](auto&) {});
  });
}

void PublishJournal::endCreate(const std::string& postId, const std::string& accountId,
                               bool created) {
  change([&](std::vector<PublishJournalEntry>& entries) {
    return editCreateMarks(entries, postId, std::nullopt, [&](std::vector<std::string>& set) {
      if (created && !contains(set, accountId)) set.push_back(accountId);
    });
  });
}

void PublishJournal::clearCreate(const std::string& postId) {
  change([&](std::vector<PublishJournalEntry>& entries) {
    return editCreateMarks(entries, postId, std::nullopt,
                           [](std::vector<std::string>& set) { set.clear(); });
  });
}

void PublishJournal::remove(const std::vector<std::string>& postIds) {
  if (postIds.empty()) return;
  const std::set<std::string> ids(postIds.begin(), postIds.end());
  change([&](std::vector<PublishJournalEntry>& entries) {
    const auto before = entries.size();
    std::erase_if(entries, [&](const auto& e) { return ids.contains(e.postId); });
    return entries.size() < before;
  });
}

bool PublishJournal::isAbandoned(const PublishJournalEntry& entry,
                                 std::optional<Timestamp> now) const {
  const Timestamp at = now.value_or(clock_());
  return at - entry.heartbeatAt > std::chrono::microseconds(abandonAfter_);
}

}  // namespace tolvara
