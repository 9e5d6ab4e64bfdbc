// Lemmy: a post with an image (the image stored through pict-rs first, then the post created in
// the account's community).
#include "adapters/lemmy/lemmy_adapter.h"
#include "adapters/lemmy/lemmy_fixture.h"
#include "contract_network.h"

namespace tolvara::contract {
namespace {

ContractSubject lemmySubject(ContractCase& c) {
  auto fake = std::make_shared<FakeLemmy>();
  c.forwardTo(fake->url());
  auto adapter = std::make_shared<LemmyAdapter>(c.clock.clock());
  auto context = c.context();
  const ConnectResult connected = adapter->connect(PlatformTier::openApi,
                                                   {{"instance", c.proxyBase},
                                                    {"username", "alice"},
                                                    {"password", "pa ss "},
                                                    {"community", "technology"}},
                                                   *context);
  PostVariant variant{.text = "Notes from the meetup", .title = "Meetup notes"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [fake] { return static_cast<int>(fake->posts.size()); }};
}

const ContractRegistrar lemmyNetworks({ContractNetwork{
    .platformId = "lemmy",
    .label = "Lemmy",
    .steps = {{.name = "upload",
               .path = "/pictrs/image",
               .idKeys = {"files.*.file", "files.*.delete_token"},
               .freshConnection = true},
              {.name = "publish", .path = "/api/v3/post", .freshConnection = true}},
    .start = lemmySubject}});

}  // namespace
}  // namespace tolvara::contract
