// Signed notes that no relay confirmed: every later attempt at the same part of the same post
// sends that very event again (same id, same signature), which relays keep once however often it
// arrives, so a note a relay stored without saying so is never posted twice. A part the user
// changed, or a refusal a new event would mend, makes a new note. With a file the notes outlive
// the process, so a Retry after a restart sends the same event too. A note is let go only once a
// relay showed it, a new event mends a refusal, or its post is gone: never for its age.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/nostr/nostr_event.h"
#include "model/post_variant.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"
#include "util/timestamp.h"

namespace tolvara {

struct RelayAck;

// Where the notes are kept between runs ("nostr-unconfirmed.json" in the data folder).
struct UnconfirmedNotesFile {
  std::function<std::optional<Json>()> read{};  // nothing when there is no file; throws on failure
  std::function<void(const Json&)> write{};
  // Renames an unreadable file out of the way, beside it; answers its new name.
  std::function<std::string()> setAside{};
};

class UnconfirmedNotes {
 public:
  // Kept for the process only.
  UnconfirmedNotes() = default;
  // Kept in the file, read at the first use, stamped with `clock`. A file that cannot be read (not
  // JSON, cut short, not the shape this store writes, refused by the reader) is set aside and
  // reported on `log` and by takeProblem(), and a new file is started; when it cannot even be set
  // aside, it is never overwritten and the notes live in memory only.
  explicit UnconfirmedNotes(UnconfirmedNotesFile file, Clock clock = systemClock,
                            Logger log = Logger("nostr-notes"));

  // account id + "|" + post id + "|" + part index.
  [[nodiscard]] static std::string key(const std::string& accountId, const std::string& postId,
                                       std::size_t part);
  // What the user gave the part: its text, its files and, for the first part, the post's tags,
  // link and warning. The files' addresses after an upload do not count.
  [[nodiscard]] static std::string fingerprint(const PostVariant& variant, std::size_t part,
                                               const std::string& text);
  // The thread ids an event replies to: its root, and its parent when that is not the root.
  [[nodiscard]] static std::pair<std::optional<std::string>, std::optional<std::string>>
  threadLinks(const NostrTags& tags);
  // True when every relay refused the event and one said it is invalid (a stale time, a
  // malformed tag): a new event may pass where this one cannot.
  [[nodiscard]] static bool newEventMends(const std::vector<RelayAck>& failures);

  // The note kept for `key` when it was made from the same `fingerprint`.
  [[nodiscard]] std::optional<NostrEvent> find(const std::string& key,
                                               const std::string& fingerprint) const;
  void keep(const std::string& key, const std::string& fingerprint, const NostrEvent& event);
  void drop(const std::string& key);
  // Forgets the notes of a post that is gone.
  void forgetPost(const std::string& postId);
  // Forgets every note (the user deleted all data).
  void clear();
  // What went wrong with the file once, for the caller to report where the user sees it;
  // nothing once taken.
  [[nodiscard]] std::optional<std::string> takeProblem();

 private:
  struct Kept {
    std::string fingerprint;
    NostrEvent event;
    Timestamp keptAt{};
  };
  // Reads the file once, without the mutex held.
  void load() const;
  // With the mutex held.
  void save() const;

  UnconfirmedNotesFile file_{};
  Clock clock_ = systemClock;
  Logger log_{"nostr-notes"};
  mutable std::mutex loading_;  // one read of the file at a time; never held with `mutex_`
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable bool writable_ = true;  // false when an unreadable file could not be set aside
  mutable std::optional<std::string> problem_;
  mutable std::map<std::string, Kept> notes_;
};

}  // namespace tolvara
