#include "adapters/nostr/unconfirmed_notes.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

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

UnconfirmedNotes::UnconfirmedNotes(UnconfirmedNotesFile file, Clock clock, Logger log)
    : file_(std::move(file)), clock_(std::move(clock)), log_(std::move(log)) {}

namespace {

// The notes of a file in the shape this store writes: {"notes": {key: note, ...}}.
const Json* notesIn(const std::optional<Json>& stored) {
  if (!stored || !stored->is_object()) return nullptr;
  const auto notes = stored->find("notes");
  return notes == stored->end() || !notes->is_object() ? nullptr : &*notes;
}

}  // namespace

void UnconfirmedNotes::load() const {
  const std::lock_guard reading(loading_);
  {
    const std::lock_guard lock(mutex_);
    if (loaded_) return;
    if (!file_.read) {
      loaded_ = true;
      return;
    }
  }
  // Read without the mutex: the file is read as a regular file only, and whatever the disk does
  // meanwhile holds up no other caller that already has the notes.
  std::optional<Json> stored;
  std::string unreadable;
  try {
    stored = file_.read();
    if (stored && !notesIn(stored)) unreadable = "it does not hold kept notes";
  } catch (const std::exception& failure) {
    unreadable = failure.what();
  }
  bool writable = true;
  std::string problem;
  if (!unreadable.empty()) {
    // A note kept there is lost: it is said, and the file is kept for a look, never emptied.
    problem = "The notes no relay confirmed could not be read (" + unreadable + ")";
    try {
      if (!file_.setAside) throw std::runtime_error("nowhere to set it aside");
      problem += "; the file was set aside as " + file_.setAside() +
                 ". A note sent before may be on a relay already.";
    } catch (const std::exception& failure) {
      writable = false;
      problem += "; the file could not be set aside (" + std::string(failure.what()) +
                 "), so kept notes last until TOLVARA quits.";
    }
    log_.warn(problem);
  }
  const std::lock_guard lock(mutex_);
  loaded_ = true;
  writable_ = writable;
  if (!problem.empty()) problem_ = problem;
  const Json* notes = notesIn(stored);
  if (!notes) return;
  for (const auto& [key, value] : notes->items()) {
    if (!value.is_object() || notes_.contains(key)) continue;
    const auto fingerprint = value.find("fingerprint");
    const auto event = value.find("event");
    const auto keptAt = value.find("keptAt");
    if (fingerprint == value.end() || !fingerprint->is_string() || event == value.end()) continue;
    auto parsed = NostrEvent::fromJson(*event);
    if (!parsed) continue;
    const auto at = keptAt != value.end() && keptAt->is_string()
                        ? parseTimestamp(keptAt->get<std::string>())
                        : std::nullopt;
    notes_.emplace(
        key, Kept{fingerprint->get<std::string>(), std::move(*parsed), at.value_or(clock_())});
  }
}

void UnconfirmedNotes::save() const {
  if (!file_.write || !loaded_ || !writable_) return;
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
  load();
  std::lock_guard lock(mutex_);
  const auto kept = notes_.find(key);
  if (kept == notes_.end() || kept->second.fingerprint != fingerprint) return std::nullopt;
  return kept->second.event;
}

void UnconfirmedNotes::keep(const std::string& key, const std::string& fingerprint,
                            const NostrEvent& event) {
  load();
  std::lock_guard lock(mutex_);
  notes_.insert_or_assign(key, Kept{fingerprint, event, clock_()});
  save();
}

void UnconfirmedNotes::drop(const std::string& key) {
  load();
  std::lock_guard lock(mutex_);
  if (notes_.erase(key) > 0) save();
}

void UnconfirmedNotes::forgetPost(const std::string& postId) {
  load();
  std::lock_guard lock(mutex_);
  const std::size_t erased = std::erase_if(notes_, [&](const auto& entry) {
    const std::string& key = entry.first;
    const std::size_t first = key.find('|');
    const std::size_t last = key.rfind('|');
    return first != std::string::npos && last > first &&
           key.compare(first + 1, last - first - 1, postId) == 0;
  });
  if (erased > 0) save();
}

void UnconfirmedNotes::clear() {
  std::lock_guard lock(mutex_);
  notes_.clear();
  loaded_ = true;
  writable_ = true;
  save();
}

std::optional<std::string> UnconfirmedNotes::takeProblem() {
  load();
  std::lock_guard lock(mutex_);
  return std::exchange(problem_, std::nullopt);
}

}  // namespace tolvara
