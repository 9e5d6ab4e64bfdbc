// Signed notes that no relay confirmed, kept for the process: every later attempt at the same part
// of the same post sends that very event again (same id, same signature), which relays keep once
// however often it arrives, so a note a relay stored without saying so is never posted twice.
// A part the user changed, or a refusal a new event would mend, makes a new note.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/nostr/nostr_event.h"
#include "model/post_variant.h"

namespace tolvara {

struct RelayAck;

class UnconfirmedNotes {
 public:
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

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<std::string, NostrEvent>> notes_;
};

}  // namespace tolvara
