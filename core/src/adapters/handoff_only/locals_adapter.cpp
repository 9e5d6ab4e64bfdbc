#include <regex>

#include "adapters/adapter_exception.h"
#include "adapters/handoff_only/handoff_only_networks.h"
#include "adapters/lenient_json.h"
#include "handoff/handoff_plan.h"
#include "model/post_variant.h"
#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr const char* kLocalsHost = "locals.com";
constexpr const char* kLocalsRoot = "https://locals.com/";

// Paths of the site itself, never a community.
const std::vector<std::string>& reservedNames() {
  static const std::vector<std::string> names{"_",        "legacy",   "feed",   "login", "signup",
                                              "register", "settings", "search", "www"};
  return names;
}

[[noreturn]] void refuseCommunity() {
  throw ConnectException(std::string("Enter the community as it is in its address: for ") +
                             kLocalsHost + "/name, enter name.",
                         "community");
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

PlatformDescriptor LocalsAdapter::makeDescriptor() const {
  PlatformDescriptor d = handoffOnlyDescriptor("locals", "Locals", kLocalsRoot);
  d.text.maxLength = 15000;
  d.text.title = true;
  d.text.maxTitleLength = 255;
  d.text.note =
      "Up to 15,000 characters, plain text (no bold, links or lists), and an optional title of "
      "up to 255. The Locals app needs at least 10 characters before Publish works. Articles "
      "(with a cover) are a separate kind of post you write on Locals.";
  d.media.maxImages = 10;
  d.media.maxVideos = 1;
  d.media.maxAudio = 1;
  d.media.audioTypes = {"audio/mpeg", "audio/mp4", "audio/wav"};
  d.media.imageMaxBytes = 20'971'520;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  d.media.videoTypes = {"video/mpeg",  "video/mp4",       "video/ogg",   "video/quicktime",
                        "video/webm",  "video/x-ms-wmv",  "video/x-flv", "video/3gpp",
                        "video/3gpp2", "video/x-msvideo", "video/x-m4v"};
  d.media.note =
      "Up to 10 photos (JPEG, PNG, GIF, WebP; 20 MB each) per post; some communities allow 5. Or "
      "one video, one sound file or one PDF, on its own: one kind of media per post. Videos and "
      "sound files: up to 5 minutes and under 200 MB for members, by the community's plan for "
      "creators. TOLVARA does not send PDFs.";
  d.requirements =
      "A Locals account that can post in a community: its creator or team, or a supporter where "
      "the community lets members post. TOLVARA never signs in to Locals.";
  d.pricing = std::string(
                  "Free. Locals has no public posting API, so TOLVARA copies your post and opens "
                  "your community on ") +
              kLocalsHost +
              ", where the TOLVARA browser extension can fill it in; you click Publish.";
  return d;
}

std::optional<std::string> LocalsAdapter::connectIntro() const {
  return std::string(
             "**Locals works by hand-off only.** There is nothing to create or sign in to.\n\n"
             "Locals has **no public API for posting**, so TOLVARA does not post for you. When "
             "you publish, TOLVARA copies your text and opens your community's feed on ") +
         kLocalsHost +
         ". With the TOLVARA browser extension, the post is "
         "filled in for you; otherwise click **Regular Post**, press Ctrl+V (⌘V on a Mac), add "
         "your photos or video and click **Publish**.\n\n"
         "Only a community's creator and team, and supporters in communities that allow member "
         "posts, can post on Locals. Enter your **community** below so TOLVARA opens the right "
         "one.";
}

std::vector<ConnectSpec> LocalsAdapter::connectSpecs() const {
  ConnectSpec spec = baseSpec();
  spec.fields.push_back(ConnectField{
      .key = "community",
      .label = "Community",
      .kind = FieldKind::text,
      .required = false,
      .help = std::string("Optional. The community you post in, as in its address (") +
              kLocalsHost +
              "/name): enter name, or paste the link. Empty: TOLVARA opens your Locals news feed "
              "and you go to the community yourself.",
      .placeholder = std::string(kLocalsHost) + "/name"});
  return {spec};
}

std::optional<std::string> LocalsAdapter::parseCommunity(const std::string& raw) {
  std::string text = asciiLower(trimSpace(raw));
  if (text.empty()) return std::nullopt;
  static const std::regex scheme("^[a-z][a-z0-9+.-]*://");
  text = std::regex_replace(text, scheme, "", std::regex_constants::format_first_only);
  if (const auto cut = text.find_first_of("?#"); cut != std::string::npos) text.resize(cut);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    segments.push_back(text.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::string& host = segments.front();
  const std::string localsHost = kLocalsHost;
  std::string name;
  if (host == localsHost || host == "www." + localsHost) {
    name = segments.size() > 1 ? segments[1] : "";
  } else if (endsWith(host, "." + localsHost)) {
    name = host.substr(0, host.size() - localsHost.size() - 1);
    if (name.rfind("www.", 0) == 0) name = name.substr(4);
  } else {
    name = host;
  }
  static const std::regex valid("^[a-z0-9](?:[a-z0-9_-]{0,61}[a-z0-9])?$");
  if (!std::regex_match(name, valid)) refuseCommunity();
  for (const std::string& reserved : reservedNames()) {
    if (name == reserved) refuseCommunity();
  }
  return name;
}

std::optional<std::string> LocalsAdapter::communityUrl(const ConnectedAccount& account) {
  const auto community = lenient_json::text(lenient_json::at(account.config, "community"));
  if (!community || community->empty()) return std::nullopt;
  return kLocalsRoot + *community + "/feed";
}

ConnectResult LocalsAdapter::connect(PlatformTier tier, const FormValues& values,
                                     AdapterContext& context) {
  const auto community = parseCommunity(formValue(values, "community"));
  ConnectResult result = HandoffOnlyAdapter::connect(tier, values, context);
  if (!community) return result;
  ConnectedAccount& account = result.account;
  account.config["community"] = *community;
  account.profileUrl = kLocalsRoot + *community + "/feed";
  if (trimSpace(formValue(values, "label")).empty()) {
    account.displayName = std::string(kLocalsHost) + "/" + *community;
  }
  return result;
}

std::optional<HandoffPlan> LocalsAdapter::buildHandoff(const PostVariant& variant,
                                                       const ConnectedAccount& account) const {
  const std::string description = handoffDescription(variant);
  const std::string title = trimSpace(variant.title.value_or(""));
  const bool media = variant.hasMedia();
  const auto feed = communityUrl(account);
  std::vector<std::string> steps;
  steps.push_back(feed ? std::string("Your community's feed opens on ") + kLocalsHost +
                             " (sign in if asked)."
                       : std::string("Your Locals news feed opens (sign in if asked). It has no "
                                     "composer: open your community's feed (") +
                             kLocalsHost + "/your community/feed).");
  steps.push_back(std::string(description.empty()
                                  ? "Click **Regular Post**"
                                  : "Click **Regular Post** and press Ctrl+V (⌘V on a Mac) in "
                                    "the post: your text is on the clipboard") +
                  ". In the app: My Communities, then **+**.");
  if (!title.empty()) steps.push_back("Copy the **Title** from here into **Title:**.");
  if (media) {
    steps.push_back(
        "Add your photos, video or sound with the buttons under the post: click **Save media to "
        "Downloads** here, then pick them on Locals. Keep the page open until the upload ends.");
  }
  steps.push_back("Click **Publish**.");

  HandoffPlan plan;
  plan.platformId = "locals";
  plan.steps = numberedSteps(steps);
  if (!description.empty()) {
    plan.text = description;
    plan.clipboardText = description;
  }
  plan.media = variant.media;
  if (!title.empty()) plan.snippets.push_back({"Title", title});
  plan.appPackage = "com.locals.localsapp";
  plan.webAddress = feed.value_or(std::string(kLocalsRoot) + "_/feed");
  plan.method = HandoffMethod::manual;
  plan.note = std::string(
                  "Locals has no posting API and no link that fills in a post, so your text is "
                  "on the clipboard") +
              (media ? " and you add the media yourself" : "") +
              ". With the TOLVARA browser extension, the post is filled in for you.";
  return plan;
}

std::vector<ValidationIssue> LocalsAdapter::validate(const PostVariant& variant,
                                                     const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = HandoffOnlyAdapter::validate(variant, account);
  const std::string description = handoffDescription(variant);
  if (!description.empty() && utf16Length(description) < 10) {
    issues.push_back(ValidationIssue::warning(
        "locals.text_too_short",
        "The Locals app needs at least 10 characters before you can publish", "text"));
  }
  std::size_t images = 0;
  bool largeMedia = false;
  for (const MediaAttachment& media : variant.media) {
    if (media.isImage()) ++images;
    if ((media.isVideo() || media.isAudio()) &&
        (media.sizeBytes >= 209'715'200 || media.durationMs.value_or(0) > 300'000)) {
      largeMedia = true;
    }
  }
  if (images >= 6 && images <= 10) {
    issues.push_back(ValidationIssue::warning(
        "locals.photo_limit_varies",
        "Some Locals communities take only 5 photos per post; if yours does, keep 5 and post the "
        "others separately",
        "media"));
  }
  if (largeMedia) {
    issues.push_back(ValidationIssue::warning(
        "locals.member_media_limit",
        "Locals members can post videos and sound up to 5 minutes and under 200 MB; a creator's "
        "limit depends on the community's plan",
        "media"));
  }
  return issues;
}

}  // namespace tolvara
