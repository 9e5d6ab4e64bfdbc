// A real Ghost 5 (npm ghost, pinned in tests/peers/ghost) on 127.0.0.1 with SQLite and a fresh
// content folder, set up with an owner and one custom integration whose Admin API key the tests
// use. Installed once per machine by scripts/peers; one server serves a whole test program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"

namespace tolvara::testing {

class GhostPeer {
 public:
  // The program's one server, started on first use.
  static GhostPeer& shared();

  GhostPeer();

  // "http://127.0.0.1:<port>", the site and its Admin API URL alike.
  std::string site() const;
  // The integration's Admin API key, "id:secret".
  const std::string& adminKey() const { return adminKey_; }
  // A file the site stored under its content folder, from its public address.
  std::filesystem::path contentFile(const std::string& url) const;
  // What the server wrote so far, for a failing test to show.
  std::string log() const;

 private:
  TempFolder data_;
  std::unique_ptr<PeerProcess> process_;
  std::string adminKey_;
};

}  // namespace tolvara::testing
