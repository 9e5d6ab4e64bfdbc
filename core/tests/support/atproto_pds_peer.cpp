#include "support/atproto_pds_peer.h"

#include <httplib.h>

#include <filesystem>
#include <stdexcept>

#include "support/s3rver_peer.h"
#include "support/test_fixtures.h"

namespace tolvara::testing {

namespace fs = std::filesystem;

AtprotoPdsPeer& AtprotoPdsPeer::shared() {
  static AtprotoPdsPeer peer;
  return peer;
}

AtprotoPdsPeer::AtprotoPdsPeer() {
  const fs::path installed = installedPeer("atproto-pds");
  const fs::path script = testFixtures().parent_path() / "peers" / "atproto-pds" / "start.js";
  const std::string data = (data_.path() / "data").string();
  fs::create_directories(data);
  process_ = std::make_unique<PeerProcess>(
      "node",
      [&](int port) {
        return std::vector<std::string>{script.string(), installed.string(), data,
                                        std::to_string(port)};
      },
      PeerProcess::Port::chosen, data_.path() / "pds.log", std::chrono::seconds(90));
}

std::string AtprotoPdsPeer::endpoint() const {
  return "http://localhost:" + std::to_string(process_->port());
}

Json AtprotoPdsPeer::call(const std::string& method, const std::string& nsid,
                          const std::string& query, const Json& body, const std::string& bearer,
                          int* status) {
  httplib::Client client("127.0.0.1", process_->port());
  client.set_read_timeout(30, 0);
  httplib::Headers headers;
  if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
  const std::string path = "/xrpc/" + nsid + (query.empty() ? "" : "?" + query);
  const auto answer = method == "GET" ? client.Get(path, headers)
                                      : client.Post(path, headers, body.dump(), "application/json");
  if (!answer) throw std::runtime_error("the PDS did not answer " + nsid);
  if (status) *status = answer->status;
  const Json parsed = Json::parse(answer->body, nullptr, false);
  return parsed.is_discarded() ? Json::object() : parsed;
}

PdsAccount AtprotoPdsPeer::createAccount(const std::string& name) {
  PdsAccount account;
  account.handle = name + "-" + std::to_string(++accounts_) + ".test";
  account.password = "main-password-" + std::to_string(accounts_);
  int status = 0;
  const Json created = call("POST", "com.atproto.server.createAccount", "",
                            Json{{"handle", account.handle},
                                 {"email", account.handle + "@example.test"},
                                 {"password", account.password}},
                            "", &status);
  if (status != 200) throw std::runtime_error("createAccount failed: " + created.dump());
  account.did = created.at("did").get<std::string>();
  account.accessJwt = created.at("accessJwt").get<std::string>();
  const Json app = call("POST", "com.atproto.server.createAppPassword", "",
                        Json{{"name", "TOLVARA"}}, account.accessJwt, &status);
  if (status != 200) throw std::runtime_error("createAppPassword failed: " + app.dump());
  account.appPassword = app.at("password").get<std::string>();
  return account;
}

Json AtprotoPdsPeer::listRecords(const std::string& did, const std::string& collection) {
  int status = 0;
  Json answer =
      call("GET", "com.atproto.repo.listRecords",
           "repo=" + did + "&collection=" + collection + "&limit=100", Json(), "", &status);
  if (status != 200) throw std::runtime_error("listRecords failed: " + answer.dump());
  return answer;
}

}  // namespace tolvara::testing
