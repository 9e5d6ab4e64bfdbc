// Against real relays: notes and threads are read back with a REQ exactly as signed, a forged
// signature is refused by the relay, and one relay being down does not stop a note.
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/nostr/nip19.h"
#include "adapters/nostr/nostr_fixture.h"
#include "adapters/nostr/nostr_notes.h"
#include "support/nostr_relay_peer.h"

namespace tolvara {
namespace {

using testing::NostrRelayPeer;

class NostrRelayPeerTest : public NostrFixture {
 protected:
  NostrAdapter adapter() {
    NostrRelayTimings timings;
    timings.connectTimeout = std::chrono::seconds(5);
    timings.openGrace = std::chrono::milliseconds(500);
    return NostrAdapter(NostrAdapterSettings{.timings = timings,
                                             .relayListTimeout = std::chrono::seconds(2),
                                             .pollInterval = std::chrono::milliseconds(1)});
  }
  std::vector<NostrEvent> readBack(const std::string& relayUrl,
                                   const std::vector<std::string>& ids) {
    auto opened = RelaySession::open(relayUrl, RelaySessionOptions{.log = logger()},
                                     std::chrono::seconds(5), webSocketRelayConnector);
    auto session = std::get<std::shared_ptr<RelaySession>>(opened);
    const RelayQueryResult result = session->query(Json{{"ids", ids}}, std::chrono::seconds(5));
    EXPECT_TRUE(result.complete);
    session->close();
    return result.events;
  }
};

TEST_F(NostrRelayPeerTest, AThreadReachesBothRelaysWithItsLinksWhileAThirdIsDown) {
  const std::string a = NostrRelayPeer::first().endpoint();
  const std::string b = NostrRelayPeer::second().endpoint();
  PostVariant variant = thread({"Hello #Nostr from TOLVARA", "second part", "third part"});
  variant.link = "https://example.com/post";
  auto context = makeContext();
  NostrAdapter nostr = adapter();
  const PublishResult result =
      nostr.publish(variant, account({a, b, "ws://127.0.0.1:1"}), secrets(), *context);
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  ASSERT_EQ(result.threadRemoteIds.size(), 3u);
  for (const std::string& relayUrl : {a, b}) {
    std::vector<NostrEvent> events = readBack(relayUrl, result.threadRemoteIds);
    ASSERT_EQ(events.size(), 3u) << relayUrl;
    std::sort(events.begin(), events.end(),
              [](const NostrEvent& x, const NostrEvent& y) { return x.createdAt < y.createdAt; });
    const std::string pk = events[0].pubkey;
    EXPECT_EQ(events[0].content, "Hello #Nostr from TOLVARA");
    EXPECT_EQ(events[0].tags, (NostrTags{{"t", "nostr"}, {"r", "https://example.com/post"}}));
    const std::string hint = events[1].tags.at(0).at(2);
    EXPECT_TRUE(hint == a || hint == b) << hint;
    EXPECT_EQ(events[1].tags, (NostrTags{{"e", events[0].id, hint, "root", pk}, {"p", pk}}));
    EXPECT_EQ(events[2].tags, (NostrTags{{"e", events[0].id, hint, "root", pk},
                                         {"e", events[1].id, hint, "reply", pk},
                                         {"p", pk}}));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(events[i].id, result.threadRemoteIds[i]);
      EXPECT_EQ(events[i].createdAt, events[0].createdAt + static_cast<std::int64_t>(i));
      EXPECT_TRUE(verifyNostrEvent(events[i]));
    }
  }
  bool downLogged = false;
  for (const std::string& line : logLines())
    downLogged |= line.find("Nostr relay ws://127.0.0.1:1: connectionError (could not connect") !=
                  std::string::npos;
  EXPECT_TRUE(downLogged);
  expectKeyNeverShown();
}

TEST_F(NostrRelayPeerTest, ANoteTypedWithControlCharactersIsTakenAsSigned) {
  // This relay works out ids with a JSON writer that escapes control characters; the note is
  // signed without them, so both sides agree on its id.
  const std::string a = NostrRelayPeer::first().endpoint();
  auto context = makeContext();
  NostrAdapter nostr = adapter();
  const PublishResult result =
      nostr.publish(post("bell\x07 and escape\x1b[1m #ok\x01"), account({a}), secrets(), *context);
  ASSERT_TRUE(result.success) << (result.error ? result.error->message : "");
  const std::vector<NostrEvent> events = readBack(a, {*result.remoteId});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].content, "bell and escape[1m #ok");
  EXPECT_EQ(events[0].tags, (NostrTags{{"t", "ok"}}));
  EXPECT_TRUE(verifyNostrEvent(events[0]));
}

