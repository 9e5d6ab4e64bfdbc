// What a Nostr note carries besides its text (thread links, hashtags, links, media metadata, a
// content warning), how uploaded media show in its text, and how relay refusals are explained.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/nostr/nostr_event.h"
#include "adapters/nostr/nostr_media_uploader.h"
#include "adapters/nostr/relay_session.h"
#include "model/post_variant.h"
#include "model/publish_result.h"

namespace tolvara {

struct NostrNoteLinks {
  std::optional<std::string> rootId{};
  std::optional<std::string> parentId{};
  std::string relayHint{};
};

[[nodiscard]] NostrTags buildNostrTags(bool firstPart,
                                       const std::vector<NostrUploadedMedia>& uploads,
                                       const NostrNoteLinks& links, const std::string& publicKeyHex,
                                       const PostVariant& variant, const std::string& partText);
// The part's text with the uploads' addresses below it, one per line.
[[nodiscard]] std::string nostrNoteContent(const std::string& text,
                                           const std::vector<NostrUploadedMedia>& uploads);
[[nodiscard]] PublishError classifyRelayFailures(const std::vector<RelayAck>& failures);

}  // namespace tolvara
