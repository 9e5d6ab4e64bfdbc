#include "support/fake_tiktok_server.h"

#include "util/digest.h"

namespace tolvara::testing {
namespace {

void sendTikTok(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=UTF-8");
}

}  // namespace

Json tiktokBody(const Json& data, const std::string& code, const std::string& message) {
  return Json{{"data", data},
              {"error", {{"code", code}, {"message", message}, {"log_id", "20260305"}}}};
}

FakeTikTokServer::FakeTikTokServer() {
  routes();
  server_.start();
}

FakeTikTokServer::~FakeTikTokServer() {
  server_.stop();
}

std::string FakeTikTokServer::base() const {
  return "http://127.0.0.1:" + std::to_string(server_.port());
}

void FakeTikTokServer::configure(const std::function<void(FakeTikTokConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

void FakeTikTokServer::queueAnswer(const std::string& method, const std::string& path,
                                   FakeTikTokAnswer answer) {
  std::lock_guard lock(mutex_);
  queued_[method + " " + path].push_back(std::move(answer));
}

void FakeTikTokServer::queueStatus(Json data) {
  std::lock_guard lock(mutex_);
  statuses_.push_back(std::move(data));
}

void FakeTikTokServer::answerNextPhotoInitAfterPosting(FakeTikTokAnswer answer) {
  std::lock_guard lock(mutex_);
  photoInitAnswers_.push_back(std::move(answer));
}

std::vector<FakeTikTokUpload> FakeTikTokServer::uploads() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeTikTokUpload> out;
  for (const auto& id : order_) out.push_back(uploads_.at(id));
  return out;
}

std::vector<Json> FakeTikTokServer::photoInits() const {
  std::lock_guard lock(mutex_);
  return photoInits_;
}

std::vector<std::string> FakeTikTokServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

int FakeTikTokServer::statusFetches() const {
  std::lock_guard lock(mutex_);
  return statusFetches_;
}

int FakeTikTokServer::tokenRequests() const {
  std::lock_guard lock(mutex_);
  return tokenRequests_;
}

std::vector<std::string> FakeTikTokServer::revoked() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}

bool FakeTikTokServer::authorised(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  log_.push_back(req.method + " " + req.path);
  if (req.get_header_value("Authorization") == "Bearer " + config_.accessToken) return true;
  sendTikTok(res, 401,
             tiktokBody(Json::object(), "access_token_invalid",
                        "The access token is invalid or not found in the request."));
  return false;
}

bool FakeTikTokServer::answerQueued(const std::string& method, const std::string& path,
                                    httplib::Response& res) {
  std::lock_guard lock(mutex_);
  auto found = queued_.find(method + " " + path);
  if (found == queued_.end() || found->second.empty()) return false;
  const FakeTikTokAnswer answer = found->second.front();
  found->second.pop_front();
  for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value.c_str());
  sendTikTok(res, answer.status, answer.body);
  return true;
}

