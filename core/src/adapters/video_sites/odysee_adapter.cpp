#include "adapters/video_sites/odysee_adapter.h"

#include <unicode/unistr.h>

#include <regex>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/handoff_only/handoff_only_adapter.h"
#include "adapters/lenient_json.h"
#include "adapters/video_sites/lbry_daemon.h"
#include "adapters/video_sites/video_site_handoff.h"
#include "handoff/handoff_plan.h"
#include "media_hosts/audio_text_template.h"
#include "model/post_variant.h"
#include "text/icu_pattern.h"
#include "util/ascii.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr const char* kOdyseeHost = "odysee.com";
constexpr const char* kOdyseeRoot = "https://odysee.com/";
constexpr const char* kOdyseeUpload = "https://odysee.com/$/upload";
constexpr const char* kLbryDownload = "lbry.com/get";
constexpr const char* kDefaultBid = "0.001";
constexpr std::size_t kTitleMaximum = 200;
constexpr std::size_t kTagMaximum = 5;
constexpr std::size_t kSlugMaximum = 60;

PublishError odyseeError(PublishErrorKind kind, std::string message, bool retryable = false) {
  return PublishError{.kind = kind, .message = std::move(message), .retryable = retryable};
}

// A decimal number above zero, as typed ("0.001", "1", ".5").
bool isPositiveDecimal(const std::string& text) {
  static const std::regex decimal("^(\\d+\\.?\\d*|\\.\\d+)$");
  if (!std::regex_match(text, decimal)) return false;
  return text.find_first_of("123456789") != std::string::npos;
}

std::string stripHyphens(std::string text, bool leading) {
  if (leading) {
    const std::size_t first = text.find_first_not_of('-');
    text = first == std::string::npos ? "" : text.substr(first);
  }
  const std::size_t last = text.find_last_not_of('-');
  return last == std::string::npos ? "" : text.substr(0, last + 1);
}

}  // namespace

OdyseeAdapter::OdyseeAdapter() : OdyseeAdapter(OdyseeAdapterSettings{}) {}

OdyseeAdapter::OdyseeAdapter(OdyseeAdapterSettings settings) : settings_(settings) {}

PlatformDescriptor OdyseeAdapter::makeDescriptor() const {
  PlatformDescriptor d = videoSiteDescriptor("odysee", "Odysee", kOdyseeRoot);
  d.tiers = {PlatformTier::openApi, PlatformTier::handoff};
  d.defaultTier = PlatformTier::openApi;
  d.text.maxLength = 5000;
  d.text.maxTitleLength = static_cast<int>(kTitleMaximum);
  d.text.maxTags = static_cast<int>(kTagMaximum);
  d.text.note =
      "The text is the description; the title goes in its own field (TOLVARA uses the first "
      "line when the post has no title). Odysee shows up to five tags.";
  d.media.maxImages = 1;
  d.media.maxVideos = 1;
  d.media.maxAudio = 1;
  d.media.videoTypes = {"video/mp4", "video/quicktime", "video/webm", "video/x-matroska"};
  d.media.audioTypes = {"audio/mpeg", "audio/mp4", "audio/ogg", "audio/wav", "audio/flac"};
  d.media.playsOriginalAudio = true;
  d.media.audioAsVideo = false;
  d.media.note =
      "One video, picture or sound file per upload. Automatic uploads read the file directly, so "
      "large files are fine; the LBRY app finishes sending it in the background, so keep it open "
      "until Odysee shows it. A sound file is published as it is (no re-encoding).";
  d.requirements =
      "Automatic: the LBRY desktop app on this computer, signed in with your Odysee account, and "
      "a little LBC for the deposit. Hand-off: any Odysee account.";
  d.pricing =
      "Free apart from a tiny LBC deposit per upload (0.001 LBC by default), which you get back "
      "if you remove the video. No developer keys.";
  return d;
}

std::optional<std::string> OdyseeAdapter::connectIntro() const {
  return specFor(PlatformTier::openApi).intro;
}

