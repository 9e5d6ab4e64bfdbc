// The pool and its broadcast on their own: relays that open late get the event on the next try,
// and a pool whose relays all dropped reopens them before sending.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "adapters/nostr/nostr_fixture.h"

namespace tolvara {
namespace {

class RelayPoolTest : public NostrFixture {
 protected:
  // Connects to `url` only once `gate` opens, so the test, not the machine's load, decides
  // when that relay comes up.
  RelayConnector heldBack(const std::string& url, std::shared_future<void> gate) {
    RelayConnector scripted = scriptedConnector();
    return [scripted, url, gate](const std::string& asked, std::chrono::milliseconds limit) {
      if (asked == url) gate.wait();
      return scripted(asked, limit);
    };
  }
  BroadcastHooks hooks() {
    return BroadcastHooks{.progress =
                              [this](const std::string& line) {
                                std::lock_guard lock(logMutex_);
                                progress_.push_back(line);
                              },
                          .wait = [](std::chrono::milliseconds) {},
                          .checkCancelled = [] {}};
  }
  static void accepting(ScriptedRelay& relay) {
    relay.onFrame = [](const Json& frame, ScriptedRelay& r) {
      if (frame[0] == "EVENT") r.reply(Json::array({"OK", frame[1]["id"], true, "stored"}));
    };
  }
  const NostrKeys keys = NostrKeys::parse(kNostrTestKey);
};

TEST_F(RelayPoolTest, ARelayThatOpensLateGetsTheEventOnTheNextTry) {
  std::promise<void> comeUp;
  std::shared_future<void> gate = comeUp.get_future().share();
  // The late relay comes up while the first try is on its way, never before it.
  std::once_flag released;
  relay("wss://silent.test").onFrame = [&](const Json& frame, ScriptedRelay&) {
    if (frame[0] == "EVENT") std::call_once(released, [&] { comeUp.set_value(); });
  };
  accepting(relay("wss://late.test"));
  RelayPool pool(heldBack("wss://late.test", gate), fastTimings(), logger(),
                 NostrAdapter::authSignerOf(keys));
  // Whatever happens, the held connection is let go before the pool goes.
  const std::shared_ptr<void> letGo(
      nullptr, [&](void*) { std::call_once(released, [&] { comeUp.set_value(); }); });
  pool.openAll({"wss://silent.test", "wss://late.test"});
  ASSERT_EQ(pool.live().size(), 1u);
  BroadcastHooks waitForLate = hooks();
  // The pause before the next try lasts until the late relay is up.
  waitForLate.wait = [&pool](std::chrono::milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pool.live().size() < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  RelayBroadcast broadcast(pool, logger(), waitForLate);
  const NostrEvent event = keys.sign("late", 1700000000, kNostrTextNote, {});
  const BroadcastOutcome outcome = broadcast.send(event, "the note");
  ASSERT_EQ(outcome.accepted.size(), 1u);
  EXPECT_EQ(outcome.accepted[0], (RelayAck{"wss://late.test", RelayAckStatus::accepted, "stored"}));
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].relay, "wss://silent.test");
  EXPECT_EQ(outcome.failures[0].status, RelayAckStatus::timeout);
  EXPECT_EQ(outcome.failures[0].message, "no OK; no answer when asked for the note");
  EXPECT_FALSE(outcome.nothingPosted);
  EXPECT_EQ(relay("wss://late.test").count("EVENT"), 1u);
  pool.close();
}

TEST_F(RelayPoolTest, ADroppedPoolIsReopenedBeforeSending) {
  accepting(relay("wss://a.test"));
  RelayPool pool(scriptedConnector(), fastTimings(), logger(), NostrAdapter::authSignerOf(keys));
  pool.openAll({"wss://a.test", "wss://down.test"});
  ASSERT_EQ(pool.openFailures().size(), 1u);
  relay("wss://a.test").drop();
  EXPECT_TRUE(pool.live().empty());
  RelayBroadcast broadcast(pool, logger(), hooks());
  const NostrEvent event = keys.sign("again", 1700000000, kNostrTextNote, {});
  const BroadcastOutcome outcome = broadcast.send(event, "the note");
  ASSERT_EQ(outcome.accepted.size(), 1u);
  EXPECT_EQ(outcome.accepted[0].relay, "wss://a.test");
  EXPECT_TRUE(outcome.failures.empty());

  // With nothing to reopen, the outcome names why and is sure nothing went out.
  RelayPool empty(scriptedConnector(), fastTimings(), logger(), NostrAdapter::authSignerOf(keys));
  empty.openAll({"wss://down.test"});
  RelayBroadcast nowhere(empty, logger(), hooks());
  const BroadcastOutcome none = nowhere.send(event, "the note");
  EXPECT_TRUE(none.accepted.empty());
  EXPECT_TRUE(none.nothingPosted);
  ASSERT_EQ(none.failures.size(), 1u);
  EXPECT_TRUE(none.failures[0].message.starts_with("could not connect: "));
  pool.close();
  // A closed pool opens nothing more.
  EXPECT_EQ(pool.reopen("wss://a.test"), nullptr);
  EXPECT_TRUE(pool.live().empty());
}

}  // namespace
}  // namespace tolvara
