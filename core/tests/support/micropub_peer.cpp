#include "support/micropub_peer.h"

#include <httplib.h>

#include <stdexcept>

#include "support/s3rver_peer.h"
#include "support/test_fixtures.h"

namespace tolvara::testing {
namespace fs = std::filesystem;

MicropubPeer::MicropubPeer() {
  const fs::path installed = installedPeer("micropub");
  const fs::path script = testFixtures().parent_path() / "peers" / "micropub" / "start.js";
  process_ = std::make_unique<PeerProcess>(
      "node",
      [&](int port) {
        return std::vector<std::string>{script.string(), installed.string(), std::to_string(port)};
      },
      PeerProcess::Port::chosen, data_.path() / "micropub.log");
}

std::string MicropubPeer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(process_->port()) + path;
}

Json MicropubPeer::stored() const {
  httplib::Client client("127.0.0.1", process_->port());
  const auto answer = client.Get("/_stored");
  if (!answer || answer->status != 200)
    throw std::runtime_error("the Micropub peer did not answer");
  return Json::parse(answer->body);
}

std::string MicropubPeer::log() const {
  return readWholeFile(data_.path() / "micropub.log");
}

}  // namespace tolvara::testing
