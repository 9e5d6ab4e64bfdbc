#include "adapters/x/x_descriptor.h"

#include <algorithm>
#include <regex>

#include "adapters/lenient_json.h"
#include "resolver/media_packing.h"
#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

const std::set<std::string> kImageTypes{"image/jpeg", "image/png", "image/gif", "image/webp"};
const std::set<std::string> kVideoTypes{"video/mp4", "video/quicktime"};

constexpr const char* kMediaNote =
    "Up to 20 photos and videos in one post, mixed and in your order. If X refuses that for an "
    "account, TOLVARA sends the post as a thread of 4 photos or 1 video per post and tries 20 "
    "again after 7 days. Hand-off: 4 photos or 1 video. Photos up to 5 MB, an animated GIF (15 "
    "MB) goes alone, videos MP4/MOV up to 20 minutes and 8 GB (longer with Premium). Alt text up "
    "to 1000 characters.";

constexpr const char* kPlanDescriptionPaid =
    "Posts up to 25,000 characters; videos up to 125 minutes and 16 GB";

MediaRules mediaRules(bool large) {
  MediaRules m;
  m.maxImages = large ? kXLargeMedia : kXClassicImages;
  m.maxVideos = large ? kXLargeMedia : 1;
  if (large) m.maxMedia = kXLargeMedia;
  m.gifAlone = true;
  m.gifsAsVideo = false;
  m.mediaRequired = false;
  m.mixedMedia = large;
  m.imageMaxBytes = 15'728'640;
  m.videoMaxBytes = 8'589'934'592;
  m.maxVideoSeconds = 1200;
  m.imageTypes = kImageTypes;
  m.videoTypes = kVideoTypes;
  m.altText = true;
  m.needsPublicUrl = false;
  m.mediaPerPart = true;
  m.note = kMediaNote;
  m.maxAudio = 0;
  m.audioAsVideo = true;
  m.paragraphMediaStyle = ParagraphMediaStyle::none;
  return m;
}

std::string lettersOnly(const std::optional<std::string>& text) {
  std::string out;
  for (char c : asciiLower(text.value_or(""))) {
    if (c >= 'a' && c <= 'z') out.push_back(c);
  }
  return out;
}

bool isByok(const ConnectedAccount& account) {
  return account.tier == PlatformTier::byokApi;
}

// A refusal up to a day in the future still counts: the clocks of two devices disagree.
bool isRecent(const XLargeMediaRecord& record, Timestamp now) {
  const auto age = now - record.at;
  return age < std::chrono::hours(24 * 7) && age > -std::chrono::hours(24);
}

}  // namespace

MediaRules xClassicMedia() {
  return mediaRules(false);
}

MediaRules xLargeMedia() {
  return mediaRules(true);
}

