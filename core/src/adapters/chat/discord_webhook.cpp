#include "adapters/chat/discord_webhook.h"

#include <array>
#include <regex>

#include "adapters/adapter_exception.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

const std::regex& discordWebhookPath() {
  static const std::regex path(
      R"(^/api(?:/v[0-9]+)?/webhooks/([0-9]{5,25})/([A-Za-z0-9_-]{20,200})/?(?:\?(.*))?$)");
  return path;
}

}  // namespace

std::string DiscordWebhook::url(std::string_view apiHost) const {
  return std::string(apiHost) + "/api/v10/webhooks/" + id + "/" + token;
}

DiscordWebhook DiscordWebhook::parse(std::string_view text, std::string_view apiHost) {
  const std::string trimmed = trimSpace(text);
  static constexpr std::array<std::string_view, 6> hosts{
      "https://discord.com",    "https://ptb.discord.com",    "https://canary.discord.com",
      "https://discordapp.com", "https://ptb.discordapp.com", "https://canary.discordapp.com"};
  std::optional<std::string> rest;
  for (std::string_view host : hosts) {
    if (trimmed.starts_with(host)) rest = trimmed.substr(host.size());
  }
  if (!rest && !apiHost.empty() && trimmed.starts_with(apiHost)) {
    rest = trimmed.substr(apiHost.size());
  }
  std::smatch match;
  if (!rest || !std::regex_match(*rest, match, discordWebhookPath())) {
    throw ConnectException(
        "That is not a Discord webhook URL. It looks like "
        "https://discord.com/api/webhooks/1234…/AbCd… (Copy Webhook URL in the channel's "
        "Integrations).",
        "webhook_url");
  }
  DiscordWebhook webhook{.id = match[1].str(), .token = match[2].str()};
  if (match[3].matched) {
    for (const auto& [name, value] : parseQueryString(match[3].str())) {
      if (name == "thread_id" && !trimSpace(value).empty()) {
        webhook.threadId = trimSpace(value);
        break;
      }
    }
  }
  return webhook;
}

std::optional<std::string> discordTokenIn(std::string_view address) {
  static const std::regex token(R"(/webhooks/[0-9]+/([^/?#]+))");
  const std::string text(address);
  std::smatch match;
  if (!std::regex_search(text, match, token)) return std::nullopt;
  return match[1].str();
}

}  // namespace tolvara
