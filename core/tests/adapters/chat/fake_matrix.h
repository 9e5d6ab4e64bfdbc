// A Matrix homeserver on 127.0.0.1 with what the Matrix adapter touches: well-known, versions,
// password login and its flows, whoami, refresh, logout, aliases, joins, room state, the two
// media configuration addresses, uploads to mxc://, and room messages whose transaction ids
// make a resend harmless. Refusals carry Matrix's errcode bodies.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat_fixture.h"

namespace tolvara::testing {

struct MatrixAnswer {
  int status = 429;
  Json body = Json::object();
  std::map<std::string, std::string> headers{};
};

struct MatrixEvent {
  std::string eventId;
  std::string roomId;
  std::string transactionId;
  Json content;
};

class FakeMatrix {
 public:
  static constexpr const char* kUser = "@alice:example.org";
  static constexpr const char* kRoom = "!room1:example.org";
  static constexpr const char* kAlias = "#news:example.org";

  FakeMatrix();
  std::string base() const { return server_.url(""); }

  // Set up before the requests that read them.
  std::optional<Json> wellKnown;  // nothing: 404
  bool passwordLogin = true;
  std::string password = "hunter2";
  bool refreshTokens = false;
  bool encrypted = false;
  bool newMediaConfig = true;  // false: the client/v1 address is unknown, as on older servers
  std::int64_t uploadLimit = 104857600;
  bool joined = false;
  int passSends = 0;                     // sends that go through before `sendAnswers` apply
  std::deque<MatrixAnswer> sendAnswers;  // the next room messages answer these
  int loseSends = 0;                     // the next sends post, their answers never arrive
  int idlessSends = 0;                   // the next sends post, their answers carry no event id

  void grant(const std::string& token);
  void expire(const std::string& token);  // a soft logout: the token ends, the device stays
  std::set<std::string> liveTokens() const;
  std::vector<MatrixEvent> events() const;
  std::vector<std::string> uploads() const;  // content types, in order
  RequestLog log;

 private:
  bool authorised(const httplib::Request& request, httplib::Response& response);
  std::string issueToken();

  LocalHttpServer server_;
  mutable std::mutex mutex_;
  std::set<std::string> tokens_;
  std::set<std::string> expired_;
  std::map<std::string, std::string> refreshTokens_;  // refresh -> access
  std::map<std::string, std::string> transactions_;   // token + txn -> event id
  std::vector<MatrixEvent> events_;
  std::vector<std::string> uploads_;
  int counter_ = 0;
};

}  // namespace tolvara::testing
