// Apache with mod_dav on 127.0.0.1, from a configuration generated into a temporary folder:
// "/dav/" is a WebDAV tree behind Basic auth, "/public/" serves the same files without a
// login (the public address of a plain WebDAV host).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"

namespace tolvara::testing {

class ApacheWebDavPeer {
 public:
  ApacheWebDavPeer(const std::string& user, const std::string& password);

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  // The folder "/dav/" serves.
  std::filesystem::path root() const { return folder_.path() / "dav"; }
  // Apache's access log: one line per request with method, path and status.
  std::string accessLog() const;

 private:
  TempFolder folder_;
  std::unique_ptr<PeerProcess> process_;
};

}  // namespace tolvara::testing
