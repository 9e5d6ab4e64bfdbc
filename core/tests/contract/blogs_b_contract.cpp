// DEV (Forem): an article created in one request. Hashnode: a post published through one
// GraphQL mutation.
#include "adapters/blogs_b/devto_adapter.h"
#include "adapters/blogs_b/hashnode_adapter.h"
#include "contract_network.h"
#include "support/fake_dev_server.h"
#include "support/fake_hashnode_server.h"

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

ContractSubject hashnodeSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeHashnodeServer>();
  c.forwardTo(fake->endpoint());
  auto adapter = std::make_shared<HashnodeAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::byokApi,
      {{"token", "hn-token-1"}, {"endpoint", c.proxyBase + "/"}, {"publication", ""}}, *context);
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = PostVariant{.text = "How we cut our build time in half", .title = "Faster builds"},
      .storedPosts = [fake] { return static_cast<int>(fake->publishInputs().size()); }};
}

const ContractRegistrar blogsBNetworks({
    ContractNetwork{.platformId = "devto",
                    .label = "DEV",
                    .steps = {{.name = "publish", .path = "/api/articles", .idKeys = {"id"}}},
                    .start = devSubject},
    ContractNetwork{
        .platformId = "hashnode",
        .label = "Hashnode",
        .steps =
            {{.name = "publish", .path = "/", .idKeys = {"id", "slug"}, .body = "publishPost"}},
        .start = hashnodeSubject},
});

}  // namespace
}  // namespace tolvara::contract
