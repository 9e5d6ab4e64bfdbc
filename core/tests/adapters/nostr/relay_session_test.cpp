// One relay session against scripted relays: answers matched by id and subscription, refusals
// and duplicates, queries ended by EOSE, CLOSED, time-out or a lost connection, and NIP-42
// sign-in asked for in the middle of a send or a query.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "adapters/nostr/nostr_fixture.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

class RelaySessionTest : public NostrFixture {
 protected:
  std::shared_ptr<RelaySession> open(const std::string& url) {
    auto opened =
        RelaySession::open(url,
                           RelaySessionOptions{.log = logger(),
                                               .authSigner = NostrAdapter::authSignerOf(keys),
                                               .authWait = std::chrono::milliseconds(300),
                                               .lookupTimeout = std::chrono::milliseconds(200)},
                           std::chrono::seconds(2), scriptedConnector());
    return std::get<std::shared_ptr<RelaySession>>(opened);
  }
  NostrEvent note(const std::string& text) const {
    return keys.sign(text, 1700000000, kNostrTextNote, {});
  }
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
};

TEST_F(RelaySessionTest, AnswersAreMatchedByEventIdAndCountOnce) {
  ScriptedRelay& relay = this->relay("wss://r.test");
  relay.onFrame = [](const Json& frame, ScriptedRelay& r) {
    if (frame[0] != "EVENT") return;
    const std::string id = frame[1]["id"];
    const std::string content = frame[1]["content"];
    r.reply(Json::array({"OK", std::string(64, '0'), true, ""}));  // never sent: ignored
    if (content == "dup") r.reply(Json::array({"OK", id, false, "Duplicate: already have it"}));
    if (content == "no") r.reply(Json::array({"OK", id, false, "blocked: go away"}));
    if (content == "no") r.reply(Json::array({"OK", id, true, ""}));  // a second answer: ignored
    r.reply(Json::array({"OK", id, "yes"}));                          // not a bool: a refusal
    r.connection->deliver("not json at all");
  };
  const auto session = open("wss://r.test");
  struct Case {
    std::string content;
    RelayAck expected;
  };
  const std::vector<Case> cases{
      {"dup", {"wss://r.test", RelayAckStatus::accepted, "Duplicate: already have it"}},
      {"no", {"wss://r.test", RelayAckStatus::rejected, "blocked: go away"}},
      {"odd", {"wss://r.test", RelayAckStatus::rejected, ""}},
  };
  for (const Case& c : cases) {
    const NostrEvent event = note(c.content);
    std::vector<RelayAck> heard;
    session->send(event, [&heard](const RelayAck& ack) { heard.push_back(ack); });
    EXPECT_EQ(session->answerFor(event.id), c.expected) << c.content;
    EXPECT_EQ(heard, std::vector<RelayAck>{c.expected});
  }
  EXPECT_EQ((RelayAck{"wss://r.test", RelayAckStatus::rejected, "blocked: go away"}).prefix(),
            "blocked");
  EXPECT_EQ((RelayAck{"wss://r.test", RelayAckStatus::rejected, ":x"}).prefix(), "");
  EXPECT_EQ((RelayAck{"wss://r.test", RelayAckStatus::timeout, "pow: 1"}).prefix(), "");
  EXPECT_EQ((RelayAck{"wss://r.test", RelayAckStatus::timeout, "no OK"}).text(),
            "wss://r.test: timeout (no OK)");
  bool dropped = false;
  for (const std::string& line : logLines())
    dropped |= line == "debug: wss://r.test sent non-JSON frame";
  EXPECT_TRUE(dropped);
}

