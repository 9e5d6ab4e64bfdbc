#include "adapters/blogs_a/ghost_connect_forms.h"

#include <string>

namespace tolvara {

std::vector<ConnectSpec> ghostConnectSpecs() {
  ConnectSpec key{
      .tier = PlatformTier::openApi,
      .fields = {ConnectField{.key = "apiUrl",
                              .label = "API URL",
                              .kind = FieldKind::url,
                              .required = true,
                              .help = "Shown on the integration page. It can differ from your "
                                      "public address (e.g. `*.ghost.io`).",
                              .placeholder = "https://yoursite.ghost.io"},
                 ConnectField{.key = "adminKey",
                              .label = "Admin API key",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "The long key with a colon in the middle, from the same "
                                      "integration page. Keep it private: it can edit everything "
                                      "on your site.",
                              .secret = true},
                 ConnectField{.key = "defaultStatus",
                              .label = "Publish as",
                              .kind = FieldKind::select,
                              .help = "`published` makes the post live immediately; `draft` "
                                      "leaves it in Ghost for you to finish.",
                              .defaultValue = "published",
                              .options = std::vector<std::string>{"published", "draft"}}},
      .usesBrowser = false,
      .intro =
          "**Ghost needs no developer account**, only a *custom integration* on your own "
          "site:\n"
          "\n"
          "1. Open your Ghost admin (`https://yoursite.example/ghost/`) and go to "
          "**Settings > Advanced > Integrations** (older versions: **Settings > "
          "Integrations**).\n"
          "2. Press **Add custom integration**, name it `TOLVARA` and press **Create**.\n"
          "3. Copy the **API URL** and the **Admin API key** (not the Content API key) into "
          "the fields below.\n"
          "\n"
          "Ghost(Pro): custom integrations are available on the Publisher plan and above, "
          "not on Starter. Self-hosted Ghost has no such restriction. Nothing is sent to "
          "your newsletter subscribers.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "site",
                              .label = "Site address",
                              .kind = FieldKind::url,
                              .required = true,
                              .help = "The address you use to open Ghost admin (without /ghost/).",
                              .placeholder = "https://yoursite.ghost.io"}},
      .usesBrowser = false,
      .intro =
          "For Ghost(Pro) Starter, which has no integrations: TOLVARA copies the post to the "
          "clipboard and opens the Ghost editor, where you paste it and press **Publish**.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {key, handoff};
}

}  // namespace tolvara
