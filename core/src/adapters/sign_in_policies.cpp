#include "adapters/sign_in_policies.h"

#include <optional>
#include <string>

#include "util/ascii.h"
#include "util/url.h"

namespace tolvara::sign_in_policies {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using L = SignInLimit;
using R = SignInRenewal;

struct Row {
  L limit;
  R renewal;
  std::optional<seconds> lifetime{};
  std::optional<seconds> access{};
  bool early = true;
  bool unverified = false;
  bool disuse = false;
  std::optional<std::string> note{};
  std::optional<Timestamp> fixedEnd{};
};

// `docs`: where the network states the lifetime; empty where no stable public address is known.
SignInPolicy policy(const ConnectedAccount& account, const Row& row, std::string_view docs = {}) {
  if (account.tier == PlatformTier::handoff) return SignInPolicy::empty();
  return SignInPolicy{.limit = row.limit,
                      .renewal = row.renewal,
                      .docsUrl = docs.empty() ? std::nullopt : std::optional<std::string>(docs),
                      .idleLifetime = row.lifetime,
                      .tokenLifetime = row.access,
                      .hardDeadline = row.fixedEnd,
                      .earlyRevocationPossible = row.early,
                      .unverified = row.unverified,
                      .renewsWhenUsed = row.disuse,
                      .note = row.note,
                      .known = true};
}

std::string configText(const ConnectedAccount& account, const char* key) {
  const Json* value = json::member(account.config, key);
  if (value == nullptr || value->is_null()) return "";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

seconds d(int n) {
  return days(n);
}

}  // namespace

SignInPolicy mastodon(const ConnectedAccount& account) {
  const std::string software = asciiLower(configText(account, "software"));
  if (software == "mastodon") {
    return policy(
        account, {L::none, R::notNeeded},
        "https://github.com/mastodon/mastodon/blob/main/config/initializers/doorkeeper.rb");
  }
  if (software == "gotosocial") return policy(account, {L::none, R::notNeeded});
  const Row serverSets{.limit = L::date,
                       .renewal = R::onUse,
                       .unverified = true,
                       .note = "Your server sets how long."};
  if (software == "pleroma") {
    return policy(account, serverSets,
                  "https://docs.pleroma.social/backend/configuration/cheatsheet/");
  }
  if (software == "akkoma") {
    return policy(account, serverSets, "https://docs.akkoma.dev/stable/configuration/cheatsheet/");
  }
  if (software == "mitra")
    return policy(account, {.limit = L::date, .renewal = R::never, .unverified = true},
                  "https://codeberg.org/silverpill/mitra/src/branch/main/CHANGELOG.md");
  return policy(account, {.limit = L::undocumented,
                          .renewal = R::notNeeded,
                          .unverified = true,
                          .note = "Your server decides."});
}

SignInPolicy pixelfed(const ConnectedAccount& account) {
  if (configText(account, "authMethod") == "token") {
    return policy(account,
                  {.limit = L::date,
                   .renewal = R::never,
                   .note = "Make a new token on your server before then and reconnect with it."},
                  "https://github.com/laravel/passport");
  }
  return policy(account,
                {.limit = L::date,
                 .renewal = R::onUse,
                 .lifetime = d(400),
                 .access = d(365),
                 .unverified = true,
                 .note = "Your server can change these limits."},
                "https://github.com/pixelfed/pixelfed/blob/dev/config/instance.php");
}

SignInPolicy writeFreely(const ConnectedAccount& account, const std::string& hostedDomain) {
  const Json* anonymous = json::member(account.config, "anonymous");
  if (anonymous != nullptr && anonymous->is_boolean() && anonymous->get<bool>()) {
    return SignInPolicy::empty();
  }
  const auto url = Url::parse(configText(account, "instance"));
  if (url && asciiLower(url->host) == asciiLower(hostedDomain)) {
    return policy(account, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                  "https://developers.write.as/docs/api/");
  }
  return policy(account, {L::none, R::notNeeded},
                "https://github.com/writefreely/writefreely/blob/develop/database.go");
}

SignInPolicy micropub(const ConnectedAccount& account) {
  if (configText(account, "authMethod") == "indieauth") {
    return policy(account,
                  {.limit = L::undocumented, .renewal = R::onUse, .note = "Your site decides."},
                  "https://indieauth.spec.indieweb.org/");
  }
  return policy(account, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true});
}

SignInPolicy matrix(const ConnectedAccount& account) {
  if (configText(account, "authMethod") == "token") {
    return policy(
        account,
        {.limit = L::undocumented,
         .renewal = R::never,
         .unverified = true,
         .note = "Your homeserver decides. A token copied from Element may end quickly."},
        "https://element-hq.github.io/matrix-authentication-service/reference/configuration.html");
  }
  return policy(account,
                {.limit = L::undocumented, .renewal = R::onUse, .note = "Your homeserver decides."},
                "https://spec.matrix.org/latest/client-server-api/");
}

SignInPolicy tumblr(const ConnectedAccount& account) {
  if (configText(account, "authMode") == "oauth1") {
    return policy(account, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                  "https://www.tumblr.com/docs/en/api/v2");
  }
  return policy(account, {.limit = L::date,
                          .renewal = R::onUse,
                          .lifetime = d(42),
                          .access = minutes(42),
                          .unverified = true});
}