TEST_F(RelaySessionTest, OnlyTextIdsAndNoticesAreReadAndANoticeIsKeptShort) {
  ScriptedRelay& relay = this->relay("wss://r.test");
  relay.onFrame = [](const Json&, ScriptedRelay&) {};
  const auto session = open("wss://r.test");
  const NostrEvent event = note("x");
  session->send(event);
  // Values that are not text are never written out as JSON to be matched or kept.
  const std::string tooDeep = std::string(300, '[') + std::string(300, ']');
  relay.connection->deliver(R"(["OK",[")" + event.id + R"("],true,""])");
  relay.connection->deliver(R"(["OK",")" + event.id + R"(",)" + tooDeep + R"(,"no"])");
  relay.connection->deliver(R"(["NOTICE","first"])");
  relay.connection->deliver(R"(["NOTICE",{"a":"b"}])");
  relay.connection->deliver(R"(["NOTICE",)" + tooDeep + "]");
  EXPECT_EQ(session->answerFor(event.id), std::nullopt);
  EXPECT_EQ(session->lastNotice(), "first");
  // 700 two-byte letters: the notice is cut to the length kept of any outside text.
  std::string letters;
  for (int i = 0; i < 700; ++i) letters += "\u00E9";
  relay.reply(Json::array({"NOTICE", letters}));
  EXPECT_EQ(session->lastNotice(), letters.substr(0, 1200) + "\u2026");
  relay.reply(Json::array({"OK", event.id, false, "invalid: " + std::string(5000, 'z')}));
  const RelayAck refused = *session->answerFor(event.id);
  EXPECT_EQ(refused.message, "invalid: " + std::string(591, 'z') + "\u2026");
  EXPECT_EQ(refused.prefix(), "invalid");
}

TEST_F(RelaySessionTest, QueriesEndByEoseClosedOrTimeAndCloseOnlyWhatIsOpen) {
  ScriptedRelay& relay = this->relay("wss://r.test");
  const NostrEvent stored = note("stored");
  relay.keep(stored);
  relay.onFrame = [&stored](const Json& frame, ScriptedRelay& r) {
    if (frame[0] != "REQ") return;
    const Json& filter = frame[2];
    if (filter.contains("closed")) {
      r.reply(Json::array({"EVENT", frame[1], stored.toJson()}));
      r.reply(Json::array({"CLOSED", frame[1], "error: shutting down"}));
    } else if (filter.contains("ids")) {
      r.answerQuery(frame);
    }
    // Anything else: silence.
  };
  const auto session = open("wss://r.test");
  const RelayQueryResult found =
      session->query(Json{{"ids", {stored.id}}}, std::chrono::seconds(2));
  EXPECT_TRUE(found.complete);
  ASSERT_EQ(found.events.size(), 1u);
  EXPECT_EQ(found.events[0], stored);
  const RelayQueryResult closed = session->query(Json{{"closed", true}}, std::chrono::seconds(2));
  EXPECT_FALSE(closed.complete);
  EXPECT_EQ(closed.events.size(), 1u);
  EXPECT_EQ(session->lookup(stored.id), RelayLookupStatus::found);
  EXPECT_EQ(session->lookup(std::string(64, 'a')), RelayLookupStatus::missing);
  EXPECT_EQ(session->query(Json{{"silent", true}}, std::chrono::milliseconds(50)).complete, false);

  std::vector<Json> requests;
  {
    std::lock_guard lock(relay.mutex);
    requests = relay.frames;
  }
  // EOSE and a time-out leave the subscription open, so it is closed; CLOSED already ended it.
  std::vector<std::string> seen;
  for (const Json& frame : requests)
    seen.push_back(frame[0].get<std::string>() + " " + frame[1].get<std::string>());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"REQ tolvara-1", "CLOSE tolvara-1", "REQ tolvara-2",
                                      "REQ tolvara-3", "CLOSE tolvara-3", "REQ tolvara-4",
                                      "CLOSE tolvara-4", "REQ tolvara-5", "CLOSE tolvara-5"}));
}

TEST_F(RelaySessionTest, ALostConnectionAnswersEverythingPendingAndLaterCallsAtOnce) {
  ScriptedRelay& relay = this->relay("wss://r.test");
  relay.onFrame = [](const Json&, ScriptedRelay&) {};
  const auto session = open("wss://r.test");
  const NostrEvent one = note("one");
  const NostrEvent two = note("two");
  session->send(one);
  session->send(two);
  relay.drop();
  const RelayAck lost{"wss://r.test", RelayAckStatus::connectionError,
                      "connection closed by relay"};
  EXPECT_EQ(session->answerFor(one.id), lost);
  EXPECT_EQ(session->answerFor(two.id), lost);
  EXPECT_TRUE(session->closed());
  const NostrEvent three = note("three");
  session->send(three);
  EXPECT_EQ(session->answerFor(three.id),
            (RelayAck{"wss://r.test", RelayAckStatus::connectionError, "connection closed"}));
  EXPECT_EQ(session->lookup(one.id), RelayLookupStatus::unknown);
  // On a session that never saw an event, asking for its answer is a mistake of the caller.
  (void)this->relay("wss://other.test");
  const auto other = open("wss://other.test");
  try {
    (void)other->answerFor(one.id);
    FAIL() << "answered an event it never sent";
  } catch (const std::logic_error& failure) {
    EXPECT_EQ(std::string(failure.what()), one.id + " was not sent to wss://other.test");
  }
}

