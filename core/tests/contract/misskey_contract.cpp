// Misskey: a note with a photo (the photo put into the Drive first, then the note created).
#include "adapters/misskey/misskey_adapter.h"
#include "adapters/misskey/misskey_fixture.h"
#include "contract_network.h"

namespace tolvara::contract {
namespace {

ContractSubject misskeySubject(ContractCase& c) {
  auto fake = std::make_shared<FakeMisskeyServer>();
  c.forwardTo(fake->base());
  auto adapter = std::make_shared<MisskeyAdapter>(MisskeyAdapterSettings{
      .sessionId = [] { return std::string("session-1"); },
      .chooseRedirect =
          [](const ConnectSpec&) { return std::string("http://127.0.0.1:52771/callback"); }});
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"instance", c.proxyBase}, {"token", kMisskeyTestToken}}, *context);
  PostVariant variant{.text = "Sketches from the weekend"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [fake] {
                           std::lock_guard lock(fake->mutex);
                           return static_cast<int>(fake->notes.size());
                         }};
}

const ContractRegistrar misskeyNetworks({ContractNetwork{
    .platformId = "misskey",
    .label = "Misskey",
    .steps = {{.name = "upload", .path = "/api/drive/files/create"},
              {.name = "publish", .path = "/api/notes/create", .freshConnection = true}},
    .start = misskeySubject}});

}  // namespace
}  // namespace tolvara::contract
