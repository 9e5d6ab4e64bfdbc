#include "adapters/lemmy/lemmy_connect_forms.h"

#include <string>

namespace tolvara {
namespace {

ConnectField lemmyInstanceField() {
  return ConnectField{.key = "instance",
                      .label = "Instance",
                      .kind = FieldKind::url,
                      .required = true,
                      .help =
                          "The server your account lives on, e.g. lemmy.world or lemmy.ml. "
                          "You can also paste your handle (@you@lemmy.world).",
                      .placeholder = "lemmy.world"};
}

ConnectField lemmyCommunityField() {
  return ConnectField{
      .key = "community",
      .label = "Default community",
      .kind = FieldKind::text,
      .required = false,
      .help =
          "Where posts go unless you pick another community for a post. Write it as "
          "`!name@instance` (or paste the community's web address). Communities on your own "
          "instance can be just `name`.",
      .placeholder = "!technology@lemmy.world"};
}

}  // namespace

std::vector<ConnectSpec> lemmyConnectSpecs() {
  ConnectSpec password{
      .tier = PlatformTier::openApi,
      .fields = {lemmyInstanceField(),
                 ConnectField{.key = "username",
                              .label = "Username or email",
                              .kind = FieldKind::text,
                              .required = true,
                              .help = "Your Lemmy username (without @instance) or the email "
                                      "address you log in with.",
                              .placeholder = "alice"},
                 ConnectField{.key = "password",
                              .label = "Password",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Only sent to your instance to log in; TOLVARA keeps the "
                                      "login token, not the password.",
                              .secret = true},
                 ConnectField{.key = "totp",
                              .label = "Two-factor code (if enabled)",
                              .kind = FieldKind::text,
                              .required = false,
                              .help = "Only needed when your account has two-factor "
                                      "authentication turned on.",
                              .placeholder = "123456",
                              .secret = true},
                 lemmyCommunityField()},
      .usesBrowser = false,
      .intro =
          "**Lemmy needs no developer account and no app registration.** TOLVARA signs in with "
          "your normal Lemmy username (or email) and password, exactly like the website does.\n"
          "\n"
          "1. Enter your instance, e.g. `lemmy.world`.\n"
          "2. Enter your username or email and your password. The password is used once to get "
          "a login token and is **not stored**.\n"
          "3. If you turned on two-factor authentication, also enter the current 6-digit code.\n"
          "4. Optionally enter a default community such as `!technology@lemmy.world`.\n"
          "\n"
          "Tip: Lemmy instances let you tick **Bot account** in Settings if you only cross-post; "
          "many communities welcome that.",
      .redirectNote = "Nothing to register: Lemmy has no OAuth for apps and no redirect URI."};
  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {lemmyInstanceField(), lemmyCommunityField()},
      .usesBrowser = false,
      .intro =
          "TOLVARA opens your instance's **Create post** page with the title, link, text and "
          "community filled in; you check it and press **Create**. You must be logged in to "
          "your instance in the browser. Images cannot be attached automatically."};
  return {password, handoff};
}

}  // namespace tolvara
