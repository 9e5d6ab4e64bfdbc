#include "adapters/blogs_a/emdash_connect_forms.h"

#include <string>

#include "adapters/blogs_a/emdash_descriptor.h"

namespace tolvara {
namespace {

ConnectField emDashSiteField() {
  return ConnectField{.key = "site",
                      .label = "Site address",
                      .kind = FieldKind::url,
                      .required = true,
                      .help = "The address of your EmDash site, without /_emdash/admin.",
                      .placeholder = "https://blog.example.com"};
}

}  // namespace

std::vector<ConnectSpec> emDashConnectSpecs() {
  const std::string prefix = std::string("`") + kEmDashTokenPrefix + "`";
  ConnectSpec token{
      .tier = PlatformTier::openApi,
      .fields = {emDashSiteField(),
                 ConnectField{.key = "token",
                              .label = "API token",
                              .kind = FieldKind::password,
                              .required = true,
                              .help = "Starts with " + prefix +
                                      ". Keep it private: it can change the content of your site.",
                              .secret = true},
                 ConnectField{.key = "defaultStatus",
                              .label = "Publish as",
                              .kind = FieldKind::select,
                              .help = "`published` makes the post live at once; `draft` leaves it "
                                      "in EmDash for you to finish.",
                              .defaultValue = "published",
                              .options = std::vector<std::string>{"published", "draft"}}},
      .usesBrowser = false,
      .intro =
          "**EmDash needs no developer account**, only an API token from your own site:\n"
          "\n"
          "1. Open your EmDash admin (`https://<your site>/_emdash/admin`) and go to "
          "**Settings > API Tokens**.\n"
          "2. Press **Create token**, name it `TOLVARA` and tick **Content Read**, **Content "
          "Write** and **Media Write**.\n"
          "3. Choose **No expiry** (or an end date you will remember), create it and copy "
          "the token: it starts with " +
          prefix +
          " and is shown only once.\n"
          "\n"
          "Only an Administrator can make tokens. Nothing is posted while you connect.",
      .loopbackRedirect = true,
      .customSchemeRedirect = true};
  ConnectSpec handoff{.tier = PlatformTier::handoff,
                      .fields = {emDashSiteField()},
                      .usesBrowser = false,
                      .intro =
                          "For any EmDash role, with no token: TOLVARA copies the post and "
                          "opens a new post in your EmDash admin, where you paste it and "
                          "press **Publish**.",
                      .loopbackRedirect = true,
                      .customSchemeRedirect = true};
  return {token, handoff};
}

}  // namespace tolvara
