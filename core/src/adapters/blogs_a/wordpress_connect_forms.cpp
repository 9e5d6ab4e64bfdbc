#include "adapters/blogs_a/wordpress_connect_forms.h"

#include <string>

#include "adapters/blogs_a/wordpress_api.h"

namespace tolvara {

std::vector<ConnectSpec> wordPressConnectSpecs() {
  ConnectSpec password{
      .tier = PlatformTier::openApi,
      .fields =
          {ConnectField{.key = "site",
                        .label = "Site address",
                        .kind = FieldKind::url,
                        .required = true,
                        .help = "The address of your WordPress site (include the folder if "
                                "WordPress lives in one, e.g. `https://example.com/blog`).",
                        .placeholder = "https://example.com"},
           ConnectField{.key = "username",
                        .label = "WordPress username",
                        .kind = FieldKind::text,
                        .required = false,
                        .help = "The name you log in with (not the display name). Needed when "
                                "you paste a password."},
           ConnectField{.key = "password",
                        .label = "Application password",
                        .kind = FieldKind::password,
                        .required = false,
                        .help = "From Users > Profile > Application Passwords. Not your normal "
                                "login password. Leave empty to approve TOLVARA in the browser.",
                        .secret = true},
           ConnectField{.key = "defaultStatus",
                        .label = "Publish as",
                        .kind = FieldKind::select,
                        .required = false,
                        .help = "`publish` posts immediately, `draft` keeps it private for you "
                                "to finish, `pending` submits it for review.",
                        .defaultValue = "publish",
                        .options = std::vector<std::string>{"publish", "draft", "pending"}}},
      .usesBrowser = true,
      .intro =
          "**WordPress needs no developer account.** TOLVARA signs in with an *application "
          "password*, a separate password that only works for apps and that you can revoke at "
          "any time.\n\n"
          "1. In your WordPress dashboard open **Users > Profile** (or **Users > Your "
          "Profile**).\n"
          "2. Scroll to **Application Passwords**, type `TOLVARA` as the name and press **Add "
          "New Application Password**.\n"
          "3. Copy the password WordPress shows (spaces do not matter) and paste it below with "
          "your WordPress username.\n\n"
          "Or leave the password empty: TOLVARA then opens WordPress's **Authorize "
          "application** page in your browser and you press **Yes, I approve of this "
          "connection**.\n\n"
          "Your site must use **https://**. If the Application Passwords section is missing, a "
          "security plugin or your host has turned it off.",
      .redirectNote =
          "Nothing to register. The browser approval returns to tolvara://callback; on desktops "
          "where that cannot be caught, TOLVARA asks you to copy the password from the WordPress "
          "page instead.",
      .loopbackRedirect = false,
      .customSchemeRedirect = true};

  ConnectSpec handoff{
      .tier = PlatformTier::handoff,
      .fields = {ConnectField{.key = "site",
                              .label = "Site address (optional)",
                              .kind = FieldKind::url,
                              .required = false,
                              .help = std::string("Your self-hosted site. Leave empty for ") +
                                      kWordPressHostedName + ".",
                              .placeholder = "https://example.com"}},
      .usesBrowser = false,
      .intro = std::string("TOLVARA opens the WordPress editor with the title and text filled "
                           "in; you add images and press **Publish**. Leave the address empty "
                           "for ") +
               kWordPressHostedName + " (uses its Press This page).",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  return {password, handoff};
}

}  // namespace tolvara