std::vector<ConnectSpec> OdyseeAdapter::connectSpecs() const {
  ConnectSpec open{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "channel",
                              .label = "Channel",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "The Odysee channel to publish in (it must be in the LBRY "
                                      "app's wallet). Leave empty to publish without a channel.",
                              .placeholder = "@mychannel"},
                 ConnectField{.key = "bid",
                              .label = "Deposit per upload (LBC)",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Locked while the video is up, returned when it is removed. "
                                      "Higher deposits rank a name higher in LBRY search.",
                              .defaultValue = kDefaultBid},
                 ConnectField{.key = "daemon",
                              .label = "LBRY SDK address (advanced)",
                              .kind = FieldKind::url,
                              .required = false,
                              .help = "Where the LBRY app's SDK (lbrynet) listens. Only change it "
                                      "if you run lbrynet yourself.",
                              .defaultValue = kDefaultLbryDaemon}},
      .usesBrowser = false,
      .intro = std::string(
                   "**Upload to Odysee automatically through the LBRY app on this computer.**\n\n"
                   "1. Install and open the **LBRY desktop app** (") +
               kLbryDownload +
               ") and sign in with your **Odysee account**, so it holds your channel. Keep it "
               "running: it is what publishes (TOLVARA talks to it at `" +
               kDefaultLbryDaemon +
               "`).\n"
               "2. Make sure the wallet has a little LBC: each upload locks a deposit of 0.001 "
               "LBC, returned if you remove the video.\n"
               "3. Enter your channel below (for example `@mychannel`) and click Connect.\n\n"
               "Videos are read straight from their file, so their size does not matter. After "
               "TOLVARA publishes, the LBRY app keeps sending the video to Odysee in the "
               "background: leave it open until the video plays on " +
               kOdyseeHost + "."};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "label",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .required = false,
                              .placeholder = "My Odysee"}},
      .usesBrowser = false,
      .intro = std::string("No setup needed. TOLVARA opens ") + kOdyseeHost +
               "'s upload page with your title, description and tags ready to paste, and saves "
               "the video to Downloads so you can pick it (Odysee's website takes files up to 4 "
               "GB)."};
  return {open, handoff};
}

std::string OdyseeAdapter::normalizeChannel(const std::string& raw) {
  std::string text = trimSpace(raw);
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix = std::string(scheme) + kOdyseeHost + "/";
    if (text.rfind(prefix, 0) == 0) {
      text = text.substr(prefix.size());
      break;
    }
  }
  text = text.substr(0, text.find(':'));
  text = text.substr(0, text.find('/'));
  if (text.empty()) return "";
  return text.front() == '@' ? text : "@" + text;
}

ConnectResult OdyseeAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  if (tier == PlatformTier::handoff) {
    const std::string label = trimSpace(formValue(values, "label"));
    ConnectedAccount account;
    account.id = "odysee:handoff:" + uuidV4();
    account.platformId = "odysee";
    account.tier = PlatformTier::handoff;
    account.displayName = label.empty() ? "Odysee (hand-off)" : label;
    account.createdAt = context.now();
    return ConnectResult{.account = std::move(account)};
  }
  if (tier != PlatformTier::openApi) {
    throw ConnectException("Odysee does not support the " + std::string(enumLabel(tier)) + " tier");
  }
  const std::string typedDaemon = trimSpace(formValue(values, "daemon"));
  const auto daemon = lbryDaemonUri(typedDaemon);
  if (!daemon) throw ConnectException(lbryDaemonRefusal(typedDaemon), "daemon");
  std::string bid = trimSpace(formValue(values, "bid"));
  if (bid.empty()) bid = kDefaultBid;
  if (!isPositiveDecimal(bid)) {
    throw ConnectException("Enter a deposit above 0, such as 0.001", "bid");
  }

  const std::string channel = normalizeChannel(formValue(values, "channel"));
  std::string channelName;
  std::string claimId;
  try {
    (void)lbryCall(context, *daemon, "status", Json::object(), {.timeout = settings_.callTimeout});
    if (!channel.empty()) {
      const Json result = lbryCall(context, *daemon, "channel_list", Json{{"page_size", 50}},
                                   {.timeout = settings_.callTimeout});
      std::vector<std::string> names;
      const Json* items = result.is_object() ? lenient_json::at(result, "items") : nullptr;
      if (items && items->is_array()) {
        for (const Json& item : *items) {
          if (!item.is_object()) continue;
          const std::string name = lenient_json::text(lenient_json::at(item, "name")).value_or("");
          names.push_back(name);
          if (claimId.empty() && asciiLower(name) == asciiLower(channel)) {
            channelName = name;
            claimId = lenient_json::text(lenient_json::at(item, "claim_id")).value_or("");
            if (claimId.empty()) channelName.clear();
          }
        }
      }
      if (claimId.empty()) {
        if (names.empty()) {
          throw ConnectException(
              "The LBRY app's wallet has no channels. Sign in to the LBRY app with your Odysee "
              "account first.",
              "channel");
        }
        std::string listed;
        for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
        throw ConnectException(
            "The LBRY app's wallet has no channel called " + channel + ". Its channels: " + listed,
            "channel");
      }
    }
  } catch (const LbryDaemonUnreachable&) {
    throw ConnectException("TOLVARA cannot reach the LBRY app at " + *daemon +
                           ". Open the LBRY desktop app, sign in with your Odysee account and try "
                           "again.");
  }

  ConnectedAccount account;
  account.platformId = "odysee";
  account.tier = PlatformTier::openApi;
  account.createdAt = context.now();
  account.config = Json{{"daemon", *daemon}, {"bid", bid}};
  if (claimId.empty()) {
    account.id = "odysee:anonymous";
    account.displayName = "Odysee (no channel)";
    account.profileUrl = kOdyseeRoot;
  } else {
    account.id = "odysee:" + claimId;
    account.displayName = channelName;
    account.handle = channelName;
    account.profileUrl = kOdyseeRoot + channelName + ":" + claimId.substr(0, 1);
    account.config["channelId"] = claimId;
    account.config["channelName"] = channelName;
  }
  return ConnectResult{.account = std::move(account)};
}

