#include "adapters/handoff_only/handoff_only_networks.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr const char* kParlerHost = "parler.com";
constexpr const char* kParlerHome = "https://parler.com/";
constexpr const char* kParlerAppHost = "app.parler.com";
constexpr const char* kParlerComposer = "https://app.parler.com/compose";
constexpr int kFreeLength = 300;
constexpr int kPremiumLength = 2000;
constexpr std::size_t kMaxAttachments = 4;

// One descriptor per plan: only the text limit differs.
PlatformDescriptor build(int textLimit) {
  PlatformDescriptor d = handoffOnlyDescriptor("parler", "Parler", kParlerHome);
  d.text.maxLength = textLimit;
  d.text.counting = CountingRule::codePoints;
  d.text.note = std::string(
                    "Posts take 300 characters on a free account and 2000 with Parler Premium "
                    "(turn on Premium for the account in TOLVARA). Parler counts every character "
                    "as one, emoji included. Read from ") +
                kParlerHost + "'s composer; its help centre states no limit.";
  d.media.maxImages = 4;
  d.media.maxVideos = 4;
  d.media.maxMedia = 4;
  d.media.mixedMedia = true;
  d.media.imageMaxBytes = 20'971'520;
  d.media.videoMaxBytes = 524'288'000;
  d.media.maxVideoSeconds = 3600;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  d.media.videoTypes = {"video/mp4", "video/quicktime", "video/webm"};
  d.media.note = std::string(
                     "Up to 4 photos, GIFs and videos per post, together. Photos (JPEG, PNG, GIF, "
                     "WebP) up to 20 MB; videos (MP4, MOV, WebM) up to 500 MB and 60 minutes. "
                     "Read from ") +
                 kParlerHost + "'s composer.";
  d.requirements =
      std::string("Any Parler account. TOLVARA never signs in to Parler; you post from ") +
      kParlerAppHost + " or the Parler app.";
  d.pricing =
      "Free. Parler has no public posting API, so TOLVARA copies your post and opens Parler's "
      "composer; you click Post.";
  return d;
}

const PlatformDescriptor& freeDescriptor() {
  static const PlatformDescriptor d = build(kFreeLength);
  return d;
}

const PlatformDescriptor& premiumDescriptor() {
  static const PlatformDescriptor d = build(kPremiumLength);
  return d;
}

SubscriptionPlans parlerPlans() {
  return SubscriptionPlans{
      .tiers = {{"free", "Parler free", "Posts up to 300 characters"},
                {"premium", "Parler Premium", "Posts up to 2000 characters"}},
      .fieldLabel = "Parler Premium",
      .help =
          "Turn on if this account has Parler Premium: posts can then be 2000 characters "
          "instead of 300.",
      .defaultTierId = "free"};
}

}  // namespace

PlatformDescriptor ParlerAdapter::makeDescriptor() const {
  return freeDescriptor();
}

std::optional<PlatformDescriptor> ParlerAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  const auto tier = subscriptionTierOf(account);
  return tier && tier->id == "premium" ? premiumDescriptor() : freeDescriptor();
}

std::optional<std::string> ParlerAdapter::connectIntro() const {
  return std::string(
             "**Parler works by hand-off only.** There is nothing to create or sign in to.\n\n"
             "Parler publishes **no API for posting**, and the unofficial tool that posted for "
             "you has been archived. TOLVARA does not use your Parler login.\n\n"
             "When you publish, TOLVARA copies your text and opens [Parler's composer](") +
         kParlerComposer +
         "). Press Ctrl+V (⌘V on a Mac), add your photos or video and click **Post**. With the "
         "TOLVARA browser extension paired, the composer is filled in for you.\n\n"
         "Parler posts take 300 characters, or 2000 with **Parler Premium**: turn on **Parler "
         "Premium** below if you have it.";
}

std::vector<ConnectSpec> ParlerAdapter::connectSpecs() const {
  ConnectSpec spec = baseSpec();
  spec.fields.push_back(parlerPlans().connectField());
  return {spec};
}

ConnectResult ParlerAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  ConnectResult result = HandoffOnlyAdapter::connect(tier, values, context);
  std::optional<std::string> raw;
  if (const auto found = values.find("subscriptionTier"); found != values.end()) {
    raw = found->second;
  } else if (const auto legacy = values.find("premium"); legacy != values.end()) {
    raw = legacy->second;
  }
  const auto chosen = parlerPlans().fromInput(raw);
  if (chosen && chosen->id == "premium") {
    return ConnectResult{.account = withSubscriptionTier(result.account, "premium"),
                         .secrets = result.secrets};
  }
  return result;
}

std::optional<SubscriptionPlans> ParlerAdapter::subscriptionPlansFor(PlatformTier tier) const {
  if (tier != PlatformTier::handoff) return std::nullopt;
  return parlerPlans();
}

ConnectedAccount ParlerAdapter::withSubscriptionTier(const ConnectedAccount& account,
                                                     const std::string& tierId,
                                                     std::optional<Timestamp> at,
                                                     SubscriptionSource source) const {
  ConnectedAccount updated = PlatformAdapter::withSubscriptionTier(account, tierId, at, source);
  Json config = updated.config;
  if (tierId == "premium") {
    config["premium"] = true;
  } else {
    config.erase("premium");
  }
  return updated.copyWith({.config = config});
}

std::optional<std::string> ParlerAdapter::legacySubscriptionTierId(
    const ConnectedAccount& account) const {
  if (!account.config.is_object() || !account.config.contains("premium")) return std::nullopt;
  const Json& value = account.config.at("premium");
  if (value.is_boolean()) return value.get<bool>() ? "premium" : "free";
  if (value.is_string() && asciiLower(trimSpace(value.get<std::string>())) == "true") {
    return "premium";
  }
  return "free";
}

std::optional<HandoffPlan> ParlerAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount&) const {
  const std::string description = handoffDescription(variant);
  const bool media = variant.hasMedia();
  std::vector<std::string> steps{std::string("Parler's composer opens at ") + kParlerAppHost +
                                 " (sign in if asked)."};
  if (!description.empty()) {
    steps.push_back(
        "Click **What's on your mind?** and press Ctrl+V (⌘V on a Mac): your text is on the "
        "clipboard.");
  }
  if (media) {
    steps.push_back(
        "Add your photos or video: click **Save media to Downloads** here, then **Attach media** "
        "in Parler and pick them (or drag them in).");
  }
  steps.push_back("Click **Post**.");

  HandoffPlan plan;
  plan.platformId = freeDescriptor().id;
  plan.steps = numberedSteps(steps);
  if (!description.empty()) {
    plan.text = description;
    plan.clipboardText = description;
  }
  plan.media = variant.media;
  plan.webAddress = kParlerComposer;
  plan.method = HandoffMethod::manual;
  plan.note = std::string(
                  "Parler has no posting API and documents no link that fills in its composer, "
                  "so your text is on the clipboard") +
              (media ? " and you add the media yourself" : "") +
              ". With the TOLVARA browser extension paired, it fills in the composer for you.";
  return plan;
}

std::vector<ValidationIssue> ParlerAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  if (variant.media.size() > kMaxAttachments) {
    issues.push_back(
        ValidationIssue::error("parler.too_many_attachments",
                               std::to_string(variant.media.size()) +
                                   " photos and videos; Parler takes at most 4 per post, together",
                               "media"));
  }
  return issues;
}

}  // namespace tolvara
