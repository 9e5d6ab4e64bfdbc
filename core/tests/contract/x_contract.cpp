// X: a post with a photo (the photo uploaded and described first, then the post created), on an
// account signed in with OAuth 2.0.
#include "adapters/x/x_adapter.h"
#include "contract_network.h"
#include "support/fake_x_server.h"

namespace tolvara::contract {
namespace {

ContractSubject xSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeXServer>();
  c.forwardTo(fake->base());
  fake->configure([&c](testing::FakeXConfig& config) { config.clock = c.clock.clock(); });
  fake->grantBearer("bearer-1");
  ConnectedAccount account{.id = "x-42",
                           .platformId = "x",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Alice (@alice)",
                           .handle = "@alice"};
  account.config = Json{{"authMode", "oauth2"}, {"clientId", "client-1"}, {"userId", "42"}};
  MediaAttachment photo = c.file("photo", "image/jpeg", 3000, "photo.jpg");
  photo.altText = "A lighthouse at dusk";
  PostVariant variant{.text = "Evening walk to the lighthouse"};
  variant.media.push_back(photo);
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<XAdapter>(XAdapterSettings{
          .hosts = XHosts{.api = c.proxyBase, .web = c.proxyBase, .consoleHost = "console.x.test"},
          .clock = c.clock.clock(),
          .sleeper = c.sleeper(),
          .chooseRedirect = {}}),
      .account = account,
      .secrets = {{"access_token", "bearer-1"}},
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->posts().size()); }};
}

const ContractRegistrar xNetworks({ContractNetwork{
    .platformId = "x",
    .label = "X",
    .steps = {{.name = "upload",
               .path = "/2/media/upload",
               .idKeys = {"id", "media_id", "media_id_string", "media_key"}},
              {.name = "publish", .path = "/2/tweets", .freshConnection = true}},
    .start = xSubject}});

}  // namespace
}  // namespace tolvara::contract
