#include "adapters/reddit/reddit_connect_forms.h"

namespace tolvara {

std::vector<ConnectSpec> redditConnectSpecs(const RedditHosts& hosts) {
  const ConnectField defaultSubreddit{
      .key = "default_subreddit",
      .label = "Default subreddit (optional)",
      .kind = FieldKind::text,
      .required = false,
      .help =
          "Used when a post does not name a subreddit. Without r/. You can choose another one "
          "per post.",
      .placeholder = "e.g. test  or  u_yourname for your profile"};
  ConnectSpec own{
      .tier = PlatformTier::byokApi,
      .fields = {ConnectField{.key = "client_id",
                              .label = "Client ID of your installed app",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = hosts.appPreferences +
                                      " > your app > the code under \"installed app\".",
                              .placeholder = "e.g. q-XvTmWd83kPzA"},
                 defaultSubreddit},
      .usesBrowser = true,
      .intro =
          "**Post automatically with your own Reddit app (free, non-commercial).**\n\n"
          "> Since **11 November 2025** Reddit no longer hands out API access automatically: new "
          "apps need approval under its *Responsible Builder Policy*, and many requests are "
          "declined. If you already have an app at " +
          hosts.appPreferences +
          " it keeps working. If you don't, use **Hand-off** instead.\n\n"
          "1. Sign in to Reddit and open **https://" +
          hosts.appPreferences +
          "** and press **create another app...**.\n"
          "2. Name: `TOLVARA` (anything works). Type: choose **installed app** (not *script*, not "
          "*web app*).\n"
          "3. Redirect uri: enter exactly `http://127.0.0.1:52771/callback` (a Reddit app has "
          "only one, and Reddit compares it exactly).\n"
          "4. Press **create app**. The **client ID** is the short code under \"installed app\" "
          "at the top of the app box. Paste it below. There is no secret.\n"
          "5. Press **Connect**: Reddit opens in your browser, you allow access, and you are "
          "done. TOLVARA asks for: identity, submit, read, mysubreddits, flair.",
      .redirectNote =
          "Register http://127.0.0.1:52771/callback as the redirect uri of your Reddit "
          "installed app. Reddit allows one per app and compares it exactly.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "username",
                              .label = "Your Reddit username (optional)",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Only used to label this account in TOLVARA.",
                              .placeholder = "u/yourname"},
                 defaultSubreddit},
      .usesBrowser = false,
      .intro =
          "**No app, no approval.** TOLVARA opens Reddit's \"Create post\" page with the "
          "title and text (or link) filled in, the text is also on your clipboard, and you "
          "press **Post** yourself.\n\n"
          "Images and videos cannot be filled in through a link: you attach them yourself on "
          "the page.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {own, handoff};
}

}  // namespace tolvara
