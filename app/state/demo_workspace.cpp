#include "state/demo_workspace.h"

#include "handoff/handoff_plan.h"
#include "model/post_variant.h"

namespace tolvara {

DemoAdapter::DemoAdapter(std::shared_ptr<PlatformAdapter> real) : real_(std::move(real)) {}

const PlatformDescriptor& DemoAdapter::descriptor() const {
  return real_->descriptor();
}
std::string DemoAdapter::id() const {
  return real_->id();
}
std::optional<PlatformDescriptor> DemoAdapter::ownDescriptorFor(
    const ConnectedAccount& account) const {
  return real_->ownDescriptorFor(account);
}
std::vector<ConnectSpec> DemoAdapter::connectSpecs() const {
  return real_->connectSpecs();
}
std::vector<PostOption> DemoAdapter::postOptionsFor(const ConnectedAccount& account) const {
  return real_->postOptionsFor(account);
}
PhotoFit DemoAdapter::photoFit(const ConnectedAccount& account) const {
  return real_->photoFit(account);
}
PhotoFit DemoAdapter::photoFitFor(const ConnectedAccount& account,
                                  const PostVariant& variant) const {
  return real_->photoFitFor(account, variant);
}
std::optional<HandoffPlan> DemoAdapter::buildHandoff(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  return real_->buildHandoff(variant, account);
}
SignInPolicy DemoAdapter::signInPolicyFor(const ConnectedAccount& account) const {
  return real_->signInPolicyFor(account);
}
std::optional<SubscriptionPlans> DemoAdapter::subscriptionPlansFor(PlatformTier tier) const {
  return real_->subscriptionPlansFor(tier);
}
std::optional<SubscriptionTier> DemoAdapter::subscriptionTierOf(
    const ConnectedAccount& account) const {
  return real_->subscriptionTierOf(account);
}
std::optional<std::string> DemoAdapter::legacySubscriptionTierId(
    const ConnectedAccount& account) const {
  return real_->legacySubscriptionTierId(account);
}
ConnectedAccount DemoAdapter::withSubscriptionTier(const ConnectedAccount& account,
                                                   const std::string& tierId,
                                                   std::optional<Timestamp> at,
                                                   SubscriptionSource source) const {
  return real_->withSubscriptionTier(account, tierId, at, source);
}
bool DemoAdapter::supportsStories(const ConnectedAccount& account) const {
  return real_->supportsStories(account);
}

}  // namespace tolvara

// ---- Behaviour of its own ----------------------------------------------------------------------

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

#include "adapters/adapter_context.h"
#include "model/post_placement.h"
#include "platform/media_library.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/quota_repository.h"
#include "storage/sign_in_status_store.h"
#include "util/ascii.h"
#include "util/clock.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::atomic<int> demoConnections{0};

std::int64_t micros(Timestamp t) {
  return t.time_since_epoch().count();
}

bool blank(const std::string& text) {
  return trimSpace(text).empty();
}

// Whether the words say "reconnect" in any case; read at every pause in typing, so without a copy.
bool mentionsReconnect(std::string_view message) {
  constexpr std::string_view word = "reconnect";
  return std::search(message.begin(), message.end(), word.begin(), word.end(),
                     [](char a, char b) { return asciiLower(a) == b; }) != message.end();
}

// A small stable hash of the network id, for a publishing delay that differs per network.
int networkDelaySteps(const std::string& id) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
  return static_cast<int>(hash % 7);
}

}  // namespace

ConnectResult DemoAdapter::connect(PlatformTier tier, const FormValues& values,
                                   AdapterContext& context) {
  context.wait(std::chrono::milliseconds(700));
  const int n = ++demoConnections;
  std::string name;
  const ConnectSpec spec = real_->specFor(tier);
  auto consider = [&](const std::string& key) {
    if (!name.empty() || key == "subscriptionTier") return;
    auto it = values.find(key);
    if (it == values.end()) return;
    const std::string& value = it->second;
    if (blank(value) || value.starts_with("http") || value == "true" || value == "false") return;
    name = value;
  };
  for (const auto& field : spec.fields) consider(field.key);
  for (const auto& [key, value] : values) consider(key);  // values the form does not list
  if (name.empty()) name = "Demo user " + std::to_string(n);
  if (name.size() > 28) name = name.substr(0, 28);

  const PlatformDescriptor d = real_->descriptor();
  ConnectedAccount account;
  account.id = "demo-" + d.id + "-" + std::to_string(micros(context.now()));
  account.platformId = d.id;
  account.tier = tier;
  account.displayName = name;
  account.handle = "@demo" + std::to_string(n);
  account.createdAt = context.now();
  account.config = Json::object({{"demo", true}});
  ConnectResult result{account, {}};
  return real_->withChosenSubscription(tier, values, result);
}

