// An AT Protocol personal data server (npm @atproto/pds, pinned in tests/peers/atproto-pds)
// with a PLC directory of its own in memory, running on 127.0.0.1 with a fresh data folder.
// One server serves a whole test program; accounts get handles under ".test".
#pragma once

#include <memory>
#include <string>

#include "support/peer_process.h"
#include "support/temp_folder.h"
#include "util/json.h"

namespace tolvara::testing {

struct PdsAccount {
  std::string did;
  std::string handle;
  std::string password;     // the main password
  std::string accessJwt;    // of the main password's session
  std::string appPassword;  // "xxxx-xxxx-xxxx-xxxx"
};

class AtprotoPdsPeer {
 public:
  // The program's one server, started on first use.
  static AtprotoPdsPeer& shared();

  AtprotoPdsPeer();
  // "http://localhost:<port>", the address the server names in its DID documents.
  std::string endpoint() const;
  // A new account with an app password; `name` becomes "<name>-<n>.test".
  PdsAccount createAccount(const std::string& name);
  // The records of one collection of a repository, newest first, as the server answers.
  Json listRecords(const std::string& did, const std::string& collection);
  // The answer of an XRPC call, status and body; throws when the server cannot be reached.
  Json call(const std::string& method, const std::string& nsid, const std::string& query,
            const Json& body, const std::string& bearer, int* status = nullptr);

 private:
  TempFolder data_;
  std::unique_ptr<PeerProcess> process_;
  int accounts_ = 0;
};

}  // namespace tolvara::testing
