#include "support/fake_linkedin_server.h"

#include <algorithm>
#include <thread>

#include "util/percent_encoding.h"

namespace tolvara::testing {
namespace {

// LinkedIn's error body.
Json fakeLinkedInError(int status, const std::string& code, const std::string& message) {
  return Json{{"status", status}, {"code", code}, {"message", message}};
}

std::string fakeLinkedInParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

void fakeLinkedInJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

FakeLinkedInServer::FakeLinkedInServer() {
  routes();
  server_.start();
}

FakeLinkedInServer::~FakeLinkedInServer() {
  server_.stop();
}

std::string FakeLinkedInServer::base() const {
  return "http://127.0.0.1:" + std::to_string(server_.port());
}

void FakeLinkedInServer::configure(const std::function<void(FakeLinkedInConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

void FakeLinkedInServer::grantToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  tokens_.insert(token);
}

void FakeLinkedInServer::queueAnswer(const std::string& method, const std::string& path,
                                     FakeLinkedInAnswer answer) {
  std::lock_guard lock(mutex_);
  queued_[method + " " + path].push_back(std::move(answer));
}

std::vector<Json> FakeLinkedInServer::posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

std::vector<FakeLinkedInUpload> FakeLinkedInServer::uploads() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeLinkedInUpload> out;
  for (const auto& urn : uploadOrder_) out.push_back(uploads_.at(urn));
  return out;
}

std::vector<std::string> FakeLinkedInServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::map<std::string, std::string>> FakeLinkedInServer::tokenRequests() const {
  std::lock_guard lock(mutex_);
  return tokenRequests_;
}

int FakeLinkedInServer::creates() const {
  std::lock_guard lock(mutex_);
  return creates_;
}

int FakeLinkedInServer::statusChecks() const {
  std::lock_guard lock(mutex_);
  return statusChecks_;
}

bool FakeLinkedInServer::restAllowed(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  const std::string auth = req.get_header_value("Authorization");
  if (auth.rfind("Bearer ", 0) != 0 || !tokens_.contains(auth.substr(7))) {
    fakeLinkedInJson(res, 401,
                     Json{{"status", 401},
                          {"serviceErrorCode", 65600},
                          {"code", "INVALID_ACCESS_TOKEN"},
                          {"message", "Invalid access token"}});
    return false;
  }
  if (req.path.rfind("/rest/", 0) == 0) {
    const std::string version = req.get_header_value("LinkedIn-Version");
    if (version.empty()) {
      fakeLinkedInJson(res, 400,
                       fakeLinkedInError(400, "VERSION_MISSING",
                                         "A version must be present. Please specify a version by "
                                         "adding the LinkedIn-Version header."));
      return false;
    }
    if (!config_.activeVersions.contains(version)) {
      fakeLinkedInJson(res, 426,
                       fakeLinkedInError(426, "NONEXISTENT_VERSION",
                                         "Requested version " + version + " is not active"));
      return false;
    }
    if (req.get_header_value("X-Restli-Protocol-Version") != "2.0.0") {
      fakeLinkedInJson(
          res, 400,
          fakeLinkedInError(400, "ILLEGAL_ARGUMENT", "Rest.li protocol version 2.0.0 is required"));
      return false;
    }
  }
  log_.push_back(req.method + " " + req.path);
  return true;
}

bool FakeLinkedInServer::answerQueued(const std::string& method, const std::string& path,
                                      httplib::Response& res) {
  std::lock_guard lock(mutex_);
  auto found = queued_.find(method + " " + path);
  if (found == queued_.end() || found->second.empty()) return false;
  const FakeLinkedInAnswer answer = found->second.front();
  found->second.pop_front();
  for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value.c_str());
  fakeLinkedInJson(res, answer.status, answer.body);
  return true;
}

void FakeLinkedInServer::issueTokens(httplib::Response& res) {
  const std::string n = std::to_string(++nextId_);
  tokens_.insert("AQ-access-" + n);
  Json body{{"access_token", "AQ-access-" + n},
            {"expires_in", 5183999},
            {"scope", "email,openid,profile,w_member_social"}};
  if (config_.refreshTokens) {
    refreshTokens_.insert("AQ-refresh-" + n);
    body["refresh_token"] = "AQ-refresh-" + n;
    body["refresh_token_expires_in"] = 31535999;
  }
  fakeLinkedInJson(res, 200, body);
}

void FakeLinkedInServer::routes() {
  auto& s = server_.server();

  s.Post("/rest/images", [this](const httplib::Request& req, httplib::Response& res) {
    if (!restAllowed(req, res) || answerQueued("POST", "images", res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    if (fakeLinkedInParam(req, "action") != "initializeUpload" || !body.is_object() ||
        body.value("/initializeUploadRequest/owner"_json_pointer, "") !=
            "urn:li:person:" + config_.member) {
      fakeLinkedInJson(res, 403,
                       fakeLinkedInError(403, "ACCESS_DENIED",
                                         "Not enough permissions to access: images.CREATE"));
      return;
    }
    const std::string id = std::to_string(++nextId_);
    FakeLinkedInUpload upload{.urn = "urn:li:image:D4E" + id, .kind = "image"};
    uploads_[upload.urn] = upload;
    uploadOrder_.push_back(upload.urn);
    fakeLinkedInJson(res, 200,
                     Json{{"value",
                           {{"uploadUrlExpiresAt", 1'900'000'000'000},
                            {"uploadUrl", base() + "/dms-uploads/image/" + id + "?sig=Zm9v"},
                            {"image", upload.urn}}}});
  });

  s.Put(R"(/dms-uploads/image/([0-9]+))",
        [this](const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader& reader) {
          if (!restAllowed(req, res)) return;
          FakeLinkedInUpload received;
          reader([&](const char* data, std::size_t length) {
            received.receivedBytes += static_cast<std::int64_t>(length);
            if (received.start.size() < 64)
              received.start.append(data, std::min<std::size_t>(length, 64));
            return true;
          });
          std::lock_guard lock(mutex_);
          auto found = uploads_.find("urn:li:image:D4E" + std::string(req.matches[1]));
          if (found == uploads_.end() || received.receivedBytes == 0) {
            fakeLinkedInJson(res, 400, fakeLinkedInError(400, "ILLEGAL_ARGUMENT", "bad upload"));
            return;
          }
          found->second.receivedBytes = received.receivedBytes;
          found->second.start = received.start;
          found->second.contentType = req.get_header_value("Content-Type");
          found->second.partBytes.push_back(received.receivedBytes);
          found->second.uploaded = true;
          res.status = 201;
        });

  s.Post("/rest/videos", [this](const httplib::Request& req, httplib::Response& res) {
    if (!restAllowed(req, res)) return;
    const std::string action = fakeLinkedInParam(req, "action");
    if (answerQueued("POST", "videos " + action, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    if (action == "initializeUpload") {
      const Json request =
          body.is_object() ? body.value("initializeUploadRequest", Json()) : Json();
      if (!request.is_object() || request.value("owner", "") != "urn:li:person:" + config_.member ||
          !request.contains("fileSizeBytes") || !request["fileSizeBytes"].is_number_integer()) {
        fakeLinkedInJson(res, 422,
                         Json{{"status", 422},
                              {"message", "Request body validation failed"},
                              {"errorDetails",
                               {{"inputErrors",
                                 {{{"code", "MISSING_FIELD"},
                                   {"description", "fileSizeBytes and owner are required"}}}}}}});
        return;
      }
      const std::string id = std::to_string(++nextId_);
      FakeLinkedInUpload upload{.urn = "urn:li:video:C5F" + id,
                                .kind = "video",
                                .declaredBytes = request["fileSizeBytes"].get<std::int64_t>()};
      Json instructions = Json::array();
      const std::int64_t part = config_.videoPartBytes;
      for (std::int64_t first = 0, n = 0; first < upload.declaredBytes; first += part, ++n) {
        const std::int64_t last = std::min(first + part, upload.declaredBytes) - 1;
        instructions.push_back(
            Json{{"uploadUrl", base() + "/dms-uploads/video/" + id + "/" + std::to_string(n) +
                                   "?ca=vector_ads&sig=YmFy"},
                 {"firstByte", first},
                 {"lastByte", last}});
      }
      upload.partBytes.assign(instructions.size(), -1);
      upload.etags.assign(instructions.size(), "");
      uploads_[upload.urn] = upload;
      uploadOrder_.push_back(upload.urn);
      fakeLinkedInJson(res, 200,
                       Json{{"value",
                             {{"uploadUrlsExpireAt", 1'900'000'000'000},
                              {"video", upload.urn},
                              {"uploadInstructions", instructions},
                              {"uploadToken", "token-" + id}}}});
      return;
    }
    if (action == "finalizeUpload") {
      const Json request = body.is_object() ? body.value("finalizeUploadRequest", Json()) : Json();
      auto found = uploads_.find(request.is_object() ? request.value("video", "") : "");
      if (found == uploads_.end()) {
        fakeLinkedInJson(res, 404, fakeLinkedInError(404, "NOT_FOUND", "No such video"));
        return;
      }
      FakeLinkedInUpload& upload = found->second;
      const std::string id = upload.urn.substr(std::string("urn:li:video:C5F").size());
      std::vector<std::string> sent;
      for (const Json& etag : request.value("uploadedPartIds", Json::array())) {
        sent.push_back(etag.is_string() ? etag.get<std::string>() : "");
      }
      std::vector<std::string> expected;
      for (const std::string& etag : upload.etags) {
        expected.push_back(etag.substr(1, etag.size() - 2));  // LinkedIn wants them unquoted
      }
      if (request.value("uploadToken", "") != "token-" + id || sent != expected ||
          upload.receivedBytes != upload.declaredBytes) {
        fakeLinkedInJson(res, 400,
                         fakeLinkedInError(400, "ILLEGAL_ARGUMENT",
                                           "uploadedPartIds do not match the uploaded parts"));
        return;
      }
      upload.uploaded = true;
      upload.pollsLeft = config_.processingPolls;
      upload.fails = config_.processingFails;
      res.status = 200;
      return;
    }
    fakeLinkedInJson(res, 400, fakeLinkedInError(400, "ILLEGAL_ARGUMENT", "unknown action"));
  });

  s.Put(R"(/dms-uploads/video/([0-9]+)/([0-9]+))", [this](const httplib::Request& req,
                                                          httplib::Response& res,
                                                          const httplib::ContentReader& reader) {
    std::int64_t bytes = 0;
    std::string start;
    reader([&](const char* data, std::size_t length) {
      bytes += static_cast<std::int64_t>(length);
      if (start.size() < 64) start.append(data, std::min<std::size_t>(length, 64));
      return true;
    });
    std::lock_guard lock(mutex_);
    log_.push_back(req.method + " " + req.path);
    // Pre-signed: the address is the credential, and a bearer token here is refused.
    if (!req.get_header_value("Authorization").empty() ||
        req.get_header_value("Content-Type") != "application/octet-stream") {
      fakeLinkedInJson(res, 400, fakeLinkedInError(400, "ILLEGAL_ARGUMENT", "bad part request"));
      return;
    }
    auto found = uploads_.find("urn:li:video:C5F" + std::string(req.matches[1]));
    const auto part = static_cast<std::size_t>(std::stoul(req.matches[2]));
    if (found == uploads_.end() || part >= found->second.etags.size()) {
      fakeLinkedInJson(res, 404, fakeLinkedInError(404, "NOT_FOUND", "no such part"));
      return;
    }
    FakeLinkedInUpload& upload = found->second;
    const std::int64_t first = static_cast<std::int64_t>(part) * config_.videoPartBytes;
    const std::int64_t expected =
        std::min(first + config_.videoPartBytes, upload.declaredBytes) - first;
    if (bytes != expected) {
      fakeLinkedInJson(res, 400, fakeLinkedInError(400, "ILLEGAL_ARGUMENT", "wrong part size"));
      return;
    }
    if (upload.partBytes[part] < 0) upload.receivedBytes += bytes;
    upload.partBytes[part] = bytes;
    if (part == 0) upload.start = start;
    upload.contentType = req.get_header_value("Content-Type");
    upload.etags[part] =
        "\"etag-" + std::string(req.matches[1]) + "-" + std::to_string(part) + "\"";
    res.set_header("ETag", upload.etags[part].c_str());
    res.status = 200;
  });

  s.Get(R"(/rest/videos/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    if (!restAllowed(req, res) || answerQueued("GET", "video status", res)) return;
    std::lock_guard lock(mutex_);
    ++statusChecks_;
    if (config_.statusFailure) {
      fakeLinkedInJson(res, *config_.statusFailure,
                       fakeLinkedInError(*config_.statusFailure, "FAILURE", "status refused"));
      return;
    }
    auto found = uploads_.find(percentDecode(std::string(req.matches[1]), false));
    if (found == uploads_.end()) {
      fakeLinkedInJson(res, 404, fakeLinkedInError(404, "NOT_FOUND", "No such video"));
      return;
    }
    FakeLinkedInUpload& upload = found->second;
    std::string status = "AVAILABLE";
    Json body{{"id", upload.urn}};
    if (upload.fails) {
      status = "PROCESSING_FAILED";
      body["processingFailureReason"] = "Video codec is not supported";
    } else if (upload.pollsLeft > 0) {
      --upload.pollsLeft;
      status = "PROCESSING";
    }
    body["status"] = status;
    fakeLinkedInJson(res, 200, body);
  });

  s.Post("/rest/posts", [this](const httplib::Request& req, httplib::Response& res) {
    if (!restAllowed(req, res)) return;
    int number = 0;
    {
      std::lock_guard lock(mutex_);
      number = ++creates_;
      if (auto failure = config_.failCreates.find(number); failure != config_.failCreates.end()) {
        for (const auto& [name, value] : failure->second.headers) {
          res.set_header(name.c_str(), value.c_str());
        }
        fakeLinkedInJson(res, failure->second.status, failure->second.body);
        return;
      }
    }
    if (answerQueued("POST", req.path, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    std::string id;
    std::chrono::milliseconds hold{0};
    {
      std::lock_guard lock(mutex_);
      const auto invalid = [&](const std::string& field) {
        fakeLinkedInJson(res, 422,
                         Json{{"status", 422},
                              {"message", "Field Value validation failed in REQUEST_BODY"},
                              {"errorDetails",
                               {{"inputErrors",
                                 {{{"code", "INVALID_VALUE"},
                                   {"description", "Invalid value for field"},
                                   {"input", {{"inputPath", {{"fieldPath", field}}}}}}}}}}});
      };
      if (!body.is_object()) return invalid("");
      if (body.value("author", "") != "urn:li:person:" + config_.member) {
        fakeLinkedInJson(res, 403,
                         fakeLinkedInError(403, "ACCESS_DENIED",
                                           "Not enough permissions to access: posts.CREATE"));
        return;
      }
      if (!body.contains("commentary") || !body["commentary"].is_string()) {
        return invalid("commentary");
      }
      static const std::set<std::string> kVisibility{"PUBLIC", "CONNECTIONS", "LOGGED_IN"};
      if (!kVisibility.contains(body.value("visibility", ""))) return invalid("visibility");
      if (body.value("/distribution/feedDistribution"_json_pointer, "") != "MAIN_FEED") {
        return invalid("distribution");
      }
      if (body.value("lifecycleState", "") != "PUBLISHED") return invalid("lifecycleState");
      if (!body.contains("isReshareDisabledByAuthor") ||
          !body["isReshareDisabledByAuthor"].is_boolean()) {
        return invalid("isReshareDisabledByAuthor");
      }
      std::vector<std::string> media;
      if (body.contains("content")) {
        const Json& content = body["content"];
        if (content.contains("media")) media.push_back(content["media"].value("id", ""));
        if (content.contains("multiImage")) {
          const Json images = content["multiImage"].value("images", Json::array());
          if (images.size() < 2 || images.size() > 20) return invalid("content/multiImage");
          for (const Json& image : images) media.push_back(image.value("id", ""));
        }
        if (content.contains("article") && content["article"].value("source", "").empty()) {
          return invalid("content/article/source");
        }
      }
      for (const std::string& urn : media) {
        auto found = uploads_.find(urn);
        if (found == uploads_.end()) return invalid("content/media/id");
        if (!found->second.uploaded || found->second.pollsLeft > 0) {
          fakeLinkedInJson(res, 400,
                           fakeLinkedInError(400, "MEDIA_ASSET_WAITING_UPLOAD",
                                             "ERROR :: /content/media/id :: " + urn +
                                                 " is not ready; MEDIA_ASSET_WAITING_UPLOAD"));
          return;
        }
      }
      id = "urn:li:share:" + std::to_string(7'300'000 + ++nextId_);
      posts_.push_back(body);
      if (config_.slowCreates.contains(number)) hold = config_.holdBack;
    }
    // The post exists; its answer arrives after the client gave up.
    if (hold.count() > 0) std::this_thread::sleep_for(hold);
    res.status = 201;
    res.set_header("x-restli-id", id.c_str());
  });

  s.Get("/oauth/v2/authorization", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string redirect = fakeLinkedInParam(req, "redirect_uri");
    const std::string state = percentEncode(fakeLinkedInParam(req, "state"));
    res.status = 302;
    if (fakeLinkedInParam(req, "client_id") != config_.clientId) {
      res.set_header("Location",
                     (redirect + "?error=invalid_client&error_description=" +
                      percentEncode("The passed in client_id is invalid") + "&state=" + state)
                         .c_str());
      return;
    }
    if (redirect != config_.redirect) {
      res.set_header("Location",
                     (redirect + "?error=invalid_request&error_description=" +
                      percentEncode("The redirect_uri does not match the registered value") +
                      "&state=" + state)
                         .c_str());
      return;
    }
    std::string scope = fakeLinkedInParam(req, "scope");
    std::replace(scope.begin(), scope.end(), '+', ' ');  // a form-encoded blank
    if (fakeLinkedInParam(req, "response_type") != "code" ||
        scope != "openid profile w_member_social" || req.has_param("code_challenge")) {
      res.set_header("Location", (redirect + "?error=unauthorized_scope_error&error_description=" +
                                  percentEncode("Scope \"" + scope + "\" is not authorized") +
                                  "&state=" + state)
                                     .c_str());
      return;
    }
    const std::string code = "AQT-code-" + std::to_string(++nextId_);
    codes_.insert(code);
    res.set_header("Location", (redirect + "?code=" + code + "&state=" + state).c_str());
  });

  s.Post("/oauth/v2/accessToken", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> form;
    for (const auto& [key, value] : req.params) form[key] = value;
    tokenRequests_.push_back(form);
    if (form["client_id"] != config_.clientId || form["client_secret"] != config_.clientSecret) {
      fakeLinkedInJson(
          res, 401,
          Json{{"error", "invalid_client"}, {"error_description", "Client authentication failed"}});
      return;
    }
    if (form["grant_type"] == "authorization_code") {
      if (!codes_.contains(form["code"]) || form["redirect_uri"] != config_.redirect) {
        fakeLinkedInJson(res, 400,
                         Json{{"error", "invalid_request"},
                              {"error_description",
                               "Unable to retrieve access token: appid/redirect uri/code "
                               "verifier does not match authorization code"}});
        return;
      }
      codes_.erase(form["code"]);
      return issueTokens(res);
    }
    if (form["grant_type"] == "refresh_token" && refreshTokens_.contains(form["refresh_token"])) {
      return issueTokens(res);
    }
    fakeLinkedInJson(res, 400,
                     Json{{"error", "invalid_grant"},
                          {"error_description", "The provided authorization grant is invalid"}});
  });

  s.Get("/v2/userinfo", [this](const httplib::Request& req, httplib::Response& res) {
    if (!restAllowed(req, res) || answerQueued("GET", req.path, res)) return;
    std::lock_guard lock(mutex_);
    fakeLinkedInJson(res, 200, config_.profile);
  });

  s.Post("/oauth/v2/introspectToken", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (fakeLinkedInParam(req, "client_id") != config_.clientId ||
        fakeLinkedInParam(req, "client_secret") != config_.clientSecret) {
      fakeLinkedInJson(res, 401, Json{{"error", "invalid_client"}});
      return;
    }
    Json body{{"active", tokens_.contains(fakeLinkedInParam(req, "token"))},
              {"client_id", config_.clientId},
              {"authorized_at", 1'770'000'000},
              {"created_at", 1'770'000'000},
              {"status", "active"},
              {"expires_at", 1'775'184'000},
              {"scope", "openid,profile,w_member_social"},
              {"auth_type", "3L"}};
    body.update(config_.introspection);
    fakeLinkedInJson(res, 200, body);
  });
}

}  // namespace tolvara::testing