SignInPolicy OdyseeAdapter::signInPolicyFor(const ConnectedAccount&) const {
  return SignInPolicy::empty();
}

ProgressShape OdyseeAdapter::progressShape(const PostVariant& variant) const {
  return ProgressShape::forVariant(variant, ProgressFamily::opaque, false, 1);
}

std::vector<ValidationIssue> OdyseeAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = PlatformAdapter::validate(variant, account);
  if (account.tier == PlatformTier::openApi && variant.hasMedia() &&
      variant.media.front().path.rfind("http", 0) == 0) {
    issues.push_back(ValidationIssue::error(
        "odysee.local_file", "Odysee uploads need the file on this computer", "media"));
  }
  return issues;
}

std::optional<HandoffPlan> OdyseeAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount&) const {
  return videoSiteHandoff(
      variant, VideoSite{.name = "Odysee",
                         .platformId = "odysee",
                         .titleMaximum = kTitleMaximum,
                         .webAddress = kOdyseeUpload,
                         .appPackage = "com.odysee.app",
                         .tagMaximum = kTagMaximum,
                         .extraStep = "Pick the channel to publish in, then a thumbnail if Odysee "
                                      "asks for one."});
}

std::string OdyseeAdapter::slugFor(const std::string& title) {
  icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(title);
  lowered.toLower();
  std::string lower;
  lowered.toUTF8String(lower);
  static const IcuPattern separators("[^\\p{L}\\p{N}]+");
  const std::u16string units = toUtf16(lower);
  std::u16string replaced;
  std::size_t at = 0;
  separators.forEachMatch(units, [&](std::size_t start, std::size_t end) {
    replaced += units.substr(at, start - at);
    replaced += u'-';
    at = end;
  });
  replaced += units.substr(at);
  std::u16string slug = toUtf16(stripHyphens(toUtf8(replaced), true));
  if (slug.size() > kSlugMaximum) {
    slug.resize(kSlugMaximum);
    if (slug.back() >= 0xD800 && slug.back() <= 0xDBFF) slug.pop_back();
    slug = toUtf16(stripHyphens(toUtf8(slug), false));
  }
  return slug.empty() ? "video" : toUtf8(slug);
}

std::string OdyseeAdapter::odyseeTitle(const PostVariant& variant) {
  if (trimSpace(variant.title.value_or("")).empty() && variant.hasMedia() &&
      variant.media.front().audioTags) {
    if (const auto line = variant.media.front().audioTags->artistAndTitle()) {
      PostVariant named = variant;
      named.title = *line;
      return videoTitle(named, kTitleMaximum);
    }
  }
  return videoTitle(variant, kTitleMaximum);
}

std::string OdyseeAdapter::odyseeDescription(const PostVariant& variant) {
  const std::string description = handoffDescription(variant);
  if (description.empty() && variant.hasMedia() && variant.media.front().audioTags) {
    return renderAudioText("{artist} – {title} ({album}, {year})",
                           *variant.media.front().audioTags);
  }
  return description;
}

