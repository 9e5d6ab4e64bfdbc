// Pinterest: an image pin created on the account's board, the image sent with the pin.
#include "adapters/pinterest/pinterest_adapter.h"
#include "auth/oauth_tokens.h"
#include "contract_network.h"
#include "support/fake_pinterest_server.h"

namespace tolvara::contract {
namespace {

ContractSubject pinterestSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakePinterest>();
  c.forwardTo(fake->production());
  // A Standard app: production takes its Pins (a Trial app's are refused there).
  fake->with([](testing::FakePinterestState& state) { state.trialApp = false; });
  const std::string token = fake->grant("production");
  ConnectedAccount account{.id = "pinterest:987654321",
                           .platformId = "pinterest",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Ada Makes (Garden)"};
  account.config = Json{{"appId", "1500000"},
                        {"accessLevel", "standard"},
                        {"environment", "production"},
                        {"boardId", "111"}};
  const OAuthTokens tokens{.accessToken = token,
                           .refreshToken = std::string("pinr-unknown"),
                           .expiresAt = c.clock.now() + std::chrono::days(30)};
  PostVariant variant{.text = "Terracotta planters, glazed inside"};
  variant.media.push_back(c.file("photo", "image/jpeg", 200, "photo.jpg"));
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<PinterestAdapter>(PinterestAdapterSettings{
          .hosts = PinterestHosts{.api = c.proxyBase,
                                  .sandbox = fake->sandbox(),
                                  .web = c.proxyBase,
                                  .developerHost = "developers.pinterest.com"},
          .clock = c.clock.clock()}),
      .account = account,
      .secrets = tokens.toSecrets({{"app_secret", "pinterest-app-secret-0123456789"}}),
      .variant = variant,
      .storedPosts = [fake] {
        return fake->with([](const testing::FakePinterestState& state) {
          return static_cast<int>(state.pins.size());
        });
      }};
}

const ContractRegistrar pinterestNetworks({ContractNetwork{
    .platformId = "pinterest",
    .label = "Pinterest",
    .steps = {{.name = "publish", .path = "/v5/pins", .freshConnection = true}},
    .start = pinterestSubject}});

}  // namespace
}  // namespace tolvara::contract
