#include "state/composer/automatic_targets.h"

#include "media/text_card.h"
#include "state/composer/artwork_targets.h"

namespace tolvara {

std::vector<ConnectedAccount> automaticTargetCandidates(
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry, bool artwork) {
  std::vector<ConnectedAccount> candidates;
  for (const auto& account : accounts) {
    if (account.enabled && account.tier != PlatformTier::handoff &&
        isArtAccount(registry, account) == artwork) {
      candidates.push_back(account);
    }
  }
  return candidates;
}

std::optional<std::string> automaticSkipReason(const PlatformDescriptor& descriptor, bool hasText,
                                               const std::vector<MediaAttachment>& media,
                                               bool textCardsOn) {
  const MediaRules& rules = descriptor.media;
  bool anyCounted = false;
  bool takenAny = false;
  bool takenMoving = false;  // a video or sound file the network takes
  for (const auto& m : media) {
    if (m.generated) continue;
    anyCounted = true;
    bool taken = false;
    if (m.isVideo()) {
      taken = rules.maxVideos >= 1;
      if (taken) takenMoving = true;
    } else if (m.isAudio()) {
      taken = rules.maxAudio >= 1 || rules.audioAsVideo;
      if (taken) takenMoving = true;
    } else {
      taken = rules.maxImages >= 1;
    }
    takenAny = takenAny || taken;
  }
  if (descriptor.isVideoPlatform()) {
    if (takenMoving) return std::nullopt;
    return std::string("Needs a video");
  }
  if (!rules.mediaRequired) return std::nullopt;
  if (takenAny) return std::nullopt;
  if (!anyCounted && hasText && textCardsOn && acceptsTextCardImages(descriptor)) {
    return std::nullopt;  // a text card carries the post
  }
  if (rules.maxImages <= 0) return std::string("Needs a video");
  if (rules.maxVideos <= 0) return std::string("Needs a photo");
  return std::string("Needs a photo or video");
}

}  // namespace tolvara