TEST_F(NostrRelayPeerTest, TheRelayRefusesAForgedSignature) {
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
  NostrEvent forged = keys.sign("forged", 1700000000, kNostrTextNote, {});
  forged.sig[10] = forged.sig[10] == 'a' ? 'b' : 'a';
  auto opened =
      RelaySession::open(NostrRelayPeer::first().endpoint(), RelaySessionOptions{.log = logger()},
                         std::chrono::seconds(5), webSocketRelayConnector);
  auto session = std::get<std::shared_ptr<RelaySession>>(opened);
  session->send(forged);
  const auto answer = session->awaitAnswer(forged.id, std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, RelayAckStatus::rejected);
  EXPECT_EQ(answer->prefix(), "invalid");
  EXPECT_EQ(classifyRelayFailures({*answer}).message, "Relays rejected the note as invalid.");
  // A second send of the same event keeps the first answer and writes nothing.
  session->send(forged);
  EXPECT_EQ(session->answerFor(forged.id), answer);
  EXPECT_THROW((void)session->answerFor(std::string(64, 'f')), std::logic_error);
  session->close();
  EXPECT_EQ(session->query(Json::object(), std::chrono::seconds(1)).complete, false);
}

TEST_F(NostrRelayPeerTest, ConnectingWithAnNsecStoresTheHexKeyAndExactlyTheGivenRelays) {
  const std::string a = NostrRelayPeer::first().endpoint();
  auto context = makeContext();
  NostrAdapter nostr = adapter();
  const std::string nsec = Nip19::encode("nsec", kNostrTestKey);
  const ConnectResult viaNsec = nostr.connect(PlatformTier::openApi,
                                              {{"privateKey", "  " + nsec + "\n"},
                                               {"relays", a + "/ , " + a},
                                               {"nip96Server", "media.example.com/"}},
                                              *context);
  const ConnectResult viaHex = nostr.connect(
      PlatformTier::openApi,
      {{"privateKey", kNostrTestKey}, {"relays", a}, {"nip96Server", "media.example.com/"}},
      *context);
  EXPECT_EQ(viaNsec.account.id, viaHex.account.id);
  EXPECT_EQ(viaNsec.account.config.dump(), viaHex.account.config.dump());
  EXPECT_EQ(viaNsec.secrets, (AccountSecrets{{"privateKey", kNostrTestKey}}));
  EXPECT_EQ(viaNsec.account.config["relays"], Json::array({a}));
  EXPECT_EQ(viaNsec.account.config["nip96Server"], "https://media.example.com");
  // A key pasted into the wrong field never shows up in the error that follows.
  try {
    (void)nostr.connect(PlatformTier::openApi, {{"privateKey", kNostrTestKey}, {"relays", nsec}},
                        *context);
    FAIL() << "an nsec was taken for a relay";
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.field(), "relays");
    expectKeyNeverShown({failure.message()});
  }
  const ConnectResult handoff = nostr.connect(PlatformTier::handoff, {{"label", "   "}}, *context);
  EXPECT_EQ(handoff.account.displayName, "Nostr (hand-off)");
  EXPECT_TRUE(handoff.secrets.empty());
  expectKeyNeverShown();
}

}  // namespace
}  // namespace tolvara
