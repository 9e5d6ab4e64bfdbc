// A real WordPress (Debian's package) on 127.0.0.1: MariaDB with a fresh database in a
// temporary folder, the site served by PHP's built-in server, an administrator with an
// application password made from the command line. Start it once per test binary.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"

namespace tolvara::testing {

class WordPressPeer {
 public:
  WordPressPeer();
  ~WordPressPeer();

  // Whether Debian's wordpress, MariaDB and PHP are installed (scripts/deps installs them).
  static bool available();

  // "http://127.0.0.1:<port>"
  std::string site() const;
  const std::string& username() const { return username_; }
  // As WordPress shows it: in groups separated by spaces.
  const std::string& applicationPassword() const { return applicationPassword_; }

  // Pretty permalinks ("/%postname%/") or the plain form, where the REST API is reached only
  // as "?rest_route=".
  void usePrettyPermalinks(bool on) const;
  // Runs PHP with WordPress loaded and returns what it printed.
  std::string php(const std::string& code) const;
  // A new user of `role` with an application password; returns the password.
  std::string addUser(const std::string& login, const std::string& role) const;

 private:
  TempFolder folder_;
  std::unique_ptr<PeerProcess> database_;
  std::unique_ptr<PeerProcess> server_;
  std::string username_ = "admin";
  std::string applicationPassword_;
};

}  // namespace tolvara::testing