SignInPolicy x(const ConnectedAccount& account) {
  if (configText(account, "authMode") == "oauth1") {
    static const Timestamp end = *parseTimestamp("2027-01-31T00:00:00Z");
    return policy(account,
                  {.limit = L::date,
                   .renewal = R::never,
                   .note = "X stops accepting these keys on that date. Reconnect by browser "
                           "sign-in before then.",
                   .fixedEnd = end});
  }
  return policy(account, {.limit = L::date,
                          .renewal = R::onUse,
                          .lifetime = d(183),
                          .access = hours(2),
                          .unverified = true});
}

SignInPolicy pinterestFor(const ConnectedAccount& account) {
  if (configText(account, "authMethod") == "token") {
    return policy(account, {.limit = L::date,
                            .renewal = R::never,
                            .note = "Generate a new sandbox token on your app's page and reconnect "
                                    "before it ends."});
  }
  return policy(account,
                {.limit = L::date, .renewal = R::onUse, .lifetime = d(60), .access = d(30)});
}

SignInPolicy deviantArt(const ConnectedAccount& a) {
  return policy(a,
                {.limit = L::date,
                 .renewal = R::onUse,
                 .lifetime = d(90),
                 .access = hours(1),
                 .unverified = true},
                "https://www.deviantart.com/developers/authentication");
}
SignInPolicy dribbble(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                "https://developer.dribbble.com/v2/oauth/");
}
SignInPolicy flickr(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                "https://www.flickr.com/services/api/auth.oauth.html");
}
SignInPolicy inkbunny(const ConnectedAccount& a) {
  return policy(
      a,
      {.limit = L::idleUnknown,
       .renewal = R::never,
       .note = "Inkbunny ends the session after several days without use. No date can be known."},
      "https://wiki.inkbunny.net/wiki/API");
}
SignInPolicy emDash(const ConnectedAccount& a) {
  return policy(a, {.limit = L::none,
                    .renewal = R::notNeeded,
                    .note = "Unless you gave the token an end date when you made it."});
}
SignInPolicy ghost(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                "https://ghost.org/docs/admin-api/");
}
SignInPolicy wordPress(const ConnectedAccount& a) {
  return policy(a, {L::none, R::notNeeded},
                "https://developer.wordpress.org/rest-api/reference/application-passwords/");
}
SignInPolicy devTo(const ConnectedAccount& a) {
  return policy(a, {L::none, R::notNeeded},
                "https://github.com/forem/forem/blob/main/app/models/api_secret.rb");
}
SignInPolicy hashnode(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true});
}
SignInPolicy bluesky(const ConnectedAccount& a) {
  return policy(a, {L::date, R::credential});
}
SignInPolicy discord(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                "https://discord.com/developers/docs/resources/webhook");
}
SignInPolicy telegram(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::notNeeded, .unverified = true},
                "https://core.telegram.org/bots/features");
}
SignInPolicy facebookFor(const ConnectedAccount& a) {
  return policy(
      a,
      {.limit = L::none,
       .renewal = R::notNeeded,
       .note = "Meta can still end it: a password change, a removed app, or a Meta app "
               "left unused for 90 days."},
      "https://developers.facebook.com/docs/facebook-login/guides/access-tokens/get-long-lived/");
}
SignInPolicy instagramFor(const ConnectedAccount& a) {
  return policy(
      a, {.limit = L::date, .renewal = R::onUse, .lifetime = d(60), .disuse = true},
      "https://developers.facebook.com/docs/instagram-platform/reference/refresh_access_token/");
}
SignInPolicy lemmy(const ConnectedAccount& a) {
  return policy(a, {.limit = L::none,
                    .renewal = R::notNeeded,
                    .note = "Logging out or a new password ends it."});
}
SignInPolicy linkedInFor(const ConnectedAccount& a) {
  return policy(
      a,
      {.limit = L::date,
       .renewal = R::never,
       .note = "Reconnect before it ends to skip the consent screen."},
      "https://learn.microsoft.com/en-us/linkedin/shared/authentication/authorization-code-flow");
}
SignInPolicy misskey(const ConnectedAccount& a) {
  return policy(a, {L::none, R::notNeeded},
                "https://github.com/misskey-dev/misskey/blob/develop/packages/backend/src/models/"
                "AccessToken.ts");
}
SignInPolicy nostr(const ConnectedAccount& a) {
  return policy(
      a,
      {.limit = L::none, .renewal = R::notNeeded, .early = false, .note = "A key does not expire."},
      "https://github.com/nostr-protocol/nips/blob/master/01.md");
}
SignInPolicy redditFor(const ConnectedAccount& a) {
  return policy(a, {.limit = L::undocumented, .renewal = R::onUse, .unverified = true},
                "https://github.com/reddit-archive/reddit/wiki/OAuth2");
}
SignInPolicy threadsFor(const ConnectedAccount& a) {
  return policy(a, {.limit = L::date, .renewal = R::onUse, .lifetime = d(60), .disuse = true},
                "https://developers.facebook.com/docs/threads/get-started/long-lived-tokens");
}
SignInPolicy tikTokFor(const ConnectedAccount& a) {
  return policy(a,
                {.limit = L::date,
                 .renewal = R::onUse,
                 .unverified = true,
                 .note = "TikTok sets the date. Its documents give two different lengths."},
                "https://developers.tiktok.com/doc/oauth-user-access-token-management");
}
SignInPolicy youTubeFor(const ConnectedAccount& a) {
  return policy(
      a,
      {.limit = L::date,
       .renewal = R::onUse,
       .lifetime = d(183),
       .access = hours(1),
       .note = "If your Google app is still in Testing, Google ends the sign-in every 7 days."},
      "https://developers.google.com/identity/protocols/oauth2");
}

}  // namespace tolvara::sign_in_policies
