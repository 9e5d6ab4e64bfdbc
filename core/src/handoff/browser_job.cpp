#include "handoff/browser_job.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "util/ascii.h"
#include "util/secure_random.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::chrono::minutes kBrowserJobLife{10};

// The web host forms of each network; a page on one of them may be filled on any other.
const std::vector<std::vector<std::string_view>>& browserHostGroups() {
  static const std::vector<std::vector<std::string_view>> groups = {
      {"x.com", "twitter.com", "mobile.twitter.com"},
      {"threads.net", "threads.com"},
      {"youtube.com", "www.youtube.com", "m.youtube.com"},
      {"tiktok.com", "www.tiktok.com"},
      {"instagram.com", "www.instagram.com"},
      {"linkedin.com", "www.linkedin.com"},
      {"facebook.com", "www.facebook.com", "m.facebook.com"},
      {"reddit.com", "www.reddit.com", "old.reddit.com", "new.reddit.com"},
      {"pinterest.com", "www.pinterest.com"},
      {"bsky.app"},
      {"substack.com"},
      {"tumblr.com", "www.tumblr.com"},
      {"web.whatsapp.com", "wa.me", "api.whatsapp.com"},
      {"business.google.com"},
      {"snapchat.com", "www.snapchat.com"},
      {"behance.net", "www.behance.net"},
      {"artstation.com", "www.artstation.com"},
      {"cara.app"},
      {"pixiv.net", "www.pixiv.net"},
      {"itaku.ee"},
      {"newgrounds.com", "www.newgrounds.com"},
      {"furaffinity.net", "www.furaffinity.net"},
      {"weasyl.com", "www.weasyl.com"},
      {"ko-fi.com"},
      {"artfol.co", "artfol.app"},
      {"500px.com", "web.500px.com"},
      {"dribbble.com"},
      {"flickr.com", "www.flickr.com"},
  };
  return groups;
}

// The hosts the extension's page scripts run on.
const std::vector<std::string_view>& extensionHostPatterns() {
  static const std::vector<std::string_view> patterns = {
      "x.com",
      "twitter.com",
      "bsky.app",
      "*.threads.net",
      "*.threads.com",
      "*.linkedin.com",
      "*.facebook.com",
      "*.youtube.com",
      "studio.youtube.com",
      "*.substack.com",
      "*.tiktok.com",
      "*.instagram.com",
      "*.pinterest.com",
      "*.reddit.com",
      "*.tumblr.com",
      "web.whatsapp.com",
      "business.google.com",
      "*.snapchat.com",
      "*.behance.net",
      "*.artstation.com",
      "cara.app",
      "*.pixiv.net",
      "itaku.ee",
      "*.newgrounds.com",
      "*.furaffinity.net",
      "*.weasyl.com",
      "ko-fi.com",
      "artfol.co",
      "artfol.app",
      "500px.com",
      "web.500px.com",
      "dribbble.com",
      "*.flickr.com",
      "parler.com",
      "*.locals.com",
      "mobile.twitter.com",
      "m.facebook.com",
  };
  return patterns;
}

bool hostMatchesPattern(std::string_view pattern, const std::string& host) {
  if (pattern.starts_with("*.")) {
    const std::string_view domain = pattern.substr(2);
    return host == domain || (host.size() > domain.size() + 1 && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
  }
  return host == pattern;
}

std::string addressHost(const std::string& address) {
  const auto url = Url::parse(trimSpace(address));
  if (!url || !url->hasAuthority || url->scheme.empty()) return {};
  return url->host;
}

// Whole seconds: the extension reads these with the fraction removed.
std::string wholeSecondsText(Timestamp time) {
  std::string text = formatTimestamp(std::chrono::floor<std::chrono::seconds>(time));
  const auto dot = text.find('.');
  if (dot != std::string::npos) text = text.substr(0, dot) + "Z";
  return text;
}

Json pollJson(const PostPoll& poll) {
  Json out = Json::object();
  out["kind"] = std::string(enumName(poll.kind));
  out["imageOptions"] = poll.imageOptions;
  out["options"] = poll.cleanOptions();
  if (poll.kind == PollKind::quiz) {
    const auto index = poll.correctIndex;
    if (index && *index >= 0 && *index < static_cast<std::int64_t>(poll.options.size()) &&
        !isBlank(poll.options[static_cast<std::size_t>(*index)])) {
      const auto before = std::count_if(poll.options.begin(), poll.options.begin() + *index,
                                        [](const std::string& o) { return !isBlank(o); });
      out["correctIndex"] = before;
    }
    if (poll.explanation && !isBlank(*poll.explanation)) {
      out["explanation"] = trimSpace(*poll.explanation);
    }
  }
  return out;
}

}  // namespace