TEST_F(RelaySessionTest, SignInIsAnsweredOnceAndASecondRefusalIsFinal) {
  // The relay asks for sign-in, accepts it, and then still refuses: that answer stands.
  ScriptedRelay& relay = this->relay("wss://r.test");
  // The relay counts a frame before it answers, so the event waits for the refusal itself.
  std::atomic<bool> queryRefused = false;
  relay.onFrame = [&queryRefused](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "AUTH") r.reply(Json::array({"OK", frame[1]["id"], true, ""}));
    if (frame[0] == "EVENT") {
      if (r.count("AUTH") == 0) r.reply(Json::array({"AUTH", "challenge-1"}));
      r.reply(Json::array({"OK", frame[1]["id"], false, "auth-required: still no"}));
    }
    if (frame[0] == "REQ" && r.count("AUTH") == 0) {
      r.reply(Json::array({"CLOSED", frame[1], "auth-required: sign in"}));
      queryRefused = true;
    } else if (frame[0] == "REQ") {
      r.reply(Json::array({"EOSE", frame[1]}));
    }
  };
  const auto session = open("wss://r.test");
  // A query refused before sign-in waits for it and is asked again.
  auto waiting = std::async(std::launch::async, [&session] {
    return session->query(Json{{"kinds", {1}}}, std::chrono::seconds(2));
  });
  for (int i = 0; i < 2000 && !queryRefused; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const NostrEvent event = note("members");
  session->send(event);
  EXPECT_EQ(session->awaitAnswer(event.id, std::chrono::seconds(2)),
            (RelayAck{"wss://r.test", RelayAckStatus::rejected, "auth-required: still no"}));
  EXPECT_TRUE(waiting.get().complete);
  EXPECT_TRUE(session->authenticated());
  EXPECT_EQ(relay.count("AUTH"), 1u);
  EXPECT_EQ(relay.count("EVENT"), 2u);
  EXPECT_EQ(relay.count("REQ"), 2u);
}

TEST_F(RelaySessionTest, WithoutAChallengeTheSignInWaitEndsInTheRefusal) {
  ScriptedRelay& relay = this->relay("wss://r.test");
  relay.onFrame = [](const Json& frame, ScriptedRelay& r) {
    if (frame[0] == "EVENT")
      r.reply(Json::array({"OK", frame[1]["id"], false, "auth-required: x"}));
  };
  const auto session = open("wss://r.test");
  const NostrEvent event = note("x");
  session->send(event);
  EXPECT_FALSE(session->answerFor(event.id));
  EXPECT_EQ(session->awaitAnswer(event.id, std::chrono::seconds(2)),
            (RelayAck{"wss://r.test", RelayAckStatus::rejected, "auth-required: x"}));
  EXPECT_EQ(relay.count("EVENT"), 1u);
}

TEST_F(RelaySessionTest, WebSocketOpeningFailuresBecomeConnectionErrors) {
  testing::SilentTcpServer silent;
  const std::string silentUrl = "ws://127.0.0.1:" + std::to_string(silent.port());
  auto timedOut = RelaySession::open(silentUrl, RelaySessionOptions{.log = logger()},
                                     std::chrono::milliseconds(300), webSocketRelayConnector);
  EXPECT_EQ(std::get<RelayAck>(timedOut),
            (RelayAck{silentUrl, RelayAckStatus::connectionError, "connection timed out"}));
  const std::string refusedUrl = "ws://127.0.0.1:" + std::to_string(testing::refusedPort());
  auto refused = RelaySession::open(refusedUrl, RelaySessionOptions{.log = logger()},
                                    std::chrono::seconds(2), webSocketRelayConnector);
  EXPECT_TRUE(std::get<RelayAck>(refused).message.starts_with("could not connect: "))
      << std::get<RelayAck>(refused).message;
  auto wrong = RelaySession::open("https://relay.test", RelaySessionOptions{.log = logger()},
                                  std::chrono::seconds(2), webSocketRelayConnector);
  EXPECT_EQ(std::get<RelayAck>(wrong).status, RelayAckStatus::connectionError);
}

}  // namespace
}  // namespace tolvara
