#include "model/platform_descriptor.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

PostOption makeOption(std::string id, std::set<PlatformTier> tiers = {},
                      PostOptionSurface surface = PostOptionSurface::main,
                      std::vector<std::string> aliases = {}) {
  PostOption option;
  option.id = std::move(id);
  option.label = option.id;
  option.tiers = std::move(tiers);
  option.surface = surface;
  option.aliases = std::move(aliases);
  return option;
}

PlatformDescriptor sample() {
  PlatformDescriptor d;
  d.id = "mastodon";
  d.displayName = "Mastodon";
  d.iconKey = "mastodon";
  d.homepage = "https://joinmastodon.org";
  d.tiers = {PlatformTier::openApi};
  d.text.maxLength = 500;
  d.text.counting = CountingRule::codePointsWithUrlWeight;
  d.text.urlWeight = 23;
  d.text.countFullMentions = false;
  d.media.maxImages = 4;
  d.media.maxVideos = 1;
  d.media.imageMaxBytes = 16 * 1024 * 1024;
  d.quotas = {{"mastodon.requests_per_5min", 300, std::chrono::minutes(5), "Server limit.",
               PlatformTier::openApi}};
  d.categories = {PlatformCategory::art};
  d.options = {makeOption("A"), makeOption("B", {PlatformTier::openApi}),
               makeOption("C", {}, PostOptionSurface::internal),
               makeOption("D", {PlatformTier::byokApi, PlatformTier::openApi},
                          PostOptionSurface::more, {"A", "old"})};
  return d;
}

std::vector<std::string> ids(const std::vector<PostOption>& options) {
  std::vector<std::string> out;
  for (const auto& option : options) out.push_back(option.id);
  return out;
}

TEST(PlatformDescriptor, UserOptionsDropInternalAndOtherTiers) {
  auto d = sample();
  d.options.pop_back();
  EXPECT_EQ(ids(d.userOptionsFor(PlatformTier::byokApi)), std::vector<std::string>{"A"});
  EXPECT_EQ(ids(d.userOptionsFor(PlatformTier::openApi)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ids(sample().userOptionsFor(PlatformTier::byokApi)),
            (std::vector<std::string>{"A", "D"}));
}

TEST(PlatformDescriptor, OptionByIdBeforeAlias) {
  const auto d = sample();
  // "A" is both an id and an alias of D: the id wins.
  ASSERT_TRUE(d.option("A"));
  EXPECT_EQ(d.option("A")->id, "A");
  ASSERT_TRUE(d.option("old"));
  EXPECT_EQ(d.option("old")->id, "D");
  EXPECT_FALSE(d.option("missing"));
}

TEST(PlatformDescriptor, QueriesAndText) {
  const auto d = sample();
  EXPECT_TRUE(d.supportsTier(PlatformTier::openApi));
  EXPECT_FALSE(d.supportsTier(PlatformTier::handoff));
  EXPECT_TRUE(d.isArtPlatform());
  EXPECT_FALSE(d.isVideoPlatform());
  EXPECT_EQ(d.toString(), "PlatformDescriptor(mastodon)");
}

TEST(PlatformDescriptor, CopiesReplaceOnlyWhatIsGiven) {
  const auto d = sample();
  const auto longer = d.copyWith({.text = d.text.copyWith({.maxLength = 5000})});
  EXPECT_EQ(longer.text.maxLength, 5000);
  EXPECT_EQ(longer.text.counting, CountingRule::codePointsWithUrlWeight);
  EXPECT_EQ(longer.text.urlWeight, 23);
  EXPECT_EQ(longer.options, d.options);
  EXPECT_EQ(longer.quotas, d.quotas);
  EXPECT_EQ(longer.media, d.media);
  EXPECT_EQ(longer.copyWith({.text = d.text}), d);

  const auto media = d.media.copyWith(
      {.note = "Videos up to 40 s.", .maxVideoSeconds = 40, .videoMaxBytes = 99 * 1024 * 1024});
  EXPECT_EQ(media.note, "Videos up to 40 s.");
  EXPECT_EQ(media.maxVideoSeconds, 40);
  EXPECT_EQ(media.videoMaxBytes, 99 * 1024 * 1024);
  EXPECT_EQ(media.imageMaxBytes, d.media.imageMaxBytes);
  EXPECT_EQ(d.media.copyWith({}), d.media);

  const auto noted = d.text.copyWith({.note = "Counted in code points."});
  EXPECT_EQ(noted.note, "Counted in code points.");
  EXPECT_EQ(noted.maxLength, 500);
}

TEST(PlatformTier, OnlyHandoffIsNotAutomatic) {
  EXPECT_TRUE(isAutomatic(PlatformTier::openApi));
  EXPECT_TRUE(isAutomatic(PlatformTier::byokApi));
  EXPECT_FALSE(isAutomatic(PlatformTier::handoff));
  EXPECT_TRUE(isAutomatic(PlatformTier::webSession));
}

}  // namespace
}  // namespace tolvara
