// TikTok: a video (the post initialised, which names the upload address and the publish id,
// then the file put there; TikTok makes the post once the last byte is in).
#include <algorithm>

#include "adapters/tiktok/tiktok_adapter.h"
#include "contract_network.h"
#include "support/fake_tiktok_server.h"

namespace tolvara::contract {
namespace {

ContractSubject tikTokSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeTikTokServer>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "5f1c",
                           .platformId = "tiktok",
                           .tier = PlatformTier::byokApi,
                           .displayName = "creator1"};
  account.config = Json{{"clientKey", "sbawx1y2z3a4b5c6"}};
  PostVariant variant{.text = "Kites over the dunes"};
  variant.media.push_back(c.file("clip", "video/mp4", 4096, "clip.mp4"));
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<TikTokAdapter>(TikTokAdapterSettings{
          .hosts = {.api = c.proxyBase, .web = "https://www.tiktok.com"},
          .clock = c.clock.clock(),
          .sleeper = [&clock = c.clock](std::chrono::microseconds wait) { clock.advance(wait); },
          .chooseRedirect = {}}),
      .account = account,
      .secrets = {{"access_token", "act.token-1"},
                  {"refresh_token", "rft.refresh-1"},
                  {"client_secret", "tiktok-client-secret"},
                  {"expires_at", formatTimestamp(c.clock.now() + std::chrono::days(30))}},
      .variant = variant,
      .storedPosts = [fake] {
        const auto uploads = fake->uploads();
        return static_cast<int>(std::count_if(uploads.begin(), uploads.end(),
                                              [](const auto& upload) { return upload.complete; }));
      }};
}

const ContractRegistrar tikTokNetworks({ContractNetwork{
    .platformId = "tiktok",
    .label = "TikTok",
    .steps = {{.name = "init", .path = "/v2/post/publish/video/init/", .idKeys = {"publish_id"}},
              {.name = "upload", .method = "PUT", .path = "/upload/"}},
    .start = tikTokSubject}});

}  // namespace
}  // namespace tolvara::contract