PublishResult OdyseeAdapter::publishPost(const PostVariant& variant,
                                         const ConnectedAccount& account, const AccountSecrets&,
                                         AdapterContext& context) {
  if (account.tier != PlatformTier::openApi) {
    throw AdapterException(
        odyseeError(PublishErrorKind::unsupported,
                    std::string("Odysee hand-off accounts are posted by you on ") + kOdyseeHost));
  }
  const std::string daemon =
      lbryDaemonUri(lenient_json::text(lenient_json::at(account.config, "daemon")).value_or(""))
          .value_or(kDefaultLbryDaemon);
  if (!variant.hasMedia()) {
    throw AdapterException(odyseeError(PublishErrorKind::validation,
                                       "Odysee needs a video, a picture or a sound file"));
  }
  // The daemon reads the file itself: TOLVARA only hands over its path.
  const MediaFile file = context.mediaFile(variant.media.front());
  const std::string title = odyseeTitle(variant);
  const std::string claimName = slugFor(title) + "-" + uuidV4().substr(0, 6);
  const std::string channelId =
      lenient_json::text(lenient_json::at(account.config, "channelId")).value_or("");
  std::string bid = lenient_json::text(lenient_json::at(account.config, "bid")).value_or("");
  if (bid.empty()) bid = kDefaultBid;

  Json parameters = Json::object();
  parameters["name"] = claimName;
  parameters["bid"] = bid;
  parameters["file_path"] = file.path.string();
  parameters["title"] = title;
  parameters["description"] = odyseeDescription(variant);
  if (!variant.tags.empty()) {
    Json tags = Json::array();
    for (std::size_t i = 0; i < variant.tags.size() && i < kTagMaximum; ++i) {
      std::string tag = variant.tags[i];
      if (const auto hash = tag.find('#'); hash != std::string::npos) tag.erase(hash, 1);
      tags.push_back(asciiLower(tag));
    }
    parameters["tags"] = tags;
  }
  if (!channelId.empty()) parameters["channel_id"] = channelId;
  parameters["blocking"] = true;

  Json result;
  try {
    result = context.creating(
        "Publishing on Odysee (the LBRY app prepares the file)",
        [&] {
          return lbryCall(context, daemon, "publish", parameters,
                          {.creates = true, .timeout = settings_.publishTimeout});
        },
        CreateOptions{});
  } catch (const LbryDaemonUnreachable&) {
    throw AdapterException(odyseeError(PublishErrorKind::network,
                                       "The LBRY app is not running: open it and TOLVARA will "
                                       "retry",
                                       true));
  } catch (const LbryDaemonError& failure) {
    const std::string message = failure.what();
    if (message == "HTTP 429") {
      // Turned away before it took the call: nothing was made.
      throw AdapterException(
          odyseeError(PublishErrorKind::network, "The LBRY app is busy: TOLVARA will retry", true));
    }
    const std::string lowered = asciiLower(message);
    if (lowered.find("not enough funds") != std::string::npos ||
        lowered.find("insufficient") != std::string::npos) {
      throw AdapterException(
          odyseeError(PublishErrorKind::configuration,
                      "The LBRY wallet has too little LBC for the deposit (" + bid +
                          " LBC plus a small fee). Add LBC in the LBRY app and try again."));
    }
    PublishError error =
        odyseeError(PublishErrorKind::platform, "Odysee (LBRY SDK) refused the upload: " + message);
    error.raw = message;
    throw AdapterException(error);
  }

  const Json* outputs = result.is_object() ? lenient_json::at(result, "outputs") : nullptr;
  const Json* first =
      outputs && outputs->is_array() && !outputs->empty() && outputs->front().is_object()
          ? &outputs->front()
          : nullptr;
  const std::string claimId =
      first ? lenient_json::textOrNumber(lenient_json::at(*first, "claim_id")).value_or("") : "";
  const std::string name =
      first ? lenient_json::text(lenient_json::at(*first, "name")).value_or(claimName) : claimName;
  if (claimId.empty()) return PublishResult::ok(std::nullopt, {}, context.clock());
  return PublishResult::ok(claimId, {.remoteUrl = kOdyseeRoot + name + ":" + claimId},
                           context.clock());
}

}  // namespace tolvara
