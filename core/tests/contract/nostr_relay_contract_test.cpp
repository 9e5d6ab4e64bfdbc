// Nostr's create contract: a note signed and sent to a relay over a WebSocket, through the real
// publish engine and three later scheduler passes, while the relay misbehaves as relays do (it
// stores without saying OK, its lookups lag, it says OK twice, it refuses and then takes the
// note, it drops the connection after the note arrived, or it says nothing at all). The relay
// never holds the note twice, and what the user is shown matches what the relay holds.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/nostr/nostr_adapter.h"
#include "adapters/nostr/nostr_keys.h"
#include "contract_engine.h"
#include "support/local_web_socket_server.h"

namespace tolvara::contract {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNoteKey = "7f7ff03d123792d6ac594bfa67bf6d0c0ab55b6b1fdb6249303fe861f1ccba9a";

enum class RelayFault {
  none,             // the control: stores the note and says OK
  storesWithoutOk,  // stores the note, never says OK; lookups find it
  laggingLookup,    // stores the note without OK; a lookup finds it only on a later connection
  okTwice,          // stores the note and says OK twice
  okFalseThenTrue,  // refuses the first send (OK false, rate limited), takes the next (OK true)
  dropMidWrite,     // stores the note, then ends the connection before any answer
  silence,          // stores the note and answers nothing, not even a lookup
};

struct RelayRow {
  std::string name;
  RelayFault fault;
};

void PrintTo(const RelayRow& row, std::ostream* out) {
  *out << row.name;
}

// A relay on a real WebSocket server, scripted by its fault. It keeps each note once, by id,
// as relays do, and records whether its fault fired.
class ScriptedNostrRelay {
 public:
  explicit ScriptedNostrRelay(RelayFault fault) : fault_(fault) {
    server_.setScript(testing::WebSocketScript{
        .respond = [this](const std::string& text, testing::WebSocketPeer& peer) {
          answer(text, peer);
        }});
  }

  [[nodiscard]] std::string url() const { return server_.url(""); }

  [[nodiscard]] int notes() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(stored_.size());
  }
  [[nodiscard]] bool fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }
  [[nodiscard]] std::string frames() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& frame : frames_) out += "  " + frame.substr(0, 200) + "\n";
    return out;
  }

 private:
  void answer(const std::string& text, testing::WebSocketPeer& peer) {
    const Json frame = Json::parse(text, nullptr, false);
    if (!frame.is_array() || frame.empty() || !frame[0].is_string()) return;
    std::lock_guard lock(mutex_);
    frames_.push_back(text);
    // A lookup on the connection that stored a note lags.
    const int connection = peer.number();
    if (frame[0] == "EVENT" && frame.size() >= 2 && frame[1].is_object()) {
      const std::string id = frame[1].value("id", "");
      const Json ok = Json::array({"OK", id, true, ""});
      switch (fault_) {
        case RelayFault::none:
          keep(id, frame[1], connection);
          peer.send(ok.dump());
          break;
        case RelayFault::storesWithoutOk:
        case RelayFault::laggingLookup:
        case RelayFault::silence:
          keep(id, frame[1], connection);
          fired_ |= fault_ != RelayFault::laggingLookup;
          break;
        case RelayFault::okTwice:
          keep(id, frame[1], connection);
          peer.send(ok.dump());
          peer.send(ok.dump());
          fired_ = true;
          break;
        case RelayFault::okFalseThenTrue:
          if (!refused_) {
            refused_ = true;
            fired_ = true;
            peer.send(Json::array({"OK", id, false, "rate-limited: slow down"}).dump());
            break;
          }
          keep(id, frame[1], connection);
          peer.send(ok.dump());
          break;
        case RelayFault::dropMidWrite:
          keep(id, frame[1], connection);
          if (!dropped_) {
            dropped_ = true;
            fired_ = true;
            peer.drop();
          } else {
            peer.send(ok.dump());
          }
          break;
      }
    } else if (frame[0] == "REQ" && frame.size() >= 3 && frame[1].is_string()) {
      if (fault_ == RelayFault::silence) return;
      const Json& filter = frame[2];
      for (const auto& [id, storedOn] : stored_) {
        bool asked = false;
        if (filter.is_object() && filter.contains("ids") && filter["ids"].is_array()) {
          for (const auto& wanted : filter["ids"]) asked |= wanted == id;
        }
        if (!asked) continue;
        if (fault_ == RelayFault::laggingLookup && storedOn == connection) {
          fired_ = true;
          continue;
        }
        const auto event = events_.find(id);
        if (event != events_.end()) {
          peer.send(Json::array({"EVENT", frame[1], event->second}).dump());
        }
      }
      peer.send(Json::array({"EOSE", frame[1]}).dump());
    }
  }

  void keep(const std::string& id, const Json& event, int connection) {
    if (stored_.contains(id)) return;
    stored_.emplace(id, connection);
    events_.emplace(id, event);
  }

  const RelayFault fault_;
  mutable std::mutex mutex_;
  std::map<std::string, int> stored_;  // note id -> the connection it arrived on
  std::map<std::string, Json> events_;
  std::vector<std::string> frames_;
  bool fired_ = false;
  bool refused_ = false;
  bool dropped_ = false;
  testing::LocalWebSocketServer server_;  // last: it stops answering before the state goes
};

