// Odysee: a video claimed through the local LBRY daemon's JSON-RPC "publish", which answers
// once the claim is made.
#include "adapters/video_sites/odysee_adapter.h"
#include "contract_network.h"
#include "support/fake_lbry_daemon.h"

namespace tolvara::contract {
namespace {

ContractSubject odyseeSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeLbryDaemon>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "odysee:c1",
                           .platformId = "odysee",
                           .tier = PlatformTier::openApi,
                           .displayName = "@kites"};
  account.config = Json{{"daemon", c.proxyBase}, {"bid", "0.001"}};
  MediaAttachment clip = c.file("clip", "video/mp4", 4096, "clip.mp4");
  clip.durationMs = 12'000;
  PostVariant variant{.text = "Kites over the dunes", .title = "Kite day"};
  variant.media.push_back(clip);
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<OdyseeAdapter>(OdyseeAdapterSettings{
          .callTimeout = std::chrono::seconds(5), .publishTimeout = std::chrono::seconds(1)}),
      .account = account,
      .secrets = {},
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->claims().size()); }};
}

const ContractRegistrar videoSiteNetworks({ContractNetwork{
    .platformId = "odysee",
    .label = "Odysee",
    .steps = {{.name = "publish",
               .path = "/",
               .idKeys = {"claim_id", "txid", "permanent_url"},
               .body = R"("method"\s*:\s*"publish")"}},
    .start = odyseeSubject}});

}  // namespace
}  // namespace tolvara::contract
