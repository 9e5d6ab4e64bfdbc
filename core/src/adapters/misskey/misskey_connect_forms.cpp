#include "adapters/misskey/misskey_connect_forms.h"

#include <string>

namespace tolvara {
namespace {

ConnectField misskeyInstanceField() {
  return ConnectField{.key = "instance",
                      .label = "Instance",
                      .kind = FieldKind::url,
                      .required = true,
                      .help =
                          "The server your account lives on, such as misskey.io, "
                          "misskey.design or your own Sharkey server. You can paste your "
                          "handle (@you@misskey.io) instead.",
                      .placeholder = "misskey.io"};
}

}  // namespace

std::vector<ConnectSpec> misskeyConnectSpecs() {
  ConnectSpec openApi{
      .tier = PlatformTier::openApi,
      .fields = {misskeyInstanceField(),
                 ConnectField{.key = "token",
                              .label = "Access token (optional)",
                              .kind = FieldKind::password,
                              .required = false,
                              .help = "Leave empty to sign in through the browser. Otherwise: "
                                      "Settings > API > Generate access token, with the "
                                      "permissions write:notes, write:drive and read:account.",
                              .secret = true}},
      .usesBrowser = true,
      .intro =
          "**Misskey needs no developer account.** Choose one way to sign in:\n"
          "\n"
          "1. **Browser sign-in (MiAuth, easiest):** enter your instance and leave the token "
          "empty. TOLVARA opens your server in the browser; check that it asks for *Compose or "
          "delete notes*, *Edit or delete your Drive files* and *View your account "
          "information*, then click **Allow**.\n"
          "2. **Paste a token:** on your server open **Settings > API > Generate access "
          "token**, name it `TOLVARA`, tick **write:notes**, **write:drive** and "
          "**read:account**, create it and paste the token below.\n"
          "\n"
          "Works with Misskey, Sharkey, CherryPick and older Firefish / Iceshrimp-JS servers. "
          "Iceshrimp.NET servers: use the Mastodon option instead.",
      .redirectNote = std::string("Nothing to register: Misskey has no developer portal. The "
                                  "browser sign-in returns to ") +
                      kMisskeyLoopbackRedirect + " by itself.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {misskeyInstanceField()},
      .usesBrowser = false,
      .intro =
          "TOLVARA opens your server's share page with the text filled in; you check it and "
          "press **Note**. You must be signed in to your server in the browser. Media "
          "cannot be attached automatically.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {openApi, handoff};
}

}  // namespace tolvara
