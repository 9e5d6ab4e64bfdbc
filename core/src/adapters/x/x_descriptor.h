// What the X adapter declares about X: the four descriptors (classic or large media groups,
// with or without an X Premium plan), the plans, and the memory of whether X takes up to 20
// photos and videos in one post for an account.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/subscription_plans.h"
#include "http/http_failure.h"
#include "model/connected_account.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "util/timestamp.h"

namespace tolvara {

inline constexpr int kXClassicImages = 4;
inline constexpr int kXLargeMedia = 20;
inline constexpr int kXShortPost = 280;
inline constexpr int kXLongPost = 25'000;
inline constexpr std::int64_t kXPhotoBytes = 5'242'880;

[[nodiscard]] MediaRules xClassicMedia();
[[nodiscard]] MediaRules xLargeMedia();
// The base descriptor (classic media) and its variants.
[[nodiscard]] PlatformDescriptor xDescriptor(const std::string& webHost = "https://x.com",
                                             const std::string& consoleHost = "console.x.com");
[[nodiscard]] PlatformDescriptor xDescriptorWith(const PlatformDescriptor& base, bool paid,
                                                 bool large);
[[nodiscard]] SubscriptionPlans xPlans(PlatformTier tier);

namespace x_subscription {
// The plan id X's profile implies, or nothing.
[[nodiscard]] std::optional<std::string> tierIdFromProfile(
    const std::optional<std::string>& subscriptionType,
    const std::optional<std::string>& verifiedType);
[[nodiscard]] bool isPaid(const std::optional<SubscriptionTier>& plan);
[[nodiscard]] MediaRules paidMedia(const MediaRules& rules);
}  // namespace x_subscription

// Stored in the account config under "largeMediaPosts".
struct XLargeMediaRecord {
  bool accepted = false;
  Timestamp at{};

  [[nodiscard]] static std::optional<XLargeMediaRecord> fromConfig(const ConnectedAccount& account);
  [[nodiscard]] Json toConfig() const;  // {"largeMediaPosts": {...}}
};

namespace x_media_capacity {
[[nodiscard]] bool fitsClassicPost(const std::vector<MediaAttachment>& media);
[[nodiscard]] bool usesLarge(const ConnectedAccount& account, Timestamp now);
[[nodiscard]] std::optional<int> daysUntilRetry(const ConnectedAccount& account, Timestamp now);
// Whether a refusal says there were too many media in one post.
[[nodiscard]] bool refusesLargePost(const HttpFailure& failure);
}  // namespace x_media_capacity

}  // namespace tolvara
