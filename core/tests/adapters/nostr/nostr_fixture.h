// Shared pieces of the Nostr tests: a context that keeps every log line, short relay timings,
// and scripted relays that answer frames as a test tells them (for what a real relay will not
// do on demand: stay silent, lose an OK, ask for sign-in).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/nostr/nostr_adapter.h"
#include "model/post_variant.h"
#include "support/temp_folder.h"

namespace tolvara {

// A hex key for the tests; the nsec form of the same key is what users paste.
inline constexpr const char* kNostrTestKey =
    "7f7ff03d123792d6ac594bfa67bf6d0c0ab55b6b1fdb6249303fe861f1ccba9a";

class ScriptedRelayConnection;

// One scripted relay: `onFrame` sees every frame the client writes and may answer through
// `reply`. Thread-safe.
struct ScriptedRelay {
  std::function<void(const Json& frame, ScriptedRelay& relay)> onFrame;
  std::mutex mutex;
  std::vector<Json> frames;
  std::vector<NostrEvent> stored;
  ScriptedRelayConnection* connection = nullptr;

  void reply(const Json& frame);
  void drop();  // the relay ends the connection
  std::size_t count(const std::string& type);
  // Stores the event and answers a REQ for its id as a relay holding it would.
  void keep(const NostrEvent& event);
  void answerQuery(const Json& request);
};

class ScriptedRelayConnection : public RelayConnection {
 public:
  explicit ScriptedRelayConnection(ScriptedRelay& relay) : relay_(relay) {}
  ~ScriptedRelayConnection() override;
  void listen(Handlers handlers) override { handlers_ = std::move(handlers); }
  void send(const std::string& text) override;
  void close() override;
  void deliver(const std::string& text);
  void end();

 private:
  ScriptedRelay& relay_;
  Handlers handlers_;
  std::mutex mutex_;
  bool closed_ = false;
};

class NostrFixture : public ::testing::Test {
 protected:
  static NostrRelayTimings fastTimings();
  // Scripted relays by address; any other address cannot be reached.
  RelayConnector scriptedConnector();
  ScriptedRelay& relay(const std::string& url);

  std::unique_ptr<AdapterContext> makeContext();
  Logger logger();
  static PostVariant post(const std::string& text);
  static PostVariant thread(const std::vector<std::string>& parts);
  ConnectedAccount account(const std::vector<std::string>& relays,
                           const std::string& mediaServer = "");
  AccountSecrets secrets() const { return {{"privateKey", kNostrTestKey}}; }
  // Every log line, progress line and error text must be free of the private key.
  void expectKeyNeverShown(const std::vector<std::string>& extra = {});
  std::vector<std::string> logLines();

  Clock clock_ = systemClock;  // the time notes are signed at
  std::map<std::string, std::unique_ptr<ScriptedRelay>> relays_;
  std::mutex logMutex_;
  std::vector<std::string> logs_;
  std::vector<std::string> progress_;
  std::map<std::string, std::string> files_;
  testing::TempFolder folder_;
};

}  // namespace tolvara
