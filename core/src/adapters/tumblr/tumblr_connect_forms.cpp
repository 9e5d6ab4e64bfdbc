#include "adapters/tumblr/tumblr_connect_forms.h"

namespace tolvara {

std::vector<ConnectSpec> tumblrConnectSpecs(const TumblrHosts& hosts) {
  const std::string apps = "https://" + hosts.appRegistration;
  ConnectSpec own{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "consumerKey",
                              .label = "OAuth Consumer Key",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = "On " + hosts.appRegistration +
                                      ", open your app and copy the field **OAuth Consumer Key**.",
                              .placeholder = "abc123..."},
                 ConnectField{.key = "consumerSecret",
                              .label = "Secret Key",
                              .kind = FieldKind::password,
                              .required = true,
                              .help =
                                  "Same page, click \"Show secret key\" and copy it. It stays on "
                                  "this device.",
                              .secret = true},
                 ConnectField{
                     .key = "oauthToken",
                     .label = "OAuth Token",
                     .kind = FieldKind::password,
                     .help = "Only needed to stay connected on several devices. Get it from "
                             "Tumblr's API console (" +
                             hosts.apiConsole +
                             ") after **Authenticate** with the two keys above (see the "
                             "steps at the top). Leave both token fields empty to sign in "
                             "with the browser.",
                     .secret = true},
                 ConnectField{.key = "oauthTokenSecret",
                              .label = "OAuth Token Secret",
                              .kind = FieldKind::password,
                              .secret = true},
                 ConnectField{.key = "blog",
                              .label = "Blog name",
                              .kind = FieldKind::text,
                              .help = "Which of your blogs to post to (the part before ." +
                                      hosts.blogDomain + "). Leave empty for your main blog.",
                              .placeholder = "myblog"},
                 ConnectField{.key = "redirectUri",
                              .label = "Redirect URI (advanced)",
                              .kind = FieldKind::url,
                              .help = "Leave empty: on a computer TOLVARA uses "
                                      "http://localhost:52771/callback. Only if your app lists a "
                                      "different address (for example "
                                      "http://127.0.0.1:52771/callback), enter that one here. On a "
                                      "computer it must use port 52771 and the path /callback.",
                              .placeholder = "http://localhost:52771/callback"}},
      .usesBrowser = true,
      .intro =
          "**Post to your Tumblr blog automatically.** You need your own (free, instant) Tumblr "
          "app:\n\n"
          "1. Sign in to Tumblr in your browser, open " +
          apps +
          " and click **Register application**.\n"
          "2. Fill in an application name (for example \"TOLVARA for <your name>\"), a website "
          "(for example TOLVARA's project page), a short description and your e-mail address.\n"
          "3. As **Default callback URL** enter `http://localhost:52771/callback`.\n"
          "4. As **OAuth2 redirect URLs** enter `http://localhost:52771/callback "
          "tolvara://callback/` (two addresses separated by a space; keep the slash at the end "
          "of the second).\n"
          "5. Copy the **OAuth Consumer Key** and, after clicking **Show secret key**, the "
          "**Secret Key** into the fields below. Leave Redirect URI empty, click **Connect** and "
          "allow access in the browser.\n\n"
          "Use `localhost`, not `127.0.0.1`: Tumblr refuses to save 127.0.0.1 addresses (\"The "
          "url's domain is not valid\").\n\n"
          "**To stay connected on several devices**, also fill in the OAuth Token and Token "
          "Secret. The browser sign-in is renewed every 42 minutes and Tumblr ends the previous "
          "one each time, so it stays connected on only one device; these OAuth 1.0a keys are "
          "not renewed, and Tumblr publishes no limit on them.\n\n"
          "1. Open Tumblr's API console (" +
          hosts.apiConsole +
          "), enter the same Consumer Key and Secret Key, click **Authenticate**, then "
          "**Allow**.\n"
          "2. The console shows the keys (**Show keys**, and the code examples): copy **Token** "
          "and **Token Secret** into the fields and click **Connect**. No browser sign-in is "
          "needed.",
      .redirectNote =
          "Only for browser sign-in (not needed when you paste the OAuth Token and Token "
          "Secret): under \"OAuth2 redirect URLs\" register `http://localhost:52771/callback`.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "displayName",
                              .label = "Name to show in TOLVARA",
                              .kind = FieldKind::text,
                              .placeholder = "My Tumblr"}},
      .usesBrowser = false,
      .intro =
          "No setup needed. TOLVARA opens Tumblr's post composer with your text, title and "
          "tags filled in (sign in if asked) and you click **Post** yourself. Photos and "
          "videos you drag into the new Tumblr post, or, with a media host set up in Settings, "
          "TOLVARA fills in the photos too."};
  return {own, handoff};
}

}  // namespace tolvara
