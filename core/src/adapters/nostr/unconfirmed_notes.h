// Signed notes that no relay confirmed: every later attempt at the same part of the same post
// sends that very event again (same id, same signature), which relays keep once however often it
// arrives, so a note a relay stored without saying so is never posted twice. A part the user
// changed, or a refusal a new event would mend, makes a new note. With a file the notes outlive
// the process, so a Retry after a restart sends the same event too.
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
#include "util/timestamp.h"

namespace tolvara {

struct RelayAck;

// Where the notes are kept between runs ("nostr-unconfirmed.json" in the data folder).
struct UnconfirmedNotesFile {
  std::function<std::optional<Json>()> read{};  // nothing when there is no file; throws on failure
  std::function<void(const Json&)> write{};
};

class UnconfirmedNotes {
 public:
  // A note unconfirmed for this long is forgotten: every relay's look-up has long caught up.
  static constexpr std::chrono::hours kKeptFor{24 * 30};

  // Kept for the process only.
  UnconfirmedNotes() = default;
  // Kept in the file, read at the first use. A file that cannot be read is read again at the
  // next use and never overwritten meanwhile.
  explicit UnconfirmedNotes(UnconfirmedNotesFile file, Clock clock = systemClock);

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
  // Forgets every note (the user deleted all data).
  void clear();

 private:
  struct Kept {
    std::string fingerprint;
    NostrEvent event;
    Timestamp keptAt{};
  };
  // Both with the mutex held.
  void load() const;
  void save() const;

  UnconfirmedNotesFile file_{};
  Clock clock_ = systemClock;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable std::map<std::string, Kept> notes_;
};

}  // namespace tolvara
