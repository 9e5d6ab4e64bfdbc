// The S3 emulator s3rver (from the npm registry, pinned in tests/peers/s3rver) running on
// 127.0.0.1 with one bucket. It checks Signature Version 4 on every signed request. The package
// is installed once per machine by scripts/peers, outside the checkout.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"

namespace tolvara::testing {

class S3rverPeer {
 public:
  // The emulator's built-in credentials.
  static constexpr const char* kAccessKeyId = "S3RVER";
  static constexpr const char* kSecretAccessKey = "S3RVER";

  explicit S3rverPeer(const std::string& bucket);

  // "http://127.0.0.1:<port>".
  std::string endpoint() const;
  const std::string& bucket() const { return bucket_; }
  // Whether the emulator holds the object (read from its data folder).
  bool hasObject(const std::string& key) const;

 private:
  TempFolder data_;
  std::string bucket_;
  std::unique_ptr<PeerProcess> process_;
};

// The folder scripts/peers installs test peer `name` into (named for its version and lock
// file); runs the script first when that folder is not there yet.
std::filesystem::path installedPeer(const std::string& name);

}  // namespace tolvara::testing
