// Discord: a message with a photo executed through the webhook (multipart, wait=true).
#include "adapters/chat/discord_adapter.h"
#include "contract_network.h"
#include "fake_discord.h"

namespace tolvara::contract {
namespace {

ContractSubject discordSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeDiscord>();
  c.forwardTo(fake->host());
  auto adapter = std::make_shared<DiscordAdapter>(DiscordAdapterSettings{
      .apiHost = c.proxyBase,
      .clock = c.clock.clock(),
      .sleeper = [&clock = c.clock](std::chrono::microseconds wait) { clock.advance(wait); }});
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"webhook_url", testing::FakeDiscord::pasted()}}, *context);
  PostVariant variant{.text = "Release 2.4 is out"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->messages().size()); }};
}

const ContractRegistrar chatNetworks({ContractNetwork{
    .platformId = "discord",
    .label = "Discord",
    .steps = {{.name = "publish", .path = R"(/api/v10/webhooks/\d+/[^/]+)", .idKeys = {"id"}}},
    .start = discordSubject}});

}  // namespace
}  // namespace tolvara::contract
