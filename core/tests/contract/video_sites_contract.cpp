// Odysee: a video published through the LBRY app's daemon on this computer, whose JSON-RPC
// "publish" call makes the claim in one request and answers with its id.
#include "adapters/video_sites/odysee_adapter.h"
#include "contract_network.h"
#include "support/fake_lbry_daemon.h"

namespace tolvara::contract {
namespace {

constexpr const char* kChannelId = "4c2d7e1f9a0b3c5d6e7f8091a2b3c4d5e6f70812";

ContractSubject odyseeSubject(ContractCase& c) {
  auto daemon = std::make_shared<testing::FakeLbryDaemon>();
  c.forwardTo(daemon->base());
  daemon->configure([](testing::FakeLbryConfig& config) {
    config.channels = {{.name = "@kites", .claimId = kChannelId}};
  });
  ConnectedAccount account{.id = std::string("odysee:") + kChannelId,
                           .platformId = "odysee",
                           .tier = PlatformTier::openApi,
                           .displayName = "@kites"};
  account.config = Json{{"daemon", c.proxyBase}, {"bid", "0.001"}, {"channelId", kChannelId}};
  PostVariant variant{.text = "Kites over the dunes at noon", .title = "Kite day"};
  variant.media.push_back(c.file("video", "video/mp4", 4096, "kites.mp4"));
  // The publish waits for the daemon as long as it takes; here a silent daemon is given up on
  // soon.
  return ContractSubject{
      .fake = daemon,
      .adapter = std::make_shared<OdyseeAdapter>(OdyseeAdapterSettings{
          .callTimeout = std::chrono::seconds(5), .publishTimeout = std::chrono::seconds(1)}),
      .account = account,
      .secrets = {},
      .variant = variant,
      .storedPosts = [daemon] { return static_cast<int>(daemon->claims().size()); }};
}

const ContractRegistrar videoSitesNetworks({ContractNetwork{
    .platformId = "odysee",
    .label = "Odysee",
    // Every call of the daemon goes to "/": the method in the body tells the publish apart.
    .steps = {{.name = "publish",
               .path = "/",
               .idKeys = {"claim_id"},
               .body = R"("method"\s*:\s*"publish")",
               .freshConnection = true}},
    .start = odyseeSubject}});

}  // namespace
}  // namespace tolvara::contract