ContractSubject nostrSubject(const ScriptedNostrRelay& relay) {
  const NostrKeys keys = NostrKeys::parse(kNoteKey);
  ConnectedAccount account{.id = "nostr:" + keys.publicKeyHex,
                           .platformId = "nostr",
                           .tier = PlatformTier::openApi,
                           .displayName = "Nostr"};
  account.config = Json{{"pubkey", keys.publicKeyHex},
                        {"npub", keys.npub()},
                        {"relays", Json::array({relay.url()})},
                        {"nip96Server", ""}};
  // Short waits: a relay on this machine answers at once or not at all.
  const NostrRelayTimings timings{.connectTimeout = 2000ms,
                                  .openGrace = 100ms,
                                  .firstConfirmWait = 300ms,
                                  .resendConfirmWait = 200ms,
                                  .lookupTimeout = 200ms,
                                  .resendPauses = {20ms, 20ms},
                                  .settleWait = 100ms,
                                  .progressTick = 100ms,
                                  .authWait = 300ms};
  return ContractSubject{
      .fake = nullptr,
      .adapter = std::make_shared<NostrAdapter>(
          NostrAdapterSettings{.timings = timings, .discoveryRelay = relay.url()}),
      .account = account,
      .secrets = {{"privateKey", kNoteKey}},
      .variant = PostVariant{.text = "Harbour lights at dusk #harbour"},
  };
}

class NostrRelayContract : public ::testing::TestWithParam<RelayRow> {};

TEST_P(NostrRelayContract, NeverPostsTwiceAndShowsWhatTheRelayHolds) {
  const RelayRow& row = GetParam();
  testing::ManualClock clock(*parseTimestamp("2026-03-05T10:00:00Z"));
  ScriptedNostrRelay relay(row.fault);
  const ContractSubject subject = nostrSubject(relay);
  CaseLog log;
  SchedulerRun engine(subject, clock, log, 15s);
  const PostTarget target = engine.publish(std::make_shared<CancellationSignal>());
  const int made = relay.notes();
  const std::string story = describe(target) + "; notes on the relay: " + std::to_string(made) +
                            "\nframes:\n" + relay.frames() + "log:\n" + log.text();
  const bool live =
      target.status == TargetStatus::published && target.result && target.result->success;

  if (row.fault == RelayFault::none) {
    EXPECT_EQ(made, 1) << story;
    ASSERT_TRUE(live) << story;
    EXPECT_FALSE(target.result->remoteId.value_or("").empty()) << "no id shown\n" << story;
    EXPECT_FALSE(target.result->remoteUrl.value_or("").empty()) << "no address shown\n" << story;
    std::cout << "[ control  ] Nostr: one note, live as \"" << target.result->remoteId.value_or("")
              << "\" at " << target.result->remoteUrl.value_or("") << "\n";
    return;
  }
  EXPECT_TRUE(relay.fired()) << "the relay's fault never fired\n" << story;
  EXPECT_LE(made, 1) << "a second note\n" << story;
  const bool unknown =
      target.result && target.result->error && target.result->error->outcomeUnknown;
  if (made >= 1) {
    EXPECT_TRUE(live || unknown) << "the note is on the relay\n" << story;
    EXPECT_NE(target.status, TargetStatus::pending) << story;
  } else {
    EXPECT_FALSE(live) << "shown live, but the relay holds nothing\n" << story;
  }
  std::cout << "[ outcome  ] Nostr " << row.name << ": " << describe(target) << "; notes " << made
            << "\n";
}

INSTANTIATE_TEST_SUITE_P(Relays, NostrRelayContract,
                         ::testing::Values(RelayRow{"control", RelayFault::none},
                                           RelayRow{"storesWithoutOk", RelayFault::storesWithoutOk},
                                           RelayRow{"laggingLookup", RelayFault::laggingLookup},
                                           RelayRow{"okTwice", RelayFault::okTwice},
                                           RelayRow{"okFalseThenTrue", RelayFault::okFalseThenTrue},
                                           RelayRow{"dropMidWrite", RelayFault::dropMidWrite},
                                           RelayRow{"silence", RelayFault::silence}),
                         [](const ::testing::TestParamInfo<RelayRow>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tolvara::contract
