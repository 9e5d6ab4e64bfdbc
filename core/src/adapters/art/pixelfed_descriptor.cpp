#include "adapters/art/pixelfed_descriptor.h"

#include <algorithm>
#include <chrono>

namespace tolvara {
namespace {

// The large public server the notes compare with.
constexpr const char* kLargeServer = "pixelfed.social";

int clampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT32_MAX));
}

}  // namespace

PlatformDescriptor pixelfedDescriptorFor(const MastodonInstanceProfile& profile) {
  PlatformDescriptor d;
  d.id = "pixelfed";
  d.displayName = "Pixelfed";
  d.iconKey = "pixelfed";
  d.homepage = "https://pixelfed.org";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.categories = {PlatformCategory::art};
  d.apiFamily = "mastodon-api";
  d.docsPath = "docs/platforms/pixelfed.md";
  d.text.counting = CountingRule::utf16;
  d.text.maxLength = clampToInt(profile.maxCharacters.value_or(500));
  d.text.title = true;
  d.text.titleRequired = false;
  d.text.contentWarnings = true;
  d.text.hashtags = true;
  d.text.note = std::string(
                    "One caption: TOLVARA puts the title on its first line, then the description, "
                    "then the tags as hashtags. Each server sets its own caption length (500 by "
                    "default, 2,000 on ") +
                kLargeServer + ").";
  d.media.maxImages = clampToInt(profile.maxMediaAttachments.value_or(4));
  d.media.mediaRequired = true;
  d.media.mixedMedia = false;
  d.media.altText = true;
  d.media.imageMaxBytes = profile.imageSizeLimit.value_or(15360000);
  d.media.videoMaxBytes = profile.videoSizeLimit;
  d.media.imageTypes = profile.imageMimeTypes().value_or(
      std::set<std::string>{"image/jpeg", "image/png", "image/gif"});
  d.media.videoTypes = profile.videoMimeTypes().value_or(std::set<std::string>{});
  d.media.maxVideos = d.media.videoTypes.empty() ? 0 : 1;
  d.media.note = std::string(
                     "Every post needs an image, or a video on servers that take video. Each "
                     "server sets its own limits (by default 4 photos of up to 15,000 KB as JPEG, "
                     "PNG or GIF; ") +
                 kLargeServer + " takes 20 files of 15 MB, including WebP and MP4).";
  d.quotas = {QuotaRule{.id = "pixelfed.posts_per_day",
                        .limit = 1000,
                        .window = std::chrono::hours(24),
                        .note = "Pixelfed caps posts at 1000 per day.",
                        .tier = PlatformTier::openApi}};
  d.requirements =
      "Any account on a Pixelfed server. You only type your server address and approve TOLVARA "
      "in the browser, or paste a personal access token from your server's settings.";
  d.pricing = "Free on every server, with no developer account or app review.";
  return d;
}

}  // namespace tolvara
