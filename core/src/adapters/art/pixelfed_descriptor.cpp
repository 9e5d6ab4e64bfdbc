#include "adapters/art/pixelfed_descriptor.h"

#include <algorithm>

namespace tolvara {
namespace {

int clampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT32_MAX));
}

}  // namespace

PlatformDescriptor pixelfedDescriptorFor(const MastodonInstanceProfile& profile) {
  PlatformDescriptor d;
  d.id = "pixelfed";
  d.displayName = "Pixelfed";
  d.iconKey = "pixelfed";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.categories = {PlatformCategory::art};
  d.text.counting = CountingRule::utf16;
  d.text.maxLength = clampToInt(profile.maxCharacters.value_or(500));
  d.text.contentWarnings = true;
  d.text.hashtags = true;
  d.media.maxImages = clampToInt(profile.maxMediaAttachments.value_or(4));
  d.media.mediaRequired = true;
  d.media.altText = true;
  d.media.imageMaxBytes = profile.imageSizeLimit.value_or(15360000);
  d.media.videoMaxBytes = profile.videoSizeLimit;
  d.media.imageTypes = profile.imageMimeTypes().value_or(
      std::set<std::string>{"image/jpeg", "image/png", "image/gif"});
  d.media.videoTypes = profile.videoMimeTypes().value_or(std::set<std::string>{});
  d.media.maxVideos = d.media.videoTypes.empty() ? 0 : 1;
  return d;
}

}  // namespace tolvara
