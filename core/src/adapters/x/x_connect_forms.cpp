#include "adapters/x/x_connect_forms.h"

#include "adapters/x/x_descriptor.h"
#include "util/joined.h"

namespace tolvara {
namespace {

constexpr const char* kProjectPage = "https://tolvara.org";

std::string hostName(const std::string& address) {
  const auto scheme = address.find("://");
  return scheme == std::string::npos ? address : address.substr(scheme + 3);
}

}  // namespace

std::vector<ConnectSpec> xConnectSpecs(const XHosts& hosts) {
  const std::string console = hosts.consoleHost;
  ConnectSpec api{
      .tier = PlatformTier::byokApi,
      .fields =
          {ConnectField{.key = "api_key",
                        .label = "API Key",
                        .kind = FieldKind::text,
                        .help = "For staying connected on every device. " + console +
                                " > your app > Keys and tokens > **API Key and Secret** (also "
                                "called Consumer Key and Secret). Leave the four keys empty to "
                                "sign in with the browser instead."},
           ConnectField{.key = "api_key_secret",
                        .label = "API Key Secret",
                        .kind = FieldKind::password,
                        .secret = true},
           ConnectField{.key = "access_token",
                        .label = "Access Token",
                        .kind = FieldKind::password,
                        .help = "Same page > **Access Token and Secret** > Generate. X must show "
                                "them as made with **Read and write** permission; regenerate "
                                "them after changing the permission. Not the Bearer Token.",
                        .placeholder = "starts with your numeric user id and a dash",
                        .secret = true},
           ConnectField{.key = "access_token_secret",
                        .label = "Access Token Secret",
                        .kind = FieldKind::password,
                        .secret = true},
           ConnectField{.key = "client_id",
                        .label = "OAuth 2.0 Client ID",
                        .kind = FieldKind::text,
                        .help = "Only for browser sign-in, with the four keys above left empty. " +
                                console +
                                " > your app > Keys and tokens > OAuth 2.0 Client ID and Client "
                                "Secret.",
                        .placeholder = "e.g. Wk2TbR8vNq4LzYc6HsJd3FgXe9PmAu7Cxo"},
           ConnectField{.key = "client_secret",
                        .label = "Client Secret (only for Web App / Bot apps)",
                        .kind = FieldKind::password,
                        .help = "Leave empty for a Native App (recommended). Confidential apps "
                                "send it with HTTP Basic auth.",
                        .secret = true}},
      .usesBrowser = true,
      .intro = joined(
          std::vector<std::string>{
              "**Post automatically with your own X developer app.** X charges per post (about "
              "$0.015, or $0.20 when the post contains a link), paid from credits on *your* "
              "developer account. TOLVARA never sees any money.",
              "Paste the four keys from the X developer portal (Keys and tokens: API Key and "
              "Secret, Access Token and Secret, with Read and write permission) to stay "
              "connected on every device; or leave them empty and sign in with the browser.",
              "1. Open **" + hosts.consoleAddress() +
                  "** and sign in with your X account. Accept the Developer Agreement and the "
                  "pay-per-use terms.\n"
                  "2. Add credits under billing (a few dollars last a long time for normal "
                  "posting).\n"
                  "3. Create a **Project** and an **App** inside it.\n"
                  "4. In the app's **User authentication settings** choose:\n"
                  "   - App permissions: **Read and write**\n"
                  "   - Type of app: **Native App** (a public client, no secret needed)\n"
                  "   - Callback URI / Redirect URL: add **both** "
                  "`http://127.0.0.1:52771/callback` and `tolvara://callback` exactly as written "
                  "(no trailing slash; X does not accept `localhost`)\n"
                  "   - Website URL: any page about you or `" +
                  std::string(kProjectPage) +
                  "`\n"
                  "5. Save. Then either:\n"
                  "   - **Keys (every device):** on the app's *Keys and tokens* page copy the "
                  "**API Key and Secret**, and generate the **Access Token and Secret** "
                  "(regenerate them if they were made before you chose Read and write: old ones "
                  "stay read-only). Paste all four below and press **Connect**. No browser "
                  "needed. X stops accepting these keys on 31 January 2027, so use browser "
                  "sign-in if you can.\n"
                  "   - **Browser sign-in (one device):** copy the **OAuth 2.0 Client ID** from "
                  "*Keys and tokens*, paste it below and press **Sign in with X (Twitter)**. Only "
                  "if you "
                  "chose *Web App* or *Automated App or Bot* instead of Native App, also paste "
                  "the **Client Secret**. X replaces this sign-in every time TOLVARA renews it, "
                  "so it stays connected on only one device."},
          "\n\n"),
      .redirectNote =
          "Only for browser sign-in (not needed when you paste the four keys): register "
          "http://127.0.0.1:52771/callback as a callback URL in your X app. It must match "
          "exactly.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};

  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "handle",
                              .label = "Your X username (optional)",
                              .kind = FieldKind::text,
                              .help = "Only used to label this account in TOLVARA.",
                              .placeholder = "@yourname"},
                 xPlans(PlatformTier::handoff).connectField()},
      .usesBrowser = false,
      .intro = "**No developer account, no cost.** TOLVARA opens the X composer at " +
               hostName(hosts.web) +
               " in your browser with your text already filled in, and you press **Post** "
               "yourself.\n\nThe browser composer cannot receive files, so you attach photos and "
               "videos by hand.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {api, handoff};
}

}  // namespace tolvara
