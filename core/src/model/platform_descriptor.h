// Static facts about one network: names, tiers, text/media/rate/poll rules, categories and
// per-post options. Each adapter declares its own; treat it as read-only data.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/article_format.h"
#include "model/counting_rule.h"
#include "model/media_rules.h"
#include "model/platform_tier.h"
#include "model/poll_rules.h"
#include "model/post_option.h"
#include "model/quota_rule.h"
#include "model/text_rules.h"
#include "util/enum_names.h"

namespace tolvara {

// art: portfolio/gallery sites that take artwork only; video: video sites.
enum class PlatformCategory { art, video };

template <>
struct EnumTraits<PlatformCategory> {
  static constexpr std::array<std::string_view, 2> names{"art", "video"};
};

struct PlatformDescriptor {
  std::optional<ArticleFormat> articleFormat{};  // absent: the network takes no article
  std::optional<std::string> articleOptionId{};
  std::string id{};  // lower case with underscores; the platformId of accounts
  std::string displayName{};
  std::optional<std::string> shortName{};
  std::string iconKey{};
  std::string homepage{};
  std::set<PlatformTier> tiers{};
  PlatformTier defaultTier = PlatformTier::openApi;
  TextRules text{};
  MediaRules media{};
  std::vector<QuotaRule> quotas{};  // in declared order
  bool personalAccounts = true;
  std::string requirements{};
  std::string pricing{};
  std::string docsPath{};
  bool supportsScheduling = false;
  bool linkField = false;  // link sent in its own field, so the text stays without it
  std::optional<std::string> apiFamily{};
  std::optional<PollRules> pollRules{};
  std::set<PlatformCategory> categories{};
  std::vector<PostOption> options{};  // in display order

  bool operator==(const PlatformDescriptor&) const = default;

  struct Changes {
    std::optional<TextRules> text{};
    std::optional<MediaRules> media{};
  };
  [[nodiscard]] PlatformDescriptor copyWith(const Changes& changes) const;

  [[nodiscard]] bool supportsTier(PlatformTier tier) const { return tiers.contains(tier); }
  [[nodiscard]] bool isArtPlatform() const { return categories.contains(PlatformCategory::art); }
  [[nodiscard]] bool isVideoPlatform() const {
    return categories.contains(PlatformCategory::video);
  }

  // The options a user of this tier sees: not internal, and either for every tier or this one.
  [[nodiscard]] std::vector<PostOption> userOptionsFor(PlatformTier tier) const;

  // The first option with this id; failing that, the first that lists it as an alias.
  [[nodiscard]] std::optional<PostOption> option(std::string_view id) const;

  [[nodiscard]] std::string toString() const;
};

}  // namespace tolvara
