#include "support/s3rver_peer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/test_fixtures.h"

namespace tolvara::testing {
namespace fs = std::filesystem;

namespace {

fs::path executableFolder() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// Holds an exclusive lock on a file for as long as it lives.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
      throw std::runtime_error("cannot lock " + path.string());
  }
  ~FileLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string installedPeerBin() {
  const fs::path source = testFixtures() / ".." / "peers";
  const fs::path target = executableFolder() / "peers";
  fs::create_directories(target);
  FileLock lock(target / ".install-lock");
  const std::string wantedLock = readWholeFile(source / "package-lock.json");
  const fs::path bin = target / "node_modules" / ".bin";
  if (readWholeFile(target / "installed-lock.json") == wantedLock && fs::exists(bin / "s3rver")) {
    return bin.string();
  }
  fs::copy_file(source / "package.json", target / "package.json",
                fs::copy_options::overwrite_existing);
  fs::copy_file(source / "package-lock.json", target / "package-lock.json",
                fs::copy_options::overwrite_existing);
  const std::string command = "npm ci --prefix '" + target.string() +
                              "' --no-audit --no-fund --loglevel=error > '" +
                              (target / "npm.log").string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("npm ci of the test peers failed: " +
                             readWholeFile(target / "npm.log"));
  }
  fs::copy_file(source / "package-lock.json", target / "installed-lock.json",
                fs::copy_options::overwrite_existing);
  return bin.string();
}

S3rverPeer::S3rverPeer(const std::string& bucket) : bucket_(bucket) {
  const std::string bin = installedPeerBin();
  const int port = freeLoopbackPort();
  process_ = std::make_unique<PeerProcess>(
      bin + "/s3rver",
      std::vector<std::string>{"-d", (data_.path() / "data").string(), "-a", "127.0.0.1", "-p",
                               std::to_string(port), "--no-vhost-buckets", "--configure-bucket",
                               bucket},
      port, data_.path() / "s3rver.log");
}

std::string S3rverPeer::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(process_->port());
}

bool S3rverPeer::hasObject(const std::string& key) const {
  // s3rver keeps each object as "<key>._S3rver_object" under the bucket's folder.
  return fs::exists(data_.path() / "data" / bucket_ / (key + "._S3rver_object"));
}

}  // namespace tolvara::testing
