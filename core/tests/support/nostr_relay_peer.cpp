#include "support/nostr_relay_peer.h"

#include <filesystem>

#include "support/s3rver_peer.h"
#include "support/test_fixtures.h"

namespace tolvara::testing {

namespace fs = std::filesystem;

NostrRelayPeer& NostrRelayPeer::first() {
  static NostrRelayPeer peer;
  return peer;
}

NostrRelayPeer& NostrRelayPeer::second() {
  static NostrRelayPeer peer;
  return peer;
}

NostrRelayPeer::NostrRelayPeer() {
  const fs::path installed = installedPeer("nostr-relay");
  const fs::path script = testFixtures().parent_path() / "peers" / "nostr-relay" / "start.js";
  const std::string data = data_.path().string();
  process_ = std::make_unique<PeerProcess>(
      "node",
      [&](int port) {
        return std::vector<std::string>{script.string(), installed.string(), data,
                                        std::to_string(port)};
      },
      PeerProcess::Port::chosen, data_.path() / "relay.log", std::chrono::seconds(60));
}

std::string NostrRelayPeer::endpoint() const {
  return "ws://127.0.0.1:" + std::to_string(process_->port());
}

}  // namespace tolvara::testing
