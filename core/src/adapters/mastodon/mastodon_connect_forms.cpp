#include "adapters/mastodon/mastodon_connect_forms.h"

namespace tolvara {
namespace {

ConnectField instanceField() {
  return ConnectField{
      .key = "instance",
      .label = "Server address",
      .kind = FieldKind::url,
      .required = true,
      .help =
          "The server your account lives on, such as mastodon.social, fosstodon.org or "
          "pixelfed.social. You can also paste your full handle (@you@mastodon.social).",
      .placeholder = "mastodon.social"};
}

}  // namespace

std::vector<ConnectSpec> mastodonConnectSpecs() {
  ConnectSpec browser{
      .tier = PlatformTier::openApi,
      .fields = {instanceField(),
                 ConnectField{
                     .key = "client_id",
                     .label = "Client ID (advanced, optional)",
                     .kind = FieldKind::text,
                     .required = false,
                     .help =
                         "Only needed if your server blocks automatic app registration. Create an "
                         "app under Preferences > Development > New application on your server "
                         "with the scopes `write:statuses write:media profile` (other servers: "
                         "`read write`) and the redirect URI shown above, then paste its Client "
                         "key here."},
                 ConnectField{.key = "client_secret",
                              .label = "Client secret (advanced, optional)",
                              .kind = FieldKind::password,
                              .required = false,
                              .help =
                                  "The \"Client secret\" of the app you created yourself. Leave "
                                  "empty to let TOLVARA register itself.",
                              .secret = true}},
      .usesBrowser = true,
      .intro =
          "**No developer account needed.** Type the address of your server and press "
          "**Sign in with Mastodon**. TOLVARA registers itself on that server as an app called "
          "\"TOLVARA\", "
          "opens your browser, and you approve it there (sign in first if asked).\n\n"
          "On Mastodon TOLVARA asks only to publish posts and upload media "
          "(`write:statuses write:media profile`; `read:accounts` instead of `profile` "
          "before Mastodon 4.3). Pixelfed, GoToSocial, Pleroma/Akkoma, Friendica and Mitra "
          "get the broad `read write` permission, because Pixelfed only accepts that; "
          "TOLVARA uses it only to publish and to manage the posts it scheduled.\n\n"
          "Works with Mastodon, Pleroma, Akkoma, GoToSocial, Friendica, Pixelfed and Mitra.",
      .redirectNote =
          "TOLVARA registers this address on your server by itself. If you enter your own "
          "client ID, register this same address in the app you created under Preferences > "
          "Development on your server.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};

  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {instanceField(), ConnectField{.key = "handle",
                                               .label = "Your handle (optional)",
                                               .kind = FieldKind::text,
                                               .required = false,
                                               .help = "Only used as a label in TOLVARA.",
                                               .placeholder = "@you@mastodon.social"}},
      .usesBrowser = false,
      .intro =
          "TOLVARA will not sign in. When you publish, it opens your server's share page "
          "(https://your.server/share?text=...) in your browser with the text filled in, and "
          "you press **Publish** yourself.\n\n"
          "The web share page exists only on Mastodon itself; on GoToSocial, Pixelfed and "
          "the others TOLVARA copies the text so you can paste it.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {browser, handoff};
}

}  // namespace tolvara
