// DEV (Forem): an article created in one request, after the API key was checked at sign-in.
#include "adapters/blogs_b/devto_adapter.h"
#include "contract_network.h"
#include "support/fake_dev_server.h"

namespace tolvara::contract {
namespace {

ContractSubject devSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeDevServer>();
  c.forwardTo(fake->base());
  auto adapter = std::make_shared<DevtoAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"instance", c.proxyBase}, {"apiKey", "dev-key-1"}}, *context);
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = PostVariant{.text = "What we learned this week", .title = "Week notes"},
      .storedPosts = [fake] { return static_cast<int>(fake->articles().size()); }};
}

const ContractRegistrar blogsBNetworks({ContractNetwork{
    .platformId = "devto",
    .label = "DEV",
    .steps = {{.name = "publish", .path = "/api/articles", .idKeys = {"id"}}},
    .start = devSubject}});

}  // namespace
}  // namespace tolvara::contract
