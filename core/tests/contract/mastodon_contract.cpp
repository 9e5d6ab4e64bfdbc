// Mastodon: a status with a photo (the photo uploaded first, then the status created with an
// Idempotency-Key).
#include "adapters/mastodon/mastodon_adapter.h"
#include "contract_network.h"
#include "support/fake_mastodon_server.h"

namespace tolvara::contract {
namespace {

ContractSubject mastodonSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeMastodonServer>();
  c.forwardTo(fake->base());
  fake->configure([&c](testing::FakeMastodonConfig& config) { config.clock = c.clock.clock(); });
  fake->grantToken("token-A", "refresh-A");
  MastodonAdapterSettings settings;
  settings.polling.sleeper = c.sleeper();
  settings.clock = c.clock.clock();
  settings.sizeLookupTimeout = std::chrono::seconds(2);
  ConnectedAccount account{.id = "acct-1",
                           .platformId = "mastodon",
                           .tier = PlatformTier::openApi,
                           .displayName = "Alice (mastodon.test)"};
  account.config = Json{{"instance", c.proxyBase},
                        {"domain", "mastodon.test"},
                        {"software", "mastodon"},
                        {"softwareVersion", "4.3.2"},
                        {"maxCharacters", 500},
                        {"imageSizeLimit", 16777216},
                        {"videoSizeLimit", 103809024},
                        {"imageMatrixLimit", 33177600},
                        {"descriptionLimit", 1500},
                        {"supportedMimeTypes", {"image/jpeg", "image/png"}},
                        {"apiVersion", 2}};
  PostVariant variant{.text = "Morning light over the harbour"};
  variant.media.push_back(c.file("photo", "image/png", 2048, "photo.png"));
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<MastodonAdapter>(settings),
      .account = account,
      .secrets = {{"access_token", "token-A"}},
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->statuses().size()); }};
}

const ContractRegistrar mastodonNetworks({ContractNetwork{
    .platformId = "mastodon",
    .label = "Mastodon",
    .steps = {{.name = "upload", .path = "/api/v2/media"},
              {.name = "publish", .path = "/api/v1/statuses"}},
    .start = mastodonSubject}});

}  // namespace
}  // namespace tolvara::contract