bool isFallbackPort(int port) {
  return port >= 41772 && port <= 41779;
}

std::string describePorts(const std::vector<int>& ports) {
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < ports.size();) {
    std::size_t end = i;
    while (end + 1 < ports.size() && ports[end + 1] == ports[end] + 1) ++end;
    runs.push_back(end == i ? std::to_string(ports[i])
                            : std::to_string(ports[i]) + " to " + std::to_string(ports[end]));
    i = end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) out += i + 1 == runs.size() ? " and " : ", ";
    out += runs[i];
  }
  return out;
}

BrowserJobDetails BrowserJobDetails::fromVariant(const PostVariant& variant) {
  BrowserJobDetails details;
  if (variant.threadParts.size() > 1) details.parts = variant.threadParts;
  if (!isBlank(variant.text)) details.description = variant.text;
  details.tags = variant.tags;
  details.poll = variant.poll;
  details.artwork = variant.artwork;
  return details;
}

bool BrowserJob::matchesHost(const std::string& host) const {
  const std::string bare = bareHost(host);
  if (bare.empty()) return false;
  return std::any_of(hosts.begin(), hosts.end(),
                     [&](const std::string& h) { return bareHost(h) == bare; });
}

bool BrowserJob::prefers(const std::optional<std::string>& app) const {
  if (!program) return true;
  return app && equalsIgnoreAsciiCase(*app, *program);
}

Json BrowserJob::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["platformId"] = platformId;
  out["platformName"] = platformName;
  out["url"] = url ? Json(*url) : Json(nullptr);
  out["hosts"] = hosts;
  out["text"] = text;
  out["title"] = title ? Json(*title) : Json(nullptr);
  Json snippetList = Json::array();
  for (const auto& snippet : snippets) {
    Json item = Json::object();
    item["label"] = snippet.label;
    item["text"] = snippet.text;
    snippetList.push_back(std::move(item));
  }
  out["snippets"] = std::move(snippetList);
  Json mediaList = Json::array();
  for (std::size_t i = 0; i < media.size(); ++i) {
    Json item = Json::object();
    item["index"] = i;
    item["name"] = media[i].name;
    item["mimeType"] = media[i].mimeType;
    item["size"] = media[i].size;
    item["kind"] = media[i].video ? "video" : "image";
    mediaList.push_back(std::move(item));
  }
  out["media"] = std::move(mediaList);
  out["steps"] = steps ? Json(*steps) : Json(nullptr);
  out["quickPost"] = quickPost;
  out["autoPost"] = autoPost;
  if (details.parts.size() > 1) out["parts"] = details.parts;
  if (details.description) out["description"] = *details.description;
  if (!details.tags.empty()) out["tags"] = details.tags;
  if (details.poll && !details.poll->cleanOptions().empty()) out["poll"] = pollJson(*details.poll);
  if (details.artwork) out["artwork"] = details.artwork->toJson();
  out["createdAt"] = wholeSecondsText(createdAt);
  out["expiresAt"] = wholeSecondsText(expiresAt);
  return out;
}

std::string newBrowserJobId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "j_";
  for (const std::uint8_t byte : secureRandomBytes(8)) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0f];
  }
  return id;
}

