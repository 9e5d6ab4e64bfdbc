// TikTok: a video (its upload initialised, which names the upload address, then the file put
// there; the last chunk makes the post) and a photo post (the photo put on a media host, then
// TikTok told to fetch it, which makes the post). Both are then followed by status reads.
#include "adapters/meta/meta_fixture.h"
#include "adapters/tiktok/tiktok_adapter.h"
#include "contract_network.h"
#include "support/fake_tiktok_server.h"

namespace tolvara::contract {
namespace {

constexpr const char* kTikTokToken = "act.token-1";

struct TikTokSubject {
  std::shared_ptr<testing::FakeTikTokServer> fake;
  ContractSubject subject;
};

TikTokSubject tiktokSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeTikTokServer>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "tiktok:open-1",
                           .platformId = "tiktok",
                           .tier = PlatformTier::byokApi,
                           .displayName = "creator1"};
  account.config = Json{{"clientKey", "sbawx1y2z3a4b5c6"}};
  return TikTokSubject{
      .fake = fake,
      .subject = ContractSubject{
          .fake = fake,
          .adapter = std::make_shared<TikTokAdapter>(
              TikTokAdapterSettings{.hosts = {.api = c.proxyBase, .web = "https://www.tiktok.com"},
                                    .clock = c.clock.clock(),
                                    .sleeper = c.sleeper(),
                                    .chooseRedirect = {}}),
          .account = account,
          .secrets = {{"access_token", kTikTokToken},
                      {"refresh_token", "rft.refresh-1"},
                      {"client_secret", "tiktok-client-secret"},
                      {"expires_at", formatTimestamp(c.clock.now() + std::chrono::days(50))}},
          .variant = PostVariant{.text = "Kites over the dunes"}}};
}

ContractSubject tiktokVideoSubject(ContractCase& c) {
  TikTokSubject made = tiktokSubject(c);
  ContractSubject subject = made.subject;
  subject.variant.media.push_back(c.file("video", "video/mp4", 4096, "kites.mp4"));
  // A video is on TikTok once its last byte arrived.
  subject.storedPosts = [fake = made.fake] {
    int complete = 0;
    for (const auto& upload : fake->uploads()) complete += upload.complete ? 1 : 0;
    return complete;
  };
  return subject;
}

ContractSubject tiktokPhotoSubject(ContractCase& c) {
  TikTokSubject made = tiktokSubject(c);
  ContractSubject subject = made.subject;
  subject.variant.title = "Kite day";
  subject.variant.media.push_back(c.file("photo", "image/jpeg", 300, "kites.jpg"));
  subject.mediaHost = std::make_shared<MemoryMediaHost>();
  subject.storedPosts = [fake = made.fake] { return static_cast<int>(fake->photoInits().size()); };
  return subject;
}

const ContractRegistrar tiktokNetworks({
    ContractNetwork{.platformId = "tiktok",
                    .label = "TikTokVideo",
                    .steps = {{.name = "init",
                               .path = "/v2/post/publish/video/init/",
                               .idKeys = {"publish_id"},
                               .freshConnection = true},
                              {.name = "upload",
                               .method = "PUT",
                               .path = "/upload/",
                               .idKeys = {},
                               .noId = "TikTok answers each chunk with an empty 201 or 206",
                               .freshConnection = true}},
                    .start = tiktokVideoSubject},
    ContractNetwork{.platformId = "tiktok",
                    .label = "TikTokPhoto",
                    .steps = {{.name = "publish",
                               .path = "/v2/post/publish/content/init/",
                               .idKeys = {"publish_id"},
                               .freshConnection = true}},
                    .start = tiktokPhotoSubject},
});

}  // namespace
}  // namespace tolvara::contract
