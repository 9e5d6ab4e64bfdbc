#include "adapters/nostr/unconfirmed_notes.h"

#include <algorithm>

#include "adapters/nostr/relay_session.h"
#include "util/digest.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

std::string UnconfirmedNotes::key(const std::string& accountId, const std::string& postId,
                                  std::size_t part) {
  return accountId + "|" + postId + "|" + std::to_string(part);
}

std::string UnconfirmedNotes::fingerprint(const PostVariant& variant, std::size_t part,
                                          const std::string& text) {
  Json made{{"text", text}, {"files", Json::array()}};
  for (const MediaAttachment& media : variant.mediaOfPart(static_cast<std::int64_t>(part))) {
    made["files"].push_back(Json::array(
        {media.id, media.path, media.mimeType, media.sizeBytes, media.altText.value_or("")}));
  }
  if (part == 0) {
    made["tags"] = variant.tags;
    made["link"] = variant.link.value_or("");
    made["warning"] = variant.contentWarning.value_or("");
    made["sensitive"] = variant.sensitive;
  }
  return lowerHex(sha256(made.dump()));
}

std::pair<std::optional<std::string>, std::optional<std::string>> UnconfirmedNotes::threadLinks(
    const NostrTags& tags) {
  std::optional<std::string> root;
  std::optional<std::string> reply;
  for (const auto& tag : tags) {
    if (tag.size() < 4 || tag[0] != "e") continue;
    if (tag[3] == "root") root = tag[1];
    if (tag[3] == "reply") reply = tag[1];
  }
  return {root, reply};
}

bool UnconfirmedNotes::newEventMends(const std::vector<RelayAck>& failures) {
  const bool allRefused =
      !failures.empty() && std::all_of(failures.begin(), failures.end(), [](const RelayAck& ack) {
        return ack.status == RelayAckStatus::rejected;
      });
  return allRefused && std::any_of(failures.begin(), failures.end(),
                                   [](const RelayAck& ack) { return ack.prefix() == "invalid"; });
}

UnconfirmedNotes::UnconfirmedNotes(UnconfirmedNotesFile file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

void UnconfirmedNotes::load() const {
  if (loaded_) return;
  if (!file_.read) {
    loaded_ = true;
    return;
  }
  const std::optional<Json> stored = file_.read();  // a failure leaves loaded_ false
  loaded_ = true;
  if (!stored || !stored->is_object()) return;
  const auto notes = stored->find("notes");
  if (notes == stored->end() || !notes->is_object()) return;
  const Timestamp now = clock_();
  for (const auto& [key, value] : notes->items()) {
    if (!value.is_object() || notes_.contains(key)) continue;
    const auto fingerprint = value.find("fingerprint");
    const auto event = value.find("event");
    const auto keptAt = value.find("keptAt");
    if (fingerprint == value.end() || !fingerprint->is_string() || event == value.end() ||
        keptAt == value.end() || !keptAt->is_string())
      continue;
    auto parsed = NostrEvent::fromJson(*event);
    const auto at = parseTimestamp(keptAt->get<std::string>());
    if (!parsed || !at || now - *at > kKeptFor) continue;
    notes_.emplace(key, Kept{fingerprint->get<std::string>(), std::move(*parsed), *at});
  }
}

void UnconfirmedNotes::save() const {
  if (!file_.write || !loaded_) return;
  Json notes = Json::object();
  for (const auto& [key, kept] : notes_) {
    notes[key] = Json{{"fingerprint", kept.fingerprint},
                      {"event", kept.event.toJson()},
                      {"keptAt", formatTimestamp(kept.keptAt)}};
  }
  file_.write(Json{{"notes", std::move(notes)}});
}

std::optional<NostrEvent> UnconfirmedNotes::find(const std::string& key,
                                                 const std::string& fingerprint) const {
  std::lock_guard lock(mutex_);
  try {
    load();
  } catch (...) {
    // Unreadable for now: the relays' look-up still finds a note one of them holds.
    return std::nullopt;
  }
  const auto kept = notes_.find(key);
  if (kept == notes_.end() || kept->second.fingerprint != fingerprint) return std::nullopt;
  return kept->second.event;
}

void UnconfirmedNotes::keep(const std::string& key, const std::string& fingerprint,
                            const NostrEvent& event) {
  std::lock_guard lock(mutex_);
  try {
    load();
  } catch (...) {
    // Kept in memory at least; the file is read again at the next use.
  }
  notes_.insert_or_assign(key, Kept{fingerprint, event, clock_()});
  save();
}

void UnconfirmedNotes::drop(const std::string& key) {
  std::lock_guard lock(mutex_);
  try {
    load();
  } catch (...) {
  }
  if (notes_.erase(key) > 0) save();
}

void UnconfirmedNotes::clear() {
  std::lock_guard lock(mutex_);
  notes_.clear();
  loaded_ = true;
  save();
}

}  // namespace tolvara
