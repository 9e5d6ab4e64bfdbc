#include "platform/browser_bridge.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace tolvara {

namespace {

std::string bridgeLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string bridgeTrim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string bridgeUrlHost(const std::string& address) {
  const QUrl url(QString::fromStdString(bridgeTrim(address)), QUrl::StrictMode);
  if (!url.isValid()) return {};
  return bridgeLower(url.host().toStdString());
}

// The web host forms of each network; a page on one of them may be filled on any other.
const std::vector<std::vector<std::string_view>>& bridgeHostGroups() {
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
const std::vector<std::string_view>& bridgeFilledHostPatterns() {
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

bool bridgeHostMatches(std::string_view pattern, const std::string& host) {
  if (pattern.starts_with("*.")) {
    const std::string_view domain = pattern.substr(2);
    return host == domain || (host.size() > domain.size() + 1 && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
  }
  return host == pattern;
}

}  // namespace

bool isBrowserPageId(const std::string& page) {
  if (page.size() < 8 || page.size() > 64) return false;
  return std::all_of(page.begin(), page.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

std::string bareHost(const std::string& addressOrHost) {
  std::string host = bridgeTrim(addressOrHost);
  if (host.find("://") != std::string::npos) host = bridgeUrlHost(host);
  host = bridgeLower(host);
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

std::vector<std::string> browserJobHosts(const std::optional<std::string>& page,
                                         const std::string& platformId) {
  std::vector<std::string> hosts;
  if (!page) return hosts;
  const std::string host = bridgeUrlHost(*page);
  if (host.empty()) return hosts;
  auto add = [&hosts](const std::string& name) {
    if (std::find(hosts.begin(), hosts.end(), name) == hosts.end()) hosts.push_back(name);
  };
  add(host);
  const std::string bare = bareHost(host);
  for (const auto& group : bridgeHostGroups()) {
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
    for (const auto pattern : bridgeFilledHostPatterns()) {
      if (bridgeHostMatches(pattern, host)) return true;
    }
  }
  return false;
}

BrowserFillReport readBrowserFillReport(const Json& body, const BrowserFillReportContext& context) {
  const auto textOf = [&body](const char* key) -> std::optional<std::string> {
    if (!body.is_object()) return std::nullopt;
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto status = enumFromName<BrowserFillStatus>(textOf("status").value_or(""));
  if (!status) return {.error = "status must be filled, partial or failed."};

  BrowserFillResult result;
  result.jobId = context.jobId;
  if (!context.host.empty()) result.page = context.host;
  result.status = *status;
  result.text = body.contains("text") && body["text"].is_boolean() && body["text"].get<bool>();
  if (const auto& media = body.contains("media") ? body["media"] : Json(); media.is_number()) {
    const double count = media.get<double>();
    result.media = static_cast<int>(std::clamp(std::trunc(count), 0.0, 999.0));
  }
  if (auto message = textOf("message")) {
    QString text = QString::fromStdString(bridgeTrim(*message));
    if (text.size() > 300) {
      int cut = 300;
      if (text.at(cut - 1).isHighSurrogate()) --cut;  // never split a character in two
      text = text.left(cut).trimmed() + QStringLiteral("\u2026");
    }
    if (!text.isEmpty()) result.message = text.toStdString();
  }
  result.posted = enumFromName<BrowserPostState>(textOf("posted").value_or(""))
                      .value_or(BrowserPostState::none);
  // Only a job that allowed it may report that the extension pressed Post itself.
  if (result.posted == BrowserPostState::pressed && !context.quickPost && !context.autoPost) {
    result.posted = BrowserPostState::none;
  }
  if (context.autoPost) {
    std::optional<BrowserAutomaticState> reported;
    const std::string automatic = textOf("automatic").value_or("");
    if (automatic == "countdown" || automatic == "stopped" || automatic == "manual") {
      reported = enumFromName<BrowserAutomaticState>(automatic);
    }
    const std::string page = bridgeTrim(textOf("page").value_or(""));
    if (!isBrowserPageId(page)) {
      result.automatic = reported.value_or(BrowserAutomaticState::none);
    } else if (page != context.claimedPage) {
      result.automatic = BrowserAutomaticState::otherPage;
    } else {
      result.automatic = reported.value_or(BrowserAutomaticState::manual);
    }
  }
  return {.result = std::move(result)};
}

std::shared_ptr<BrowserBridge> createBrowserBridge(std::shared_ptr<SecretStore>, bool) {
  return std::make_shared<InertBrowserBridge>();
}

}  // namespace tolvara