PublishResult DemoAdapter::publishPost(const PostVariant& variant, const ConnectedAccount& account,
                                       const AccountSecrets&, AdapterContext& context) {
  const PlatformDescriptor d = real_->descriptor();
  const std::size_t m = variant.media.size();
  for (std::size_t i = 0; i < m; ++i) {
    context.uploading(variant.media[i],
                      "Uploading " + std::to_string(i + 1) + " of " + std::to_string(m));
    for (int k = 1; k <= 4; ++k) context.wait(std::chrono::milliseconds(95));
  }
  std::string label = "Posting";
  if (variant.scheduledAt) {
    label = "Handing the schedule to " + d.displayName;
  } else if (variant.threadParts.size() > 1) {
    label = "Posting " + std::to_string(variant.threadParts.size()) + "-part thread";
  }
  context.creating(
      label, [&] { context.wait(std::chrono::milliseconds(500 + 120 * networkDelaySteps(d.id))); });
  const auto nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(context.now().time_since_epoch())
          .count();
  const std::string remoteId = "demo" + std::to_string(nowMs);
  if (variant.scheduledAt) {
    return PublishResult::scheduled(remoteId, *variant.scheduledAt, {.remoteUrl = d.homepage});
  }
  const PostPlacement placement =
      real_->supportsStories(account) ? placementOfExtra(variant.extra) : PostPlacement::feed;
  std::size_t stories = 0;
  if (includesStory(placement)) {
    const std::size_t frames =
        variant.storyMedia.empty() ? variant.media.size() : variant.storyMedia.size();
    stories = placement == PostPlacement::story && frames > 0 ? frames - 1 : frames;
  }
  PublishOkDetails details;
  details.remoteUrl = d.homepage;
  if (variant.threadParts.size() > 1) {
    for (std::size_t i = 0; i < variant.threadParts.size(); ++i) {
      details.threadRemoteIds.push_back(remoteId + "-" + std::to_string(i));
    }
  }
  for (std::size_t i = 0; i < stories; ++i) {
    details.additionalRemoteIds.push_back(remoteId + "-story-" + std::to_string(i));
  }
  return PublishResult::ok(remoteId, details, context.clock());
}

std::vector<ValidationIssue> DemoAdapter::validate(const PostVariant& variant,
                                                   const ConnectedAccount& account) const {
  // Demo accounts have no real sign-in: hide the checks that would send the user to fix one.
  auto issues = real_->validate(variant, account);
  std::erase_if(issues, [](const ValidationIssue& issue) {
    return issue.field == "account" || mentionsReconnect(issue.message) ||
           issue.code.find("config") != std::string::npos;
  });
  return issues;
}

void DemoAdapter::cancelHeldPost(const PublishResult& held, const ConnectedAccount& account,
                                 const AccountSecrets& secrets, AdapterContext& context) {
  if (!real_->descriptor().supportsScheduling) {
    PlatformAdapter::cancelHeldPost(held, account, secrets, context);
    return;
  }
  context.wait(std::chrono::milliseconds(300));
}

std::shared_ptr<AdapterRegistry> demoRegistry(const AdapterRegistry& builtin) {
  auto registry = std::make_shared<AdapterRegistry>();
  for (const auto& adapter : builtin.all()) registry->add(std::make_shared<DemoAdapter>(adapter));
  return registry;
}

// ---- Seeding -----------------------------------------------------------------------------------

namespace {

struct Rgb {
  int r, g, b;
};

// A 960×720 picture: a vertical gradient, five translucent discs and a band at the bottom.
std::string demoPicture(int i) {
  static const Rgb palettes[3][3] = {{{247, 178, 103}, {217, 93, 57}, {59, 47, 47}},
                                     {{142, 197, 252}, {224, 195, 252}, {45, 58, 92}},
                                     {{168, 230, 207}, {46, 139, 87}, {30, 43, 36}}};
  const auto& p = palettes[i % 3];
  QImage image(960, 720, QImage::Format_RGB888);
  for (int y = 0; y < 720; ++y) {
    auto mix = [y](int a, int b) {
      return static_cast<int>(std::lround(a + (b - a) * static_cast<double>(y) / 720.0));
    };
    const QColor row(mix(p[0].r, p[1].r), mix(p[0].g, p[1].g), mix(p[0].b, p[1].b));
    for (int x = 0; x < 960; ++x) image.setPixelColor(x, y, row);
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  std::mt19937 random(static_cast<std::uint32_t>(i * 7919));
  auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int disc = 0; disc < 5; ++disc) {
    const int radius = 40 + below(140);
    const int cx = below(960);
    const int cy = 252 + below(432);
    const int alpha = 70 + below(90);
    painter.setBrush(QColor(p[2].r, p[2].g, p[2].b, alpha));
    painter.drawEllipse(QPoint(cx, cy), radius, radius);
  }
  painter.fillRect(QRect(0, 590, 960, 130), QColor(p[2].r, p[2].g, p[2].b, 140));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 82);
  return bytes.toStdString();
}

