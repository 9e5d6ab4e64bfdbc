#include "adapters/blogs_a/writefreely_connect_forms.h"

#include <string>

#include "adapters/blogs_a/writefreely_descriptor.h"

namespace tolvara {
namespace {

ConnectField writeFreelyInstanceField() {
  return ConnectField{.key = "instance",
                      .label = "Server",
                      .kind = FieldKind::url,
                      .required = true,
                      .help = std::string("`") + kWriteFreelyHostedAddress +
                              "` or the address of your WriteFreely server.",
                      .placeholder = kWriteFreelyHostedAddress,
                      .defaultValue = kWriteFreelyHostedAddress};
}

}  // namespace

std::vector<ConnectSpec> writeFreelyConnectSpecs() {
  const std::string hosted = kWriteFreelyHostedName;
  const std::string images = kWriteFreelyImageServiceName;
  ConnectSpec account{
      .tier = PlatformTier::openApi,
      .fields = {writeFreelyInstanceField(),
                 ConnectField{.key = "username",
                              .label = "Username",
                              .kind = FieldKind::text,
                              .help = "Leave empty for anonymous posts."},
                 ConnectField{
                     .key = "password",
                     .label = "Password",
                     .kind = FieldKind::password,
                     .help = "Used once to get an access token; TOLVARA does not store it.",
                     .secret = true},
                 ConnectField{.key = "blog",
                              .label = "Blog alias (optional)",
                              .kind = FieldKind::text,
                              .help = std::string("The blog to post to, as in `") +
                                      kWriteFreelyHostedHost + "/myblog`. Empty = your first blog.",
                              .placeholder = "myblog"},
                 ConnectField{.key = "snapAs",
                              .label = "Upload images to " + images,
                              .kind = FieldKind::boolean,
                              .help = hosted + " accounts with " + images + " access only.",
                              .defaultValue = "false"}},
      .usesBrowser = false,
      .intro = "**No developer account needed.** Enter the username and password you use on " +
               hosted +
               " or your WriteFreely server. TOLVARA swaps them for an access token once and does "
               "not keep the password.\n\nLeave the username empty to publish **anonymously** (" +
               hosted + " only; anonymous posts cannot be edited from TOLVARA later).\n\nImages: " +
               hosted + " Pro users can turn on **" + images +
               "**; everyone else needs a public media host in TOLVARA settings, because "
               "WriteFreely has no image upload.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{.tier = PlatformTier::handoff,
                      .fields = {writeFreelyInstanceField()},
                      .usesBrowser = false,
                      .intro =
                          "TOLVARA copies the post (title as a `# heading`) to the clipboard "
                          "and opens the editor on your server; paste it and press "
                          "**Publish**.",
                      .loopbackRedirect = true,
                      .customSchemeRedirect = true};
  return {account, handoff};
}

}  // namespace tolvara
