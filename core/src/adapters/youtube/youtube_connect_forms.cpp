#include "adapters/youtube/youtube_connect_forms.h"

namespace tolvara {

std::vector<ConnectSpec> youtubeConnectSpecs() {
  const std::string intro =
      "**Heads-up: YouTube may make these uploads PRIVATE.** YouTube's help pages say videos "
      "uploaded through an API project that Google has not audited are locked as private (no "
      "appeal; you would re-upload them in YouTube). Your own project is unaudited. Google's API "
      "reference changed its wording on 2026-10-08, so TOLVARA checks what YouTube reports after "
      "each upload and warns you. For guaranteed public videos, use the Hand-off tier.\n\n"
      "1. Open [console.cloud.google.com/projectcreate](https://console.cloud.google.com/"
      "projectcreate) and create a project (any name, e.g. \"TOLVARA for me\").\n"
      "2. Enable **YouTube Data API v3**: [APIs & Services > Library > YouTube Data API v3]"
      "(https://console.cloud.google.com/apis/library/youtube.googleapis.com) > **Enable**.\n"
      "3. Open **Google Auth Platform** (formerly \"OAuth consent screen\"): "
      "[console.cloud.google.com/auth/overview](https://console.cloud.google.com/auth/overview) "
      "> **Get started**. Enter an app name and your e-mail, choose **External**, finish.\n"
      "4. Under **Audience**, click **Publish app** so it is *In production*. (In *Testing* mode "
      "Google signs you out every 7 days; if you stay in Testing, add your own Google address as "
      "a test user.)\n"
      "5. Under **Data Access** > **Add or remove scopes**, add "
      "`https://www.googleapis.com/auth/youtube.upload`, "
      "`https://www.googleapis.com/auth/youtube.readonly` and "
      "`https://www.googleapis.com/auth/youtube.force-ssl`, then **Save**. (The last one lets "
      "TOLVARA delete a video YouTube is holding for a scheduled post when you edit or cancel "
      "that post.)\n"
      "6. Under **Clients** > **Create client**, pick Application type **Desktop app**. Desktop "
      "clients need no redirect URI: TOLVARA signs in through "
      "`http://127.0.0.1:52771/callback` automatically.\n"
      "7. Copy the **Client ID** and **Client secret** into the fields below and click Connect.\n"
      "8. Google will warn \"Google hasn't verified this app\". That is your own app: click "
      "**Advanced** > **Go to (your app name)**, then tick **every** YouTube box. Without the "
      "\"manage your videos\" box, scheduled posts stay on this device and are uploaded at their "
      "time.\n\n"
      "Google only accepts `http://127.0.0.1` sign-ins for this kind of client (not "
      "`tolvara://`); TOLVARA on this computer signs in that way.";
  ConnectSpec api{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "client_id",
                              .label = "Client ID",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = "From Google Auth Platform > Clients (type \"Desktop app\").",
                              .placeholder = "123456789012-abc123.apps.googleusercontent.com"},
                 ConnectField{.key = "client_secret",
                              .label = "Client secret",
                              .kind = FieldKind::password,
                              .required = false,
                              .help = "Shown when you create the Desktop app client (or under the "
                                      "client's details). Stored only in this device's secure "
                                      "storage.",
                              .secret = true}},
      .usesBrowser = true,
      .intro = intro,
      .redirectNote =
          "Create a \"Desktop app\" OAuth client; it accepts http://127.0.0.1:52771/callback "
          "without registration. Google rejects tolvara:// (custom schemes must contain a dot and "
          "belong to a mobile app's client).",
      .loopbackRedirect = true,
      .customSchemeRedirect = false};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "display_name",
                              .label = "Name for this account",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Only shown inside TOLVARA.",
                              .placeholder = "My channel"}},
      .usesBrowser = false,
      .intro =
          "Nothing to set up. When you publish, TOLVARA copies your title and description to "
          "the clipboard and opens the YouTube upload page. You drop in the video, paste the "
          "text, choose the visibility and click Publish."};
  return {api, handoff};
}

}  // namespace tolvara