struct SeedAccount {
  const char* platform;
  PlatformTier tier;
  const char* name;
  const char* handle;
};

const SeedAccount kAccounts[] = {
    {"mastodon", PlatformTier::openApi, "Rin builds keyboards", "@rin@maker.social"},
    {"bluesky", PlatformTier::openApi, "Rin Okafor", "@rinbuilds.bsky.social"},
    {"x", PlatformTier::byokApi, "Rin Okafor", "@rinbuilds"},
    {"threads", PlatformTier::byokApi, "rinbuilds", "@rinbuilds"},
    {"instagram", PlatformTier::handoff, "rin.builds", "@rin.builds"},
    {"linkedin", PlatformTier::byokApi, "Rin Okafor", "Rin Okafor"},
    {"reddit", PlatformTier::openApi, "rin_builds", "u/rin_builds"},
    {"telegram", PlatformTier::openApi, "Rin's workshop", "@rinworkshop"},
    {"tiktok", PlatformTier::handoff, "rinbuilds", "@rinbuilds"},
    {"youtube_posts", PlatformTier::handoff, "Rin Builds", "@rinbuilds"},
    {"nostr", PlatformTier::openApi, "Rin", "rin@maker.social"},
};

}  // namespace

void seedDemo(AccountRepository& accounts, MediaLibrary& media, PostRepository& posts,
              QuotaRepository& quota, const AdapterRegistry& registry) {
  using namespace std::chrono;
  const Timestamp now = systemClock();

  static const char* const alts[3] = {"A workbench at golden hour with tools hanging on a pegboard",
                                      "A split keyboard on a desk under soft blue light",
                                      "Plants on a sunny windowsill next to a soldering iron"};
  std::vector<MediaAttachment> pictures;
  for (int i = 0; i < 3; ++i) {
    MediaAttachment picture =
        media.importBytes(demoPicture(i), "demo-" + std::to_string(i) + ".jpg", "image/jpeg");
    MediaAttachment::Changes alt;
    alt.altText = alts[i];
    pictures.push_back(picture.copyWith(alt));
  }

  std::map<std::string, ConnectedAccount> byPlatform;
  int added = 0;
  for (const auto& seed : kAccounts) {
    const auto descriptor = registry.descriptor(seed.platform);
    if (!descriptor) continue;
    ConnectedAccount account;
    account.id = std::string("demo-") + seed.platform;
    account.platformId = seed.platform;
    account.tier = descriptor->supportsTier(seed.tier) ? seed.tier : descriptor->defaultTier;
    account.displayName = seed.name;
    account.handle = seed.handle;
    account.createdAt = now - days(15 - added);
    account.config = Json::object({{"demo", true}});
    // Reddit posts to a subreddit, and an account on its API keeps the client id it signed in
    // with: without them every demo post would be blocked on Reddit.
    if (account.platformId == "reddit") {
      account.config["defaultSubreddit"] = "MechanicalKeyboards";
      account.config["clientId"] = "demo-installed-app";
    }
    accounts.upsert(account);
    byPlatform[seed.platform] = account;
    ++added;
  }

  auto homepage = [&](const std::string& platform) {
    const auto d = registry.descriptor(platform);
    return d ? d->homepage : std::string();
  };
  auto target = [&](const std::string& platform, TargetStatus status) -> std::optional<PostTarget> {
    auto it = byPlatform.find(platform);
    if (it == byPlatform.end()) return std::nullopt;
    PostTarget t;
    t.accountId = it->second.id;
    t.status = status;
    if (status == TargetStatus::published) {
      t.result = PublishResult::ok("demo-" + platform, {.remoteUrl = homepage(platform)},
                                   [now] { return now; });
    } else if (status == TargetStatus::failed) {
      PublishError error;
      error.kind = PublishErrorKind::quota;
      error.message = "Monthly post cap reached (500/500)";
      error.retryable = true;
      t.result = PublishResult::failure(error);
    }
    return t;
  };
  auto targets = [&](std::initializer_list<std::pair<const char*, TargetStatus>> list) {
    std::vector<PostTarget> out;
    for (const auto& [platform, status] : list) {
      if (auto t = target(platform, status)) out.push_back(*t);
    }
    return out;
  };
  auto post = [&](const char* id, std::string text, PostStatus status, Timestamp created,
                  Timestamp updated) {
    Post p;
    p.id = id;
    p.text = std::move(text);
    p.status = status;
    p.createdAt = created;
    p.updatedAt = updated;
    return p;
  };
  using TS = TargetStatus;

  Post first = post("demo-post-1",
                    "Firmware 2.4 for the Rin split keyboard is out: per-key lighting, faster "
                    "wake-up and a fix for the sticky layer bug.\n\nRelease notes and the "
                    "flashing guide: https://example.com/firmware-2-4",
                    PostStatus::published, now - hours(51), now - hours(51));
  first.tags = {"opensource", "keyboards"};
  first.targets = targets({{"mastodon", TS::published},
                           {"bluesky", TS::published},
                           {"x", TS::published},
                           {"linkedin", TS::published},
                           {"reddit", TS::published},
                           {"nostr", TS::published}});
  posts.upsert(first);

  Post second = post("demo-post-2", "A quick tour of the workshop, from the bench to the plants.",
                     PostStatus::partial, now - hours(20), now - hours(19));
  second.media = {pictures[0], pictures[1]};
  second.targets = targets({{"mastodon", TS::published},
                            {"bluesky", TS::published},
                            {"threads", TS::published},
                            {"instagram", TS::awaitingHandoff},
                            {"tiktok", TS::awaitingHandoff},
                            {"x", TS::failed}});
  posts.upsert(second);

  // Two queued posts at plausible local times, so the queue never looks empty or stale.
  auto localAt = [&](int daysAhead, int hour, int minute) {
    const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(now));
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_mday += daysAhead;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return time_point_cast<microseconds>(system_clock::from_time_t(std::mktime(&local)));
  };

  const Timestamp streamAt = localAt(1, 9, 30);
  Post third = post("demo-post-3",
                    "Live on Thursday: building a keyboard from scratch. Bring "
                    "questions!",
                    PostStatus::scheduled, now - hours(2), now - hours(2));
  third.scheduledAt = streamAt;
  third.media = {pictures[1]};
  third.tags = {"live", "diy"};
  third.targets = targets({{"mastodon", TS::heldByPlatform},
                           {"bluesky", TS::pending},
                           {"x", TS::pending},
                           {"threads", TS::pending},
                           {"telegram", TS::pending},
                           {"instagram", TS::pending}});
  for (auto& t : third.targets) {
    if (t.status == TS::heldByPlatform) {
      t.result =
          PublishResult::scheduled("demo-held-1", streamAt, {.remoteUrl = homepage("mastodon")});
    }
  }
  posts.upsert(third);

  Post fourth = post("demo-post-4", "Weekly roundup: three builds, two fixes and one new plant.",
                     PostStatus::scheduled, now - hours(1), now - hours(1));
  fourth.scheduledAt = localAt(3, 12, 0);
  fourth.targets = targets({{"mastodon", TS::pending},
                            {"bluesky", TS::pending},
                            {"linkedin", TS::pending},
                            {"reddit", TS::pending}});
  posts.upsert(fourth);

  Post fifth = post("demo-post-5", "Which switch should the next build use: linear or tactile?",
                    PostStatus::draft, now - minutes(30), now - minutes(30));
  fifth.targets = targets({{"mastodon", TS::pending}, {"bluesky", TS::pending}});
  posts.upsert(fifth);

  if (byPlatform.contains("x")) {
    for (int k = 0; k < 37; ++k) {
      quota.record({"demo-x", "x.posts_per_month", now - hours(17 * k), 1});
    }
  }
  if (byPlatform.contains("threads")) {
    for (int k = 0; k < 12; ++k) {
      quota.record({"demo-threads", "threads.posts_per_day", now - minutes(90 * k), 1});
    }
  }
}

