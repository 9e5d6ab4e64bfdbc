#include "adapters/mastodon/mastodon_descriptor.h"

namespace tolvara {
namespace {

constexpr int kDefaultCharacters = 500;
constexpr int kDefaultUrlWeight = 23;
constexpr int kDefaultImages = 4;
constexpr std::int64_t kDefaultImageBytes = 16777216;
constexpr std::int64_t kDefaultVideoBytes = 103809024;

const std::set<std::string> kImageTypes{"image/jpeg", "image/png", "image/gif", "image/webp"};
const std::set<std::string> kVideoTypes{"video/mp4", "video/webm", "video/quicktime", "video/ogg"};
const std::set<std::string> kAudioTypes{"audio/mpeg", "audio/mp4", "audio/wav", "audio/flac",
                                        "audio/ogg"};

int clampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT32_MAX));
}

}  // namespace

PlatformDescriptor mastodonDescriptor() {
  PlatformDescriptor d;
  d.id = "mastodon";
  d.displayName = "Mastodon";
  d.iconKey = "mastodon";
  d.homepage = "https://joinmastodon.org";
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.docsPath = "docs/platforms/mastodon.md";
  d.supportsScheduling = true;
  d.apiFamily = "mastodon-api";

  TextRules& text = d.text;
  text.maxLength = kDefaultCharacters;
  text.counting = CountingRule::codePointsWithUrlWeight;
  text.urlWeight = kDefaultUrlWeight;
  text.titleRequired = false;
  text.title = false;
  text.threads = true;
  text.contentWarnings = true;
  text.markdown = false;
  text.html = false;
  text.hashtags = true;
  text.tagField = false;
  text.countFullMentions = false;
  text.linkInText = true;
  text.note =
      "500 is the vanilla Mastodon default; each server reports its own limit (GoToSocial, "
      "Akkoma and Mitra usually allow 5000). Every link counts as 23 characters, mentions count "
      "without their domain, and the content warning counts toward the same limit.";

  MediaRules& media = d.media;
  media.maxImages = kDefaultImages;
  media.maxVideos = 1;
  media.imageMaxBytes = kDefaultImageBytes;
  media.videoMaxBytes = kDefaultVideoBytes;
  media.imageTypes = kImageTypes;
  media.videoTypes = kVideoTypes;
  media.altText = true;
  media.needsPublicUrl = false;
  media.mediaPerPart = true;
  media.note =
      "Up to 4 images (16 MB each) or 1 video (99 MB) on vanilla Mastodon; images and video "
      "cannot be mixed. Each server reports its own limits (GoToSocial: 6 files, 40 MB). "
      "Pixelfed requires at least one image. A sound file goes alone, up to the video limit; "
      "Mastodon turns it into an MP3 of its own.";
  media.maxAudio = 1;
  media.audioMaxBytes = kDefaultVideoBytes;
  media.audioTypes = kAudioTypes;
  media.paragraphMediaStyle = ParagraphMediaStyle::none;

  d.quotas = {
      QuotaRule{.id = "mastodon.requests_per_5min",
                .limit = 300,
                .window = std::chrono::minutes(5),
                .note = "Mastodon allows 300 API calls per account every 5 minutes; each post "
                        "uses one call plus one per media file.",
                .tier = PlatformTier::openApi},
      QuotaRule{.id = "mastodon.posts_per_day",
                .limit = 1000,
                .window = std::chrono::hours(24),
                .note = "Pixelfed caps posts at 1000 per day; vanilla Mastodon has no daily post "
                        "cap.",
                .tier = PlatformTier::openApi}};
  d.personalAccounts = true;
  d.linkField = false;
  d.requirements =
      "Any normal account on a Mastodon-compatible server (Mastodon, Pleroma, Akkoma, "
      "GoToSocial, Friendica, Pixelfed, Mitra). You only type your server address and approve "
      "TOLVARA in the browser.";
  d.pricing =
      "Free on every server, with no developer account or app review. Mastodon allows about 300 "
      "API calls per 5 minutes, 30 media uploads per 30 minutes and 25 scheduled posts per day.";
  return d;
}

PlatformDescriptor mastodonDescriptorFor(const MastodonInstanceProfile& profile) {
  PlatformDescriptor d = mastodonDescriptor();
  const bool pixelfed = profile.isPixelfed();
  d.text.maxLength = clampToInt(profile.maxCharacters.value_or(kDefaultCharacters));
  d.text.urlWeight = clampToInt(profile.charactersReservedPerUrl.value_or(kDefaultUrlWeight));

  MediaRules& media = d.media;
  media.maxImages = clampToInt(profile.maxMediaAttachments.value_or(kDefaultImages));
  media.maxVideos = 1;
  media.mediaRequired = pixelfed;
  media.imageMaxBytes = profile.imageSizeLimit.value_or(kDefaultImageBytes);
  media.videoMaxBytes = profile.videoSizeLimit.value_or(kDefaultVideoBytes);
  media.audioMaxBytes = media.videoMaxBytes;
  media.imageTypes = profile.imageMimeTypes().value_or(kImageTypes);
  media.videoTypes =
      profile.videoMimeTypes().value_or(pixelfed ? std::set<std::string>{} : kVideoTypes);
  media.audioTypes =
      profile.audioMimeTypes().value_or(pixelfed ? std::set<std::string>{} : kAudioTypes);
  media.maxAudio = media.audioTypes.empty() ? 0 : 1;
  media.audioAsVideo = media.audioTypes.empty() && !pixelfed;
  media.mediaPerPart = !pixelfed;

  if (profile.isMastodon() || profile.instance.empty()) {
    d.displayName = "Mastodon";
  } else {
    d.displayName = "Mastodon (" + profile.softwareLabel() + ")";
  }
  d.supportsScheduling = profile.supportsScheduling();
  d.options.clear();
  d.categories.clear();
  return d;
}

}  // namespace tolvara