PlatformDescriptor xDescriptor(const std::string& webHost, const std::string& consoleHost) {
  PlatformDescriptor d;
  d.articleFormat = ArticleFormat::xArticle;
  d.articleOptionId = "xArticle";
  d.id = "x";
  d.displayName = "X (Twitter)";
  d.shortName = "X";
  d.iconKey = "x";
  d.homepage = webHost;
  d.tiers = {PlatformTier::byokApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::byokApi;

  TextRules& text = d.text;
  text.maxLength = kXShortPost;
  text.counting = CountingRule::weightedX;
  text.urlWeight = 23;
  text.threads = true;
  text.hashtags = true;
  text.countFullMentions = true;
  text.linkInText = true;
  text.note =
      "Weighted count: most Latin/Cyrillic characters count 1, CJK and emoji count 2, every link "
      "counts 23. Longer posts need X Premium on the posting account, so TOLVARA splits long "
      "text into a thread unless the account has an X Premium plan (read from X, or set on the "
      "account card).";
  d.media = xClassicMedia();
  d.quotas = {
      QuotaRule{.id = "x.posts_per_15min",
                .limit = 100,
                .window = std::chrono::minutes(15),
                .note = "posts per 15 minutes per user (X API rate limit)",
                .tier = PlatformTier::byokApi},
      QuotaRule{.id = "x.posts_per_day_app",
                .limit = 10'000,
                .window = std::chrono::hours(24),
                .note = "posts per 24 hours per developer app (X API rate limit)",
                .tier = PlatformTier::byokApi},
      QuotaRule{.id = "x.posts_per_month",
                .limit = 500,
                .window = std::chrono::hours(24 * 30),
                .note = "posts per 30 days; 500 mirrors the old X Free tier. Pay-per-use has no "
                        "fixed cap, so raise this in the account settings to match the credits "
                        "you buy",
                .tier = PlatformTier::byokApi}};
  d.personalAccounts = true;
  d.requirements =
      "Any X account works. Automatic posting needs your own X developer app (created at " +
      consoleHost + ", no review) with credits on it; hand-off needs only the X app or website.";
  d.pricing =
      "Since February 2026 new X developer accounts are pay-per-use with no free tier: each post "
      "costs about $0.015, or $0.20 if it contains a link, paid from credits you buy at " +
      consoleHost + ". Hand-off is free because you press Post yourself.";
  d.docsPath = "docs/platforms/x.md";
  d.supportsScheduling = false;
  d.linkField = false;

  PostOption reply;
  reply.id = "replySettings";
  reply.label = "Who can reply";
  reply.kind = PostOptionKind::choice;
  reply.choices = {{"following", "People you follow"},
                   {"mentionedUsers", "Only people you mention"},
                   {"verified", "Verified accounts"},
                   {"subscribers", "Your subscribers"}};
  reply.defaultLabel = "Everyone";
  reply.scope = PostOptionScope::postOrAccount;
  reply.surface = PostOptionSurface::main;
  reply.tiers = {PlatformTier::byokApi};
  reply.condition = "Your subscribers: accounts with subscriptions only.";
  reply.apiField = "reply_settings";

  PostOption article;
  article.id = "xArticle";
  article.label = "Post as an X Article";
  article.kind = PostOptionKind::toggle;
  article.help =
      "The post's article goes to X as an Article (a long post with headings, photos and "
      "links), which needs X Premium. Off: X gets the short version.";
  article.defaultValue = false;
  article.scope = PostOptionScope::postOrAccount;
  article.surface = PostOptionSurface::main;
  article.tiers = {PlatformTier::byokApi};
  article.condition = "Only when the post has an article.";
  d.options = {reply, article};
  return d;
}

PlatformDescriptor xDescriptorWith(const PlatformDescriptor& base, bool paid, bool large) {
  PlatformDescriptor d = base;
  d.media = large ? xLargeMedia() : xClassicMedia();
  if (!paid) return d;
  d.text = d.text.copyWith(
      {.maxLength = kXLongPost,
       .note = "Weighted count: most Latin/Cyrillic characters count 1, CJK and emoji count 2, "
               "every link counts 23. This account has an X Premium plan, so posts take up to "
               "25,000 characters and long text goes as one post; timelines show the first 280 "
               "before \"Show more\"."});
  d.media = x_subscription::paidMedia(d.media);
  return d;
}

SubscriptionPlans xPlans(PlatformTier tier) {
  SubscriptionPlans plans;
  plans.tiers = {
      {"free", "X free",
       "Posts up to 280 characters (longer text becomes a thread); videos up to 20 minutes and 8 "
       "GB"},
      {"basic", "X Premium Basic", kPlanDescriptionPaid},
      {"premium", "X Premium", kPlanDescriptionPaid},
      {"premium_plus", "X Premium+", kPlanDescriptionPaid},
      {"x_subscription", "The X Subscription (Plus, Premium, Super, Ultra)", kPlanDescriptionPaid},
      {"verified_organization", "Verified Organization", kPlanDescriptionPaid}};
  plans.fieldLabel = "X plan";
  plans.defaultTierId = "free";
  const std::string common =
      "Every X Premium plan takes posts up to 25,000 characters and videos up to 125 minutes, so "
      "TOLVARA sends long text as one post instead of a thread. ";
  if (tier == PlatformTier::byokApi) {
    plans.help = common + "TOLVARA reads the plan from X when you connect.";
    plans.readFrom = "X";
  } else {
    plans.help = common + "Choose the plan this X account has.";
  }
  return plans;
}

namespace x_subscription {

std::optional<std::string> tierIdFromProfile(const std::optional<std::string>& subscriptionType,
                                             const std::optional<std::string>& verifiedType) {
  const std::string s = lettersOnly(subscriptionType);
  if (!s.empty()) {
    if (s == "none" || s == "free") return "free";
    if (s == "basic") return "basic";
    if (s == "premium") return "premium";
    if (s == "premiumplus") return "premium_plus";
    return "x_subscription";
  }
  const std::string v = lettersOnly(verifiedType);
  if (v.empty()) return std::nullopt;
  if (v == "business" || v == "government") return "verified_organization";
  if (v == "blue") return "x_subscription";
  return "free";
}

bool isPaid(const std::optional<SubscriptionTier>& plan) {
  return plan && plan->id != "free";
}

MediaRules paidMedia(const MediaRules& rules) {
  return rules.copyWith(
      {.note =
           trimSpace(rules.note.value_or("") +
                     " With this account's X Premium plan: videos up to 125 minutes and 16 GB."),
       .maxVideoSeconds = 7500,
       .videoMaxBytes = 17'179'869'184});
}

}  // namespace x_subscription

std::optional<XLargeMediaRecord> XLargeMediaRecord::fromConfig(const ConnectedAccount& account) {
  const Json* value = lenient_json::at(account.config, "largeMediaPosts");
  if (value == nullptr || !value->is_object()) return std::nullopt;
  const auto at = lenient_json::text(lenient_json::at(*value, "at"));
  const auto result = lenient_json::text(lenient_json::at(*value, "result"));
  if (!at || !result || (*result != "accepted" && *result != "refused")) return std::nullopt;
  const auto time = parseTimestamp(*at);
  if (!time) return std::nullopt;
  return XLargeMediaRecord{.accepted = *result == "accepted", .at = *time};
}

Json XLargeMediaRecord::toConfig() const {
  return Json{{"largeMediaPosts",
               {{"result", accepted ? "accepted" : "refused"}, {"at", formatTimestamp(at)}}}};
}

namespace x_media_capacity {

bool fitsClassicPost(const std::vector<MediaAttachment>& media) {
  return packMediaIntoPosts(media, xClassicMedia()).size() <= 1;
}

bool usesLarge(const ConnectedAccount& account, Timestamp now) {
  if (!isByok(account)) return false;
  const auto record = XLargeMediaRecord::fromConfig(account);
  if (!record || record->accepted) return true;
  return !isRecent(*record, now);
}

std::optional<int> daysUntilRetry(const ConnectedAccount& account, Timestamp now) {
  if (!isByok(account)) return std::nullopt;
  const auto record = XLargeMediaRecord::fromConfig(account);
  if (!record || record->accepted || !isRecent(*record, now)) return std::nullopt;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
                           record->at + std::chrono::hours(24 * 7) - now)
                           .count();
  const auto days = (minutes + 1439) / 1440;
  return static_cast<int>(std::clamp<std::int64_t>(days, 1, 7));
}

bool refusesLargePost(const HttpFailure& failure) {
  const int status = failure.response().statusCode;
  if (status != 400 && status != 403 && status != 413 && status != 422) return false;
  const std::string body = asciiLower(failure.response().body());
  const auto has = [&](const char* pattern) {
    return std::regex_search(body, std::regex(pattern));
  };
  if (body.find("duplicate") != std::string::npos) return false;
  if (has("media|attachment")) return true;
  if (status == 403) return false;
  if (has("\\btext\\b|too long|length|characters|shorter|reply|poll|quote")) return false;
  return has("invalid|too many|at most|maxitems|max items");
}

}  // namespace x_media_capacity

}  // namespace tolvara
