#include "support/ghost_peer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "support/s3rver_peer.h"
#include "support/test_fixtures.h"
#include "util/json.h"

namespace tolvara::testing {

namespace fs = std::filesystem;

GhostPeer& GhostPeer::shared() {
  static GhostPeer peer;
  return peer;
}

GhostPeer::GhostPeer() {
  const fs::path installed = installedPeer("ghost");
  const fs::path script = testFixtures().parent_path() / "peers" / "ghost" / "start.js";
  const fs::path data = data_.path() / "data";
  process_ = std::make_unique<PeerProcess>(
      "node",
      [&](int port) {
        // A port taken meanwhile makes the program exit; the next try starts from a clean folder.
        fs::remove_all(data);
        fs::create_directories(data);
        return std::vector<std::string>{script.string(), installed.string(), data.string(),
                                        std::to_string(port)};
      },
      PeerProcess::Port::chosen, data_.path() / "ghost.log", std::chrono::seconds(120));

  // The server listens before the site is set up; the key file marks the end of the set-up.
  const fs::path keyFile = data / "admin-key.json";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::mutex mutex;
  std::condition_variable never;
  while (!fs::exists(keyFile)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Ghost was not set up in time: " +
                               readWholeFile(data_.path() / "ghost.log"));
    }
    std::unique_lock lock(mutex);
    never.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
  }
  const Json keys = Json::parse(readWholeFile(keyFile));
  adminKey_ = keys.at("adminKey").get<std::string>();
}

std::string GhostPeer::site() const {
  return "http://127.0.0.1:" + std::to_string(process_->port());
}

std::string GhostPeer::log() const {
  return readWholeFile(data_.path() / "ghost.log");
}

fs::path GhostPeer::contentFile(const std::string& url) const {
  const std::string prefix = site() + "/content/";
  if (!url.starts_with(prefix)) return {};
  return data_.path() / "data" / "content" / url.substr(prefix.size());
}

}  // namespace tolvara::testing
