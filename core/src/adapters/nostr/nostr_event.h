// A signed Nostr event (NIP-01): its canonical serialisation, id, JSON form and the checks for
// events that arrive from relays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tolvara {

using NostrTags = std::vector<std::vector<std::string>>;

// The kinds this system writes or reads.
inline constexpr int kNostrTextNote = 1;
inline constexpr int kNostrRelayList = 10002;
inline constexpr int kNostrRelayAuth = 22242;
inline constexpr int kNostrHttpAuth = 27235;

struct NostrEvent {
  std::string id;      // 64 lowercase hex
  std::string pubkey;  // 64 lowercase hex, x-only
  std::int64_t createdAt = 0;
  int kind = 0;
  NostrTags tags;
  std::string content;
  std::string sig;  // 128 hex
  bool operator==(const NostrEvent&) const = default;

  // "id", "pubkey", "created_at", "kind", "tags", "content", "sig".
  [[nodiscard]] Json toJson() const;
  // Nothing for any malformed event or one whose id does not match its fields; the signature
  // is not checked here (see verifyNostrEvent).
  [[nodiscard]] static std::optional<NostrEvent> fromJson(const Json& value);
};

// "[0,pubkey,created_at,kind,tags,content]" with NIP-01's seven escapes and nothing else.
[[nodiscard]] std::string nip01Serialize(std::string_view content, std::int64_t createdAt, int kind,
                                         std::string_view pubkey, const NostrTags& tags);
[[nodiscard]] std::string nostrEventId(std::string_view content, std::int64_t createdAt, int kind,
                                       std::string_view pubkey, const NostrTags& tags);
// Whether the event's signature is its author's over its id.
[[nodiscard]] bool verifyNostrEvent(const NostrEvent& event);

}  // namespace tolvara
