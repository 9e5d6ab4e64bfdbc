// A personal site on 127.0.0.1 whose Micropub endpoint is the npm package micropub-express
// (pinned in tests/peers/micropub), with a small IndieAuth server, a media endpoint and a page
// that reads back what the site stored. Installed once per machine by scripts/peers.
#pragma once

#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"
#include "util/json.h"

namespace tolvara::testing {

class MicropubPeer {
 public:
  MicropubPeer();

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;
  // {"posts": [...], "media": [...], "revoked": [...], "tokenRequests": [...],
  //  "authRequests": [...]} as the site holds them now.
  Json stored() const;
  std::string log() const;

 private:
  TempFolder data_;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace tolvara::testing
