#include "adapters/pinterest/pinterest_connect_forms.h"

namespace tolvara {

std::vector<ConnectSpec> pinterestConnectSpecs(const PinterestHosts& hosts) {
  ConnectSpec own{
      .tier = PlatformTier::byokApi,
      .fields =
          {ConnectField{.key = "appId",
                        .label = "App ID",
                        .kind = FieldKind::text,
                        .required = true,
                        .help = hosts.developerHost + " > **My apps** > your app > \"App ID\".",
                        .placeholder = "1234567"},
           ConnectField{.key = "appSecret",
                        .label = "App secret key (optional with a sandbox token)",
                        .kind = FieldKind::password,
                        .help = "Same page, \"App secret key\" (click **Show key**). Pinterest "
                                "only shows it after it approved Trial access. It stays on this "
                                "device. Not needed when you paste a sandbox token below.",
                        .secret = true},
           ConnectField{.key = "board",
                        .label = "Board",
                        .kind = FieldKind::text,
                        .help = "Name (or id) of the board your Pins go to. Leave empty if you "
                                "have only one board. With Trial access TOLVARA makes this board "
                                "in the sandbox if it is not there yet (\"TOLVARA\" if you leave "
                                "it empty).",
                        .placeholder = "My recipes"},
           ConnectField{.key = "accessLevel",
                        .label = "Access level of your app",
                        .kind = FieldKind::select,
                        .help = "As shown on your app card. **trial**: TOLVARA posts to "
                                "Pinterest's API Sandbox, the only place Pinterest lets Trial "
                                "apps create Pins. Those are test Pins that only you can see. "
                                "**standard**: public Pins.",
                        .defaultValue = "trial",
                        .options = std::vector<std::string>{"trial", "standard"}},
           ConnectField{.key = "sandboxToken",
                        .label = "Sandbox access token (optional)",
                        .kind = FieldKind::password,
                        .help = "Trial access, instead of the browser sign-in: on your app's "
                                "page open **Configure**, find **Generate access token**, choose "
                                "**Sandbox**, click **Generate token** and paste it here the same "
                                "day. It lasts 30 days and cannot be renewed; TOLVARA warns you "
                                "before it ends.",
                        .secret = true},
           ConnectField{.key = "redirectHost",
                        .label = "Redirect URI you registered",
                        .kind = FieldKind::select,
                        .help = "**localhost** = http://localhost:52771/callback, the one to "
                                "register. Pinterest accepts http only for localhost, so pick "
                                "**127.0.0.1** only if your app already lists exactly "
                                "http://127.0.0.1:52771/callback. An https address never "
                                "matches.",
                        .defaultValue = "localhost",
                        .options = std::vector<std::string>{"localhost", "127.0.0.1"}}},
      .usesBrowser = true,
      .intro =
          "**Create Pins on your boards automatically.** You need a Pinterest business account "
          "and your own (free) Pinterest developer app:\n\n"
          "1. If your Pinterest account is personal, convert it for free: Pinterest **Settings > "
          "Account management > Convert to a business account**.\n"
          "2. Go to <https://" +
          hosts.appsPage() +
          "> and click **Connect app**. Fill in the app name (e.g. \"TOLVARA for <your name>\"), "
          "a short description, a website and a privacy-policy link.\n"
          "3. In **Redirect URIs** add exactly `http://localhost:52771/callback`. Use `http` "
          "(Pinterest accepts http only for localhost), not `https` and not `127.0.0.1`: "
          "Pinterest compares the address character for character. Do it now: Pinterest locks "
          "redirect URIs while it reviews the app.\n"
          "4. Submit and wait until Pinterest approves **Trial access** (reviewed on business "
          "days; it can take a week or more). The app secret appears only after approval.\n"
          "5. Copy the **App ID** and **App secret key** into the fields below, type the board "
          "to post to, keep Access level **trial**, click Connect and allow every permission in "
          "the browser (boards, Pins, account).\n\n"
          "**Trial access means test Pins only.** Pinterest lets Trial apps create Pins only in "
          "its API Sandbox: those Pins are visible to you alone, on your own profile, and video "
          "Pins are not possible there. Instead of step 5's browser sign-in you can paste a "
          "sandbox token (app page > **Configure** > **Generate access token** > **Sandbox**); "
          "it lasts 30 days. For public Pins, click **Upgrade** on your app card and send "
          "Pinterest a screen recording of TOLVARA connecting and creating a Pin (Standard "
          "access review), then reconnect with Access level **standard**.",
      .redirectNote =
          "Register exactly http://localhost:52771/callback under \"Redirect URIs\" (Pinterest "
          "accepts http only for localhost, and an https address never matches: TOLVARA listens "
          "on http). Pinterest does not document app links such as tolvara://callback, so "
          "connect Pinterest from TOLVARA on a computer.",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "displayName",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .placeholder = "My Pinterest"}},
      .usesBrowser = false,
      .intro =
          "No setup needed. TOLVARA copies your description, opens Pinterest (app or "
          "website) with your image and link, and you pick the board and press **Save** "
          "yourself.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {own, handoff};
}

}  // namespace tolvara
