// Relay addresses typed by the user, published relay lists (NIP-65) and how they merge with the
// configured relays.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/nostr/nostr_fixture.h"

namespace tolvara {
namespace {

class RelayListsTest : public NostrFixture {};

TEST_F(RelayListsTest, AddressesAreNormalisedOrRefused) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"  wss://Relay.Example.COM/  ", "wss://relay.example.com"},
      {"wss://relay.example.com/nostr/", "wss://relay.example.com/nostr/"},
      {"ws://127.0.0.1:7777", "ws://127.0.0.1:7777"},
      {"wss://relay.example.com:444/?x=1", "wss://relay.example.com:444/?x=1"},
      {"https://relay.example.com", std::nullopt},
      {"relay.example.com", std::nullopt},
      {"wss://", std::nullopt},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(normaliseRelayUrl(input), expected) << input;

  EXPECT_EQ(parseRelays("wss://a.example, wss://b.example wss://a.example/"),
            (std::vector<std::string>{"wss://a.example", "wss://b.example"}));
  EXPECT_EQ(parseRelays("   \n "), nostrDefaultRelays());
  EXPECT_EQ(parseRelays(std::nullopt), nostrDefaultRelays());
  try {
    (void)parseRelays("wss://a.example\nhttps://b.example");
    FAIL() << "took an https address";
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(),
              "\"https://b.example\" is not a relay address. Relay addresses start with wss://");
    EXPECT_EQ(failure.field(), "relays");
  }
  std::vector<std::string> shuffled = nostrDefaultRelays();
  std::reverse(shuffled.begin(), shuffled.end());
  EXPECT_TRUE(isDefaultRelayList(shuffled));
  shuffled.pop_back();
  EXPECT_FALSE(isDefaultRelayList(shuffled));
}

TEST_F(RelayListsTest, WriteRelaysAndTheMerge) {
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
  const NostrEvent list = keys.sign("", 100, kNostrRelayList,
                                    {{"r", "wss://x.example/"},
                                     {"r", "wss://y.example", "read"},
                                     {"r", "wss://z.example", "write"},
                                     {"r", "not a relay"},
                                     {"p", "wss://p.example"}});
  EXPECT_EQ(writeRelaysOf(list), (std::vector<std::string>{"wss://x.example", "wss://z.example"}));

  const std::vector<std::string> found{"wss://f1", "wss://f2", nostrDefaultRelays()[0], "wss://f4",
                                       "wss://f5"};
  std::vector<std::string> expected{"wss://f1", "wss://f2"};
  for (const auto& relay : nostrDefaultRelays()) expected.push_back(relay);
  EXPECT_EQ(mergeRelayLists(found, nostrDefaultRelays()), expected);
  const std::vector<std::string> five{"wss://f1", "wss://f2", "wss://f3", "wss://f4", "wss://f5"};
  EXPECT_EQ(mergeRelayLists(five, nostrDefaultRelays()).size(), 8u);
  EXPECT_EQ(mergeRelayLists({}, nostrDefaultRelays()), nostrDefaultRelays());
}

TEST_F(RelayListsTest, TheNewestValidListOfTheAuthorWins) {
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
  const NostrKeys stranger = NostrKeys::parse(std::string(63, '2') + "3");
  NostrEvent broken = keys.sign("", 900, kNostrRelayList, {{"r", "wss://broken.example"}});
  broken.sig[0] = broken.sig[0] == 'a' ? 'b' : 'a';
  const std::vector<NostrEvent> served{
      keys.sign("", 100, kNostrRelayList, {{"r", "wss://old.example"}}),
      keys.sign("", 200, kNostrRelayList, {{"r", "wss://new.example"}}),
      stranger.sign("", 800, kNostrRelayList, {{"r", "wss://stranger.example"}}),
      broken,
  };
  for (const std::string url : {"wss://one.test", "wss://two.test"}) {
    relay(url).onFrame = [served, url](const Json& frame, ScriptedRelay& r) {
      if (frame[0] != "REQ") return;
      for (std::size_t i = url == "wss://one.test" ? 0 : 1; i < served.size(); i += 2)
        r.reply(Json::array({"EVENT", frame[1], served[i].toJson()}));
      r.reply(Json::array({"EOSE", frame[1]}));
    };
  }
  relay("wss://silent.test").onFrame = [](const Json&, ScriptedRelay&) {};
  EXPECT_EQ(fetchWriteRelays({"wss://one.test", "wss://two.test", "wss://down.test"}, logger(),
                             keys.publicKeyHex, NostrAdapter::authSignerOf(keys),
                             scriptedConnector(), std::chrono::seconds(2)),
            std::vector<std::string>{"wss://new.example"});
  // A relay that never answers ends the look-up at its limit with nothing found.
  EXPECT_TRUE(fetchWriteRelays({"wss://silent.test"}, logger(), keys.publicKeyHex,
                               NostrAdapter::authSignerOf(keys), scriptedConnector(),
                               std::chrono::milliseconds(200))
                  .empty());
}

TEST_F(RelayListsTest, ConnectingWithTheDefaultsAsksForThePublishedList) {
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
  const NostrEvent list = keys.sign("", 100, kNostrRelayList, {{"r", "wss://mine.example"}});
  relay("wss://discovery.test").onFrame = [list](const Json& frame, ScriptedRelay& r) {
    if (frame[0] != "REQ") return;
    r.reply(Json::array({"EVENT", frame[1], list.toJson()}));
    r.reply(Json::array({"EOSE", frame[1]}));
  };
  NostrAdapter nostr(NostrAdapterSettings{.relayListTimeout = std::chrono::milliseconds(500),
                                          .connector = scriptedConnector(),
                                          .discoveryRelay = "wss://discovery.test"});
  auto context = makeContext();
  const ConnectResult withDefaults =
      nostr.connect(PlatformTier::openApi, {{"privateKey", kNostrTestKey}}, *context);
  std::vector<std::string> expected{"wss://mine.example"};
  for (const auto& relay : nostrDefaultRelays()) expected.push_back(relay);
  EXPECT_EQ(withDefaults.account.config["relays"], Json(expected));
  EXPECT_EQ(withDefaults.account.config["nip96Server"], "https://nostr.build");
  EXPECT_EQ(relay("wss://discovery.test").count("REQ"), 1u);

  const ConnectResult own = nostr.connect(
      PlatformTier::openApi,
      {{"privateKey", kNostrTestKey}, {"relays", "wss://own.example"}, {"nip96Server", ""}},
      *context);
  EXPECT_EQ(own.account.config["relays"], Json::array({"wss://own.example"}));
  EXPECT_EQ(own.account.config["nip96Server"], "");
  EXPECT_EQ(relay("wss://discovery.test").count("REQ"), 1u);
  expectKeyNeverShown();
}

}  // namespace
}  // namespace tolvara
