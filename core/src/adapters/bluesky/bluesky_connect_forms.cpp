#include "adapters/bluesky/bluesky_connect_forms.h"

#include <string>

#include "adapters/bluesky/bluesky_api.h"

namespace tolvara {

std::vector<ConnectSpec> blueskyConnectSpecs() {
  const std::string web = kBlueskyWebApp;
  ConnectSpec appPassword{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "identifier",
                              .label = "Handle",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = "Your Bluesky handle without the @ (or the email address "
                                      "you sign in with).",
                              .placeholder = kBlueskyExampleHandle},
                 ConnectField{.key = "app_password",
                              .label = "App password",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Created at bsky.app > Settings > Privacy and security > "
                                      "App passwords.",
                              .placeholder = "xxxx-xxxx-xxxx-xxxx",
                              .secret = true},
                 ConnectField{.key = "service",
                              .label = "Hosting provider",
                              .kind = FieldKind::url,
                              .required = false,
                              .help = std::string("Leave as ") + kBlueskyDefaultService +
                                      " unless your account lives on your own AT Protocol "
                                      "server (PDS).",
                              .defaultValue = kBlueskyDefaultService}},
      .intro =
          "**Connect Bluesky with an app password** (free, takes a minute):\n"
          "\n"
          "1. Open " +
          web +
          "/settings/app-passwords (Settings > Privacy and security > "
          "App passwords).\n"
          "2. Click **Add App Password**, name it `TOLVARA`, leave **\"Allow access to your "
          "direct messages\"** off, and create it.\n"
          "3. Copy the password (it looks like `abcd-efgh-ijkl-mnop`) and paste it below "
          "together with your handle.\n"
          "\n"
          "Never use your main Bluesky password here. You can revoke the app password at "
          "any time on the same page."};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "handle",
                              .label = "Handle (optional)",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Only used as a label in TOLVARA.",
                              .placeholder = kBlueskyExampleHandle}},
      .intro =
          "No sign-in needed: TOLVARA opens the Bluesky composer with your text filled in "
          "and you press **Post** yourself."};
  return {appPassword, handoff};
}

}  // namespace tolvara
