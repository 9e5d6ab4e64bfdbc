// A Nostr relay (npm @nostr-relay/*, pinned in tests/peers/nostr-relay) on 127.0.0.1 with a fresh
// SQLite file; it checks event ids and signatures as public relays do.
#pragma once

#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"

namespace tolvara::testing {

class NostrRelayPeer {
 public:
  // Two relays for the whole test program, started on first use.
  static NostrRelayPeer& first();
  static NostrRelayPeer& second();

  NostrRelayPeer();
  // "ws://127.0.0.1:<port>"
  std::string endpoint() const;

 private:
  TempFolder data_;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace tolvara::testing
