#include "fake_matrix.h"

namespace tolvara::testing {
namespace {

void matrixError(httplib::Response& response, int status, const std::string& errcode,
                 const std::string& error, const Json& extra = Json::object()) {
  Json body{{"errcode", errcode}, {"error", error}};
  for (const auto& [key, value] : extra.items()) body[key] = value;
  answerJson(response, status, body);
}

}  // namespace

FakeMatrix::FakeMatrix() {
  auto& s = server_.server();
  s.Get("/.well-known/matrix/client", [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    std::lock_guard lock(mutex_);
    if (!wellKnown) return matrixError(res, 404, "M_NOT_FOUND", "No .well-known found");
    answerJson(res, 200, *wellKnown);
  });
  s.Get("/_matrix/client/versions", [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    answerJson(res, 200, {{"versions", {"v1.10", "v1.11"}}});
  });
  s.Get("/_matrix/client/v3/login", [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    Json flows = Json::array({{{"type", "m.login.sso"}}});
    if (passwordLogin) flows.push_back({{"type", "m.login.password"}});
    answerJson(res, 200, {{"flows", flows}});
  });
  s.Post("/_matrix/client/v3/login", [this](const httplib::Request& req, httplib::Response& res) {
    const SeenRequest seen = log.add(req);
    const Json body = seen.json();
    if (!passwordLogin) return matrixError(res, 400, "M_UNKNOWN", "Unknown login type");
    if (body.value("type", "") != "m.login.password" ||
        body["identifier"].value("type", "") != "m.id.user" ||
        body["identifier"].value("user", "") != kUser || body.value("password", "") != password) {
      return matrixError(res, 403, "M_FORBIDDEN", "Invalid username or password");
    }
    std::lock_guard lock(mutex_);
    Json answer{{"user_id", kUser}, {"access_token", issueToken()}, {"device_id", "DEVICE1"}};
    if (refreshTokens) {
      const std::string refresh = "refresh-" + std::to_string(++counter_);
      refreshTokens_[refresh] = answer["access_token"];
      answer["refresh_token"] = refresh;
      answer["expires_in_ms"] = 300000;
    }
    answerJson(res, 200, answer);
  });
  s.Post("/_matrix/client/v3/refresh", [this](const httplib::Request& req, httplib::Response& res) {
    const SeenRequest seen = log.add(req);
    std::lock_guard lock(mutex_);
    const std::string refresh = seen.json().value("refresh_token", "");
    const auto found = refreshTokens_.find(refresh);
    if (found == refreshTokens_.end()) {
      return matrixError(res, 401, "M_UNKNOWN_TOKEN", "Unknown refresh token",
                         {{"soft_logout", true}});
    }
    tokens_.erase(found->second);
    refreshTokens_.erase(found);
    const std::string access = issueToken();
    const std::string next = "refresh-" + std::to_string(++counter_);
    refreshTokens_[next] = access;
    answerJson(res, 200,
               {{"access_token", access}, {"refresh_token", next}, {"expires_in_ms", 300000}});
  });
  s.Post("/_matrix/client/v3/logout", [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    if (!authorised(req, res)) return;
    std::lock_guard lock(mutex_);
    tokens_.erase(req.get_header_value("Authorization").substr(7));
    answerJson(res, 200, Json::object());
  });
  s.Get("/_matrix/client/v3/account/whoami",
        [this](const httplib::Request& req, httplib::Response& res) {
          log.add(req);
          if (!authorised(req, res)) return;
          answerJson(res, 200, {{"user_id", kUser}, {"device_id", "ELEMENT"}});
        });
  s.Get(R"(/_matrix/client/v3/directory/room/(.+))",
        [this](const httplib::Request& req, httplib::Response& res) {
          log.add(req);
          if (req.matches[1] != kAlias)
            return matrixError(res, 404, "M_NOT_FOUND", "Room alias not found");
          answerJson(res, 200, {{"room_id", kRoom}, {"servers", {"example.org"}}});
        });
  s.Get("/_matrix/client/v3/joined_rooms",
        [this](const httplib::Request& req, httplib::Response& res) {
          log.add(req);
          if (!authorised(req, res)) return;
          std::lock_guard lock(mutex_);
          answerJson(res, 200, {{"joined_rooms", joined ? Json::array({kRoom}) : Json::array()}});
        });
  s.Post(R"(/_matrix/client/v3/join/(.+))",
         [this](const httplib::Request& req, httplib::Response& res) {
           log.add(req);
           if (!authorised(req, res)) return;
           const std::string ref = req.matches[1];
           if (ref != kRoom && ref != kAlias && ref != "!local") {
             return matrixError(res, 403, "M_FORBIDDEN", "You are not invited to this room.");
           }
           std::lock_guard lock(mutex_);
           joined = true;
           answerJson(res, 200, {{"room_id", ref == "!local" ? "!local" : kRoom}});
         });
  s.Get(R"(/_matrix/client/v3/rooms/([^/]+)/state/([^/]+))",
        [this](const httplib::Request& req, httplib::Response& res) {
          log.add(req);
          if (!authorised(req, res)) return;
          const std::string type = req.matches[2];
          std::lock_guard lock(mutex_);
          if (type == "m.room.encryption") {
            if (!encrypted) return matrixError(res, 404, "M_NOT_FOUND", "Event not found.");
            return answerJson(res, 200, {{"algorithm", "m.megolm.v1.aes-sha2"}});
          }
          if (type == "m.room.name") return answerJson(res, 200, {{"name", "Newsroom"}});
          matrixError(res, 404, "M_NOT_FOUND", "Event not found.");
        });
  s.Get("/_matrix/client/v1/media/config",
        [this](const httplib::Request& req, httplib::Response& res) {
          log.add(req);
          if (!authorised(req, res)) return;
          if (!newMediaConfig)
            return matrixError(res, 404, "M_UNRECOGNIZED", "Unrecognized request");
          answerJson(res, 200, {{"m.upload.size", uploadLimit}});
        });
  s.Get("/_matrix/media/v3/config", [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    if (!authorised(req, res)) return;
    answerJson(res, 200, {{"m.upload.size", std::to_string(uploadLimit)}});
  });
  s.Post("/_matrix/media/v3/upload", [this](const httplib::Request& req, httplib::Response& res) {
    log.add(req);
    if (!authorised(req, res)) return;
    if (!req.has_param("filename")) return matrixError(res, 400, "M_UNKNOWN", "No filename");
    if (static_cast<std::int64_t>(req.body.size()) > uploadLimit) {
      return matrixError(res, 413, "M_TOO_LARGE", "Upload request body is too large");
    }
    std::lock_guard lock(mutex_);
    uploads_.push_back(req.get_header_value("Content-Type"));
    answerJson(res, 200, {{"content_uri", "mxc://example.org/media" + std::to_string(++counter_)}});
  });
  s.Put(R"(/_matrix/client/v3/rooms/([^/]+)/send/m\.room\.message/([^/]+))",
        [this](const httplib::Request& req, httplib::Response& res) {
          const SeenRequest seen = log.add(req);
          if (!authorised(req, res)) return;
          const std::string room = req.matches[1];
          const std::string txn = req.matches[2];
          const std::string token = req.get_header_value("Authorization").substr(7);
          bool hold = false;
          std::string eventId;
          {
            std::lock_guard lock(mutex_);
            if (room != kRoom || !joined) {
              return matrixError(res, 403, "M_FORBIDDEN", "User not in room");
            }
            const auto known = transactions_.find(token + "|" + txn);
            if (known != transactions_.end()) {
              return answerJson(res, 200, {{"event_id", known->second}});
            }
            if (!sendAnswers.empty() && passSends > 0) {
              --passSends;
            } else if (!sendAnswers.empty()) {
              const MatrixAnswer answer = sendAnswers.front();
              sendAnswers.pop_front();
              for (const auto& [name, value] : answer.headers) res.set_header(name, value);
              return answerJson(res, answer.status, answer.body);
            }
            eventId = "$event" + std::to_string(++counter_);
            transactions_[token + "|" + txn] = eventId;
            events_.push_back({eventId, room, txn, seen.json()});
            if (loseSends > 0) {
              --loseSends;
              hold = true;
            } else if (idlessSends > 0) {
              --idlessSends;
              return answerJson(res, 200, Json::object());
            }
          }
          if (hold) {
            server_.stopping().waitOpen(std::chrono::seconds(5));
            return;
          }
          answerJson(res, 200, {{"event_id", eventId}});
        });
  server_.start();
}

std::string FakeMatrix::issueToken() {
  const std::string token = "syt_token_" + std::to_string(++counter_);
  tokens_.insert(token);
  return token;
}

void FakeMatrix::grant(const std::string& token) {
  std::lock_guard lock(mutex_);
  tokens_.insert(token);
}

void FakeMatrix::expire(const std::string& token) {
  std::lock_guard lock(mutex_);
  tokens_.erase(token);
  expired_.insert(token);
}

std::set<std::string> FakeMatrix::liveTokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

std::vector<MatrixEvent> FakeMatrix::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeMatrix::uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

bool FakeMatrix::authorised(const httplib::Request& request, httplib::Response& response) {
  const std::string header = request.get_header_value("Authorization");
  if (!header.starts_with("Bearer ")) {
    matrixError(response, 401, "M_MISSING_TOKEN", "Missing access token");
    return false;
  }
  std::lock_guard lock(mutex_);
  const std::string token = header.substr(7);
  if (expired_.contains(token)) {
    matrixError(response, 401, "M_UNKNOWN_TOKEN", "Access token has expired",
                {{"soft_logout", true}});
    return false;
  }
  if (!tokens_.contains(token)) {
    matrixError(response, 401, "M_UNKNOWN_TOKEN", "Invalid access token passed.");
    return false;
  }
  return true;
}

}  // namespace tolvara::testing