void seedDemoSignIns(AccountRepository& accounts, const AdapterRegistry& registry,
                     SignInStatusStore& statuses) {
  using namespace std::chrono;
  const Timestamp now = systemClock();
  for (const auto& account : accounts.all()) {
    const auto adapter = registry.lookup(account.platformId);
    const SignInPolicy policy = adapter ? adapter->signInPolicyFor(account) : SignInPolicy::empty();
    const bool keepsSignIn = policy.known;
    SignInSecrets entries;
    if (keepsSignIn) entries["access_token"] = "demo-token";
    if (policy.renewal == SignInRenewal::credential) entries["app_password"] = "demo-password";
    if (policy.renewal == SignInRenewal::onUse) {
      entries["refresh_token"] = "demo-refresh";
      entries["last_renewed_at"] = formatTimestamp(now - days(3));
    }
    if (policy.limit == SignInLimit::date && policy.renewal == SignInRenewal::never) {
      entries["expires_at"] = formatTimestamp(now + days(45));
    }
    const SignInLifetime lifetime = deriveSignInLifetime(policy, entries, now);
    SignInObservations observations;
    observations.lastConfirmedAt = now - days(2);
    const SignInStatus status =
        SignInStatus::fromLifetime(account.id, lifetime, keepsSignIn, observations);
    statuses.change(account.id, [status](const std::optional<SignInStatus>&) { return status; });
  }
}

}  // namespace tolvara
