// A Discord incoming-webhook address as pasted (any host spelling, API version or trailing
// query) and its canonical form, the one that is stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

inline constexpr std::string_view kDiscordHost = "https://discord.com";

struct DiscordWebhook {
  std::string id;     // decimal digits
  std::string token;  // the secret part
  std::optional<std::string> threadId{};

  // `apiHost` + "/api/v10/webhooks/<id>/<token>"; never the thread.
  [[nodiscard]] std::string url(std::string_view apiHost = kDiscordHost) const;

  // Throws ConnectException on "webhook_url" for anything else. Addresses under `apiHost` are
  // accepted too, so a stored canonical form parses again.
  [[nodiscard]] static DiscordWebhook parse(std::string_view text,
                                            std::string_view apiHost = kDiscordHost);
};

// The token inside a webhook address, for masking it in errors; nothing when there is none.
[[nodiscard]] std::optional<std::string> discordTokenIn(std::string_view address);

}  // namespace tolvara
