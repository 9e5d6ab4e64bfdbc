#include "adapters/nostr/unconfirmed_notes.h"

#include <algorithm>

#include "adapters/nostr/relay_session.h"
#include "util/digest.h"
#include "util/json.h"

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

std::optional<NostrEvent> UnconfirmedNotes::find(const std::string& key,
                                                 const std::string& fingerprint) const {
  std::lock_guard lock(mutex_);
  const auto kept = notes_.find(key);
  if (kept == notes_.end() || kept->second.first != fingerprint) return std::nullopt;
  return kept->second.second;
}

void UnconfirmedNotes::keep(const std::string& key, const std::string& fingerprint,
                            const NostrEvent& event) {
  std::lock_guard lock(mutex_);
  notes_.insert_or_assign(key, std::pair(fingerprint, event));
}

void UnconfirmedNotes::drop(const std::string& key) {
  std::lock_guard lock(mutex_);
  notes_.erase(key);
}

}  // namespace tolvara