std::vector<BrowserJobMedia> browserJobMedia(
    const std::vector<MediaAttachment>& attachments,
    const std::function<std::string(const MediaAttachment&)>& read) {
  std::vector<BrowserJobMedia> out;
  out.reserve(attachments.size());
  for (const auto& attachment : attachments) {
    out.push_back(BrowserJobMedia{
        .name = browserJobFileName(attachment),
        .mimeType = attachment.mimeType,
        .size = attachment.sizeBytes,
        .video = attachment.kind() == MediaKind::video,
        .read = [read, attachment] { return read(attachment); },
    });
  }
  return out;
}

std::string browserJobFileName(const MediaAttachment& attachment) {
  if (attachment.fileName && !attachment.fileName->empty()) return *attachment.fileName;
  const std::string base = attachment.generated ? "TOLVARA card" : attachment.id;
  const auto slash = attachment.path.find_last_of('/');
  const std::string last =
      slash == std::string::npos ? attachment.path : attachment.path.substr(slash + 1);
  const auto dot = last.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 < last.size()) {
    return base + last.substr(dot);
  }
  return base + (attachment.kind() == MediaKind::video ? ".mp4" : ".jpg");
}

std::optional<std::vector<std::string>> browserJobSteps(const std::string& steps) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= steps.size()) {
    auto end = steps.find('\n', start);
    if (end == std::string::npos) end = steps.size();
    std::string line = trimSpace(std::string_view(steps).substr(start, end - start));
    std::size_t digits = 0;
    while (digits < line.size() && isAsciiDigit(line[digits])) ++digits;
    if (digits > 0 && line.compare(digits, 2, ". ") == 0) line = trimSpace(line.substr(digits + 2));
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool isBrowserPageId(const std::string& page) {
  if (page.size() < 8 || page.size() > 64) return false;
  return std::all_of(page.begin(), page.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

std::string bareHost(const std::string& addressOrHost) {
  std::string host = trimSpace(addressOrHost);
  if (host.find("://") != std::string::npos) host = addressHost(host);
  host = asciiLower(host);
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

std::vector<std::string> browserJobHosts(const std::optional<std::string>& page,
                                         const std::string& platformId) {
  std::vector<std::string> hosts;
  if (!page) return hosts;
  const std::string host = addressHost(*page);
  if (host.empty()) return hosts;
  auto add = [&hosts](const std::string& name) {
    if (std::find(hosts.begin(), hosts.end(), name) == hosts.end()) hosts.push_back(name);
  };
  add(host);
  const std::string bare = bareHost(host);
  for (const auto& group : browserHostGroups()) {
    const bool matches = std::any_of(group.begin(), group.end(), [&](std::string_view name) {
      return bareHost(std::string(name)) == bare;
    });
    if (!matches) continue;
    for (const auto name : group) add(std::string(name));
  }
  if (platformId == "youtube") add("studio.youtube.com");
  return hosts;
}

bool extensionFillsPage(const std::string& page, const std::string& platformId) {
  for (const auto& host : browserJobHosts(page, platformId)) {
    const std::string lower = asciiLower(host);
    for (const auto pattern : extensionHostPatterns()) {
      if (hostMatchesPattern(pattern, lower)) return true;
    }
  }
  return false;
}

std::string browserFamily(const std::string& name) {
  const std::string lower = asciiLower(trimSpace(name));
  if (lower.find("chromium") != std::string::npos) return "chromium";
  for (const char* family :
       {"firefox", "edge", "opera", "brave", "vivaldi", "helium", "thorium", "chrome"}) {
    if (lower.find(family) != std::string::npos) return family;
  }
  return lower;
}

std::optional<InstalledBrowser> guessInstalledBrowser(
    const std::vector<InstalledBrowser>& installed, const std::string& label) {
  const std::string family = browserFamily(label);
  for (const auto& browser : installed) {
    if (browserFamily(browser.name) == family) return browser;
  }
  return std::nullopt;
}

}  // namespace tolvara
