#include "adapters/linkedin/linkedin_connect_forms.h"

#include <string>

namespace tolvara {

std::vector<ConnectSpec> linkedInConnectSpecs(const LinkedInHosts& hosts) {
  ConnectSpec own{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "clientId",
                              .label = "Client ID",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = "Developer Portal > your app > **Auth** tab > \"Client ID\".",
                              .placeholder = "77abcdefghij12"},
                 ConnectField{.key = "clientSecret",
                              .label = "Primary Client Secret",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Same **Auth** tab, \"Primary Client Secret\" (click the "
                                      "eye icon to reveal it). It stays on this device.",
                              .secret = true},
                 ConnectField{.key = "apiVersion",
                              .label = "LinkedIn API version",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Month of the LinkedIn API to use (YYYYMM). Each version "
                                      "works for at least a year; only change this if TOLVARA "
                                      "tells you the version is no longer supported.",
                              .placeholder = kLinkedInDefaultApiVersion,
                              .defaultValue = kLinkedInDefaultApiVersion}},
      .usesBrowser = true,
      .intro =
          "**Post to your own LinkedIn profile automatically.** You need your own (free) "
          "LinkedIn developer app:\n"
          "\n"
          "1. Go to <" +
          hosts.web +
          "/developers/apps> and click **Create app**.\n"
          "2. Enter an app name (e.g. \"TOLVARA for <your name>\"), pick a **LinkedIn Page** you "
          "administer (create a free one at <" +
          hosts.web +
          "/company/setup/new/> if you have none), upload a logo, accept the terms and create "
          "the app.\n"
          "3. On the app's **Settings** tab click **Verify** next to the Page and approve it "
          "(instant when you are the Page's admin).\n"
          "4. On the **Products** tab click **Request access** for **Share on LinkedIn** and for "
          "**Sign In with LinkedIn using OpenID Connect**. Both are approved instantly.\n"
          "5. On the **Auth** tab, under \"Authorized redirect URLs for your app\", add exactly "
          "`http://127.0.0.1:52771/callback` and save. Check that the scopes `openid`, "
          "`profile` and `w_member_social` are listed.\n"
          "6. Copy the **Client ID** and **Primary Client Secret** from the Auth tab into the "
          "fields below, then click Connect and sign in to LinkedIn in your browser.\n"
          "\n"
          "LinkedIn sign-ins expire after **60 days**; TOLVARA will ask you to reconnect then. "
          "Company Pages cannot be posted to with this setup.",
      .redirectNote =
          "Register exactly http://127.0.0.1:52771/callback under Auth > \"Authorized redirect "
          "URLs for your app\". LinkedIn does not accept app links such as tolvara://callback, "
          "so connect LinkedIn from TOLVARA on a computer.",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  ConnectSpec handoff{.tier = PlatformTier::handoff,
                      .fields = {ConnectField{.key = "displayName",
                                              .label = "Name to show in TOLVARA",
                                              .kind = FieldKind::text,
                                              .required = false,
                                              .placeholder = "My LinkedIn"}},
                      .usesBrowser = false,
                      .intro =
                          "No setup needed. TOLVARA copies your text, opens LinkedIn's website "
                          "and you press **Post** yourself. Photos and videos you attach there "
                          "yourself.",
                      .loopbackRedirect = true,
                      .customSchemeRedirect = true};
  return {own, handoff};
}

}  // namespace tolvara
