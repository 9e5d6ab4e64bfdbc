// The chat networks: a Discord message with a photo executed through the webhook (multipart,
// wait=true); a Matrix image (uploaded to the media repository, then sent into the room under a
// transaction id); a Telegram photo sent to a channel in one Bot API call.
#include <algorithm>
#include <map>
#include <string>

#include "adapters/chat/discord_adapter.h"
#include "adapters/chat/fake_discord.h"
#include "adapters/chat/fake_matrix.h"
#include "adapters/chat/fake_telegram.h"
#include "adapters/chat/matrix_adapter.h"
#include "adapters/chat/telegram_adapter.h"
#include "contract_network.h"

namespace tolvara::contract {
namespace {

ContractSubject discordSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeDiscord>();
  c.forwardTo(fake->host());
  auto adapter = std::make_shared<DiscordAdapter>(DiscordAdapterSettings{
      .apiHost = c.proxyBase, .clock = c.clock.clock(), .sleeper = c.sleeper()});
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

ContractSubject matrixSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeMatrix>();
  c.forwardTo(fake->base());
  auto adapter = std::make_shared<MatrixAdapter>(
      MatrixAdapterSettings{.clock = c.clock.clock(), .sleeper = c.sleeper()});
  auto context = c.context();
  const ConnectResult connected = adapter->connect(PlatformTier::openApi,
                                                   {{"homeserver", c.proxyBase},
                                                    {"user_id", testing::FakeMatrix::kUser},
                                                    {"password", "hunter2"},
                                                    {"room", testing::FakeMatrix::kRoom}},
                                                   *context);
  PostVariant variant{.text = "Standup notes are in the doc"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         // The text and the image are events of their own: each counts, and either
                         // one sent twice is a second post.
                         .storedPosts = [fake] {
                           std::map<std::string, int> byType;
                           for (const auto& event : fake->events())
                             ++byType[event.content.value("msgtype", "")];
                           int most = 0;
                           for (const auto& [type, count] : byType) most = std::max(most, count);
                           return most;
                         }};
}

ContractSubject telegramSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeTelegram>();
  c.forwardTo(fake->host());
  auto adapter = std::make_shared<TelegramAdapter>(TelegramAdapterSettings{
      .apiHost = c.proxyBase, .clock = c.clock.clock(), .sleeper = c.sleeper()});
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"bot_token", testing::FakeTelegram::kToken}, {"chat", "@mychannel"}},
      *context);
  PostVariant variant{.text = "Tonight's show starts at eight"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->messages().size()); }};
}

const ContractRegistrar chatNetworks({
    ContractNetwork{.platformId = "discord",
                    .label = "Discord",
                    .steps = {{.name = "publish",
                               .path = R"(/api/v10/webhooks/\d+/[^/]+)",
                               .idKeys = {"id"},
                               .freshConnection = true}},
                    .start = discordSubject},
    ContractNetwork{
        .platformId = "matrix",
        .label = "Matrix",
        .steps = {{.name = "upload", .path = "/_matrix/media/v3/upload", .idKeys = {"content_uri"}},
                  {.name = "publish",
                   .method = "PUT",
                   .path = R"(/_matrix/client/v3/rooms/[^/]+/send/m\.room\.message/.+)",
                   .idKeys = {"event_id"}}},
        .start = matrixSubject},
    ContractNetwork{.platformId = "telegram",
                    .label = "Telegram",
                    .steps = {{.name = "publish",
                               .path = R"(/bot[^/]+/send[A-Za-z]+)",
                               .idKeys = {"message_id"},
                               .freshConnection = true}},
                    .start = telegramSubject},
});

}  // namespace
}  // namespace tolvara::contract
