// "publish-journal.json": who is publishing what, and each remote create whose result the post
// does not hold yet. Written before the create goes out, so
// after a crash we know what may already exist instead of posting it twice.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/file_lock.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"
#include "util/timestamp.h"

namespace tolvara {

struct PublishJournalEntry {
  std::string postId{};
  std::string owner{};  // the journal (process) that recorded the run
  Timestamp startedAt{};
  Timestamp heartbeatAt{};
  std::optional<std::string> inFlightCreate{};  // account whose create has begun, not ended
  std::vector<std::string> createdUnsaved{};    // created on the network, not yet saved; a set
  std::optional<std::string> process{};         // kept from the file, never set here

  bool operator==(const PublishJournalEntry&) const = default;

  // The in-flight account first, then the created-unsaved ones: the network may already show
  // the post for each of them.
  [[nodiscard]] std::vector<std::string> outcomeUnknownAccounts() const;

  [[nodiscard]] Json toJson() const;
  // Nothing when the member is no object. A member whose parts break the format keeps what it
  // can, above all its create marks (they are what stops a second post): an unreadable time
  // reads as long ago, so the entry counts as abandoned; an unreadable owner as nobody; ids that
  // are no text are left out. `damaged` (when given) tells whether anything was left out or
  // replaced.
  static std::optional<PublishJournalEntry> tryParse(const std::string& postId, const Json& json,
                                                     bool* damaged = nullptr);
};

// The journal as read, and whether its file was damaged (read as holding no runs).
struct PublishJournalReading {
  std::vector<PublishJournalEntry> entries{};
  bool damaged = false;
};

// What a file-backed journal needs beyond reading and writing.
struct PublishJournalFileHooks {
  // Holds the file's lock across one read-modify-write (JsonFile::lock).
  std::function<std::unique_lock<FileLock>()> lock{};
  // Moves a damaged file out of the way under another name; answers the new name.
  std::function<std::string()> setAside{};
  // Copies the file aside before a rewrite drops members it could not read; answers the copy's
  // name (JsonFile::keepCopy).
  std::function<std::string()> keepCopy{};
};

class PublishJournal {
 public:
  using ReadOperation = std::function<std::optional<Json>()>;
  using WriteOperation = std::function<void(const Json&)>;

  using FileHooks = PublishJournalFileHooks;

  static constexpr std::chrono::seconds kHeartbeatInterval{60};
  static constexpr std::chrono::seconds kAbandonAfter{600};

  // Reads and writes the journal file through these; a new owner id marks this process. Every
  // journal given the same lock shares one change queue; without one, the journal serialises
  // its own changes only.
  PublishJournal(ReadOperation read, WriteOperation write, Logger log, FileHooks hooks = {},
                 Clock clock = systemClock);

  // A journal that keeps its content in memory (demo mode, tests).
  static std::unique_ptr<PublishJournal> inMemory(Logger log, Clock clock = systemClock);

  const std::string& ownerId() const { return ownerId_; }
  std::chrono::seconds heartbeatInterval() const { return heartbeatInterval_; }
  std::chrono::seconds abandonAfter() const { return abandonAfter_; }

  // The entries as the file holds them, in file order. A missing or damaged file has none; a
  // failure to read the file is thrown, since "no runs" would allow a create to be repeated.
  [[nodiscard]] std::vector<PublishJournalEntry> entries() const;
  [[nodiscard]] std::optional<PublishJournalEntry> entry(const std::string& postId) const;
  // The entries and whether the file was damaged: a damaged file cannot tell which creates were
  // on the wire, so what it held must not be taken for "nothing".
  [[nodiscard]] PublishJournalReading read() const;
  // Moves a damaged file aside (and logs it) so the next run starts a new one; a sound file is
  // left as it is.
  void setAsideIfDamaged();

  // Claims the post for this owner, or refreshes the claim.
  void record(const std::string& postId);
  // Removes the post's entry when this owner holds it.
  void release(const std::string& postId);
  // Marks the create as under way; also when the post has no entry yet (its record failed), so
  // that no create goes out unmarked. Throws when the mark cannot be written.
  void beginCreate(const std::string& postId, const std::string& accountId);
  void endCreate(const std::string& postId, const std::string& accountId, bool created);
  void clearCreate(const std::string& postId);
  // Removes the entries of these posts, whoever holds them.
  void remove(const std::vector<std::string>& postIds);

  // True when the heartbeat is more than the abandon age old.
  [[nodiscard]] bool isAbandoned(const PublishJournalEntry& entry,
                                 std::optional<Timestamp> now = std::nullopt) const;

 private:
  using Edit = std::function<bool(std::vector<PublishJournalEntry>&)>;
  // One read-modify-write in the change queue. A read failure fails the change, nothing written.
  void change(const Edit& edit);
  std::vector<PublishJournalEntry> load(bool forChange, bool* damagedFile = nullptr) const;

  ReadOperation read_;
  WriteOperation write_;
  FileHooks hooks_;
  Clock clock_;
  Logger log_;
  std::chrono::seconds heartbeatInterval_ = kHeartbeatInterval;
  std::chrono::seconds abandonAfter_ = kAbandonAfter;
  std::string ownerId_;
  std::shared_ptr<FileLock> ownLock_;
};

}  // namespace tolvara