void FakeTikTokServer::routes() {
  auto& s = server_.server();
  const auto param = [](const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
  };

  // The browser's side of the sign-in: TikTok's desktop PKCE sends a hex SHA-256 challenge.
  s.Get("/v2/auth/authorize/", [this, param](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string challenge = param(req, "code_challenge");
    if (param(req, "client_key") != config_.clientKey || challenge.size() != 64 ||
        param(req, "scope") != "user.info.basic,video.publish,video.upload" ||
        param(req, "code_challenge_method") != "S256") {
      res.status = 400;
      return;
    }
    const std::string code = "code-" + std::to_string(++next_);
    codes_[code] = challenge;
    res.status = 302;
    res.set_header("Location",
                   param(req, "redirect_uri") + "?code=" + code + "&state=" + param(req, "state"));
  });

  s.Post("/v2/oauth/token/", [this, param](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++tokenRequests_;
    if (param(req, "client_key") != config_.clientKey ||
        param(req, "client_secret") != config_.clientSecret) {
      sendTikTok(res, 401,
                 Json{{"error", "invalid_client"},
                      {"error_description", "Client key or secret is incorrect."}});
      return;
    }
    const std::string grant = param(req, "grant_type");
    if (grant == "authorization_code") {
      const auto found = codes_.find(param(req, "code"));
      if (found == codes_.end() || sha256Hex(param(req, "code_verifier")) != found->second) {
        sendTikTok(res, 400,
                   Json{{"error", "invalid_grant"},
                        {"error_description", "Authorization code is expired."}});
        return;
      }
      codes_.erase(found);
    } else if (grant != "refresh_token" || param(req, "refresh_token") != refreshToken_) {
      sendTikTok(res, 400,
                 Json{{"error", "invalid_grant"},
                      {"error_description", "Refresh token is invalid or expired."}});
      return;
    }
    const std::string n = std::to_string(++next_);
    config_.accessToken = "act.token-" + n;
    refreshToken_ = "rft.refresh-" + n;
    sendTikTok(res, 200,
               Json{{"access_token", config_.accessToken},
                    {"expires_in", 86400},
                    {"open_id", "open-1"},
                    {"refresh_expires_in", 31536000},
                    {"refresh_token", refreshToken_},
                    {"scope", "user.info.basic,video.publish,video.upload"},
                    {"token_type", "Bearer"}});
  });

  s.Post("/v2/oauth/revoke/", [this, param](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    revoked_.push_back(param(req, "token"));
    sendTikTok(res, 200, Json::object());
  });

  s.Get("/v2/user/info/", [this, param](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res)) return;
    std::lock_guard lock(mutex_);
    if (param(req, "fields") != "open_id,display_name,avatar_url") {
      sendTikTok(res, 400, tiktokBody(Json::object(), "invalid_param", "fields"));
      return;
    }
    sendTikTok(res, 200, tiktokBody(Json{{"user", config_.user}}));
  });

  s.Post("/v2/post/publish/creator_info/query/",
         [this](const httplib::Request& req, httplib::Response& res) {
           if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
           std::lock_guard lock(mutex_);
           sendTikTok(res, 200, tiktokBody(config_.creator));
         });

  const auto videoInit = [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
    std::lock_guard lock(mutex_);
    const Json body = Json::parse(req.body, nullptr, false);
    const Json source = body.is_object() ? body.value("source_info", Json::object()) : Json();
    const std::int64_t size = source.value("video_size", std::int64_t{0});
    const std::int64_t chunk = source.value("chunk_size", std::int64_t{0});
    const std::int64_t count = source.value("total_chunk_count", std::int64_t{0});
    // TikTok's rules: chunks of 5 to 64 MB, the last up to 128 MB; one chunk under 5 MB.
    const bool valid = source.value("source", "") == "FILE_UPLOAD" && size > 0 && chunk > 0 &&
                       count == std::max<std::int64_t>(1, size / chunk) &&
                       (count == 1 ? chunk == size : chunk >= 5'242'880 && chunk <= 67'108'864);
    if (!valid) {
      sendTikTok(res, 400, tiktokBody(Json::object(), "invalid_param", "Invalid source_info"));
      return;
    }
    FakeTikTokUpload upload;
    upload.publishId = "v_pub_file~v2-1." + std::to_string(++next_);
    upload.endpoint = req.path;
    upload.initBody = body;
    uploads_[upload.publishId] = upload;
    order_.push_back(upload.publishId);
    sendTikTok(res, 200,
               tiktokBody(Json{{"publish_id", upload.publishId},
                               {"upload_url", "http://" + req.get_header_value("Host") +
                                                  "/upload/?upload_id=" + upload.publishId}}));
  };
  s.Post("/v2/post/publish/video/init/", videoInit);
  s.Post("/v2/post/publish/inbox/video/init/", videoInit);

  s.Put("/upload/", [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
    const std::string id = req.has_param("upload_id") ? req.get_param_value("upload_id") : "";
    const std::string range = req.get_header_value("Content-Range");
    std::int64_t received = 0;
    reader([&](const char*, std::size_t length) {
      received += static_cast<std::int64_t>(length);
      return true;
    });
    std::lock_guard lock(mutex_);
    log_.push_back("PUT /upload/");
    auto found = uploads_.find(id);
    if (found == uploads_.end()) {
      res.status = 404;
      return;
    }
    FakeTikTokUpload& upload = found->second;
    const Json source = upload.initBody["source_info"];
    const std::int64_t size = source["video_size"];
    long long first = 0;
    long long last = 0;
    long long total = 0;
    if (std::sscanf(range.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) != 3 ||
        total != size || first != upload.received || last - first + 1 != received) {
      res.status = 416;
      return;
    }
    upload.ranges.push_back(range);
    upload.received += received;
    upload.complete = upload.received == size;
    res.status = upload.complete ? 201 : 206;
  });

  s.Post("/v2/post/publish/content/init/",
         [this](const httplib::Request& req, httplib::Response& res) {
           if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
           std::lock_guard lock(mutex_);
           photoInits_.push_back(Json::parse(req.body, nullptr, false));
           const std::string publishId = "p_pub_url~v2." + std::to_string(++next_);
           if (!photoInitAnswers_.empty()) {
             const FakeTikTokAnswer answer = photoInitAnswers_.front();
             photoInitAnswers_.pop_front();
             res.status = answer.status;
             if (answer.body.is_string()) {
               res.set_content(answer.body.get<std::string>(), "text/html");
             } else {
               res.set_content(answer.body.dump(), "application/json; charset=UTF-8");
             }
             return;
           }
           sendTikTok(res, 200, tiktokBody(Json{{"publish_id", publishId}}));
         });

  s.Post("/v2/post/publish/status/fetch/",
         [this](const httplib::Request& req, httplib::Response& res) {
           if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
           std::lock_guard lock(mutex_);
           ++statusFetches_;
           Json data{{"status", "PUBLISH_COMPLETE"}, {"publicaly_available_post_id", {7}}};
           if (!statuses_.empty()) {
             data = statuses_.front();
             statuses_.pop_front();
           }
           sendTikTok(res, 200, tiktokBody(data));
         });
}

}  // namespace tolvara::testing
