#include "support/s3rver_peer.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "support/test_fixtures.h"
#include "util/digest.h"

namespace tolvara::testing {
namespace fs = std::filesystem;

namespace {

fs::path peersHome() {
  if (const char* home = std::getenv("TOLVARA_PEERS_DIR"); home && *home) return home;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    return fs::path(cache) / "tolvara" / "peers";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/tmp") / ".cache" / "tolvara" / "peers";
}

// "<peer>-<version>-<first 12 hex digits of the SHA-256 of the lock file followed by the peer's
// .npmrc, prepare and finish files, those it has>", as scripts/peers names it.
fs::path peerFolder(const std::string& name, const fs::path& source) {
  const std::string manifest = readWholeFile(source / "package.json");
  std::smatch version;
  // A peer named after its package pins that package; one of several packages gives its own
  // version.
  if (!std::regex_search(manifest, version, std::regex("\"" + name + "\": *\"([^\"]*)\"")) &&
      !std::regex_search(manifest, version, std::regex("\n  \"version\": *\"([^\"]*)\""))) {
    throw std::runtime_error("no version of " + name + " in " + (source / "package.json").string());
  }
  std::string hashed = readWholeFile(source / "package-lock.json");
  for (const char* shaping : {".npmrc", "prepare", "finish"})
    hashed += readWholeFile(source / shaping);
  const std::string lockHash = sha256Hex(hashed).substr(0, 12);
  return peersHome() / (name + "-" + version[1].str() + "-" + lockHash);
}

}  // namespace

fs::path installedPeer(const std::string& name) {
  const fs::path tests = testFixtures().parent_path();
  const fs::path folder = peerFolder(name, tests / "peers" / name);
  if (!fs::exists(folder / ".installed")) {
    const fs::path script = tests.parent_path().parent_path() / "scripts" / "peers";
    const std::string command = "'" + script.string() + "' '" + name + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(folder / ".installed")) {
      throw std::runtime_error("the test peer " + name + " could not be installed (" +
                               script.string() + ")");
    }
  }
  return folder;
}

S3rverPeer::S3rverPeer(const std::string& bucket) : bucket_(bucket) {
  const fs::path bin = installedPeer("s3rver") / "node_modules" / ".bin";
  const std::string data = (data_.path() / "data").string();
  process_ = std::make_unique<PeerProcess>((bin / "s3rver").string(),
                                           [&](int port) {
                                             return std::vector<std::string>{"-d",
                                                                             data,
                                                                             "-a",
                                                                             "127.0.0.1",
                                                                             "-p",
                                                                             std::to_string(port),
                                                                             "--no-vhost-buckets",
                                                                             "--configure-bucket",
                                                                             bucket};
                                           },
                                           PeerProcess::Port::any, data_.path() / "s3rver.log");
}

std::string S3rverPeer::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(process_->port());
}

bool S3rverPeer::hasObject(const std::string& key) const {
  // s3rver keeps each object as "<key>._S3rver_object" under the bucket's folder.
  return fs::exists(data_.path() / "data" / bucket_ / (key + "._S3rver_object"));
}

}  // namespace tolvara::testing
