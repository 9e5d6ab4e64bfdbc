#include "support/fake_x_server.h"

#include <algorithm>
#include <thread>

#include "support/oauth1_check.h"
#include "util/base64.h"
#include "util/digest.h"
#include "util/percent_encoding.h"

namespace tolvara::testing {
namespace {

// X's error body.
Json fakeXProblem(int status, const std::string& title, const std::string& detail) {
  return Json{{"title", title},
              {"detail", detail},
              {"type", "https://api.x.com/2/problems/" + title},
              {"status", status}};
}

std::string fakeXParam(const httplib::Request& req, const std::string& name) {
  return req.has_param(name.c_str()) ? req.get_param_value(name.c_str()) : std::string();
}

}  // namespace

FakeXServer::FakeXServer() {
  routes();
  server_.start();
}

FakeXServer::~FakeXServer() {
  server_.stop();
}

std::string FakeXServer::base() const {
  return "http://127.0.0.1:" + std::to_string(server_.port());
}

void FakeXServer::configure(const std::function<void(FakeXConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

void FakeXServer::grantBearer(const std::string& token) {
  std::lock_guard lock(mutex_);
  bearers_.insert(token);
}

void FakeXServer::queueAnswer(const std::string& method, const std::string& path,
                              FakeXAnswer answer) {
  std::lock_guard lock(mutex_);
  queued_[method + " " + path].push_back(std::move(answer));
}

std::vector<FakeXPost> FakeXServer::posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

std::vector<FakeXMedia> FakeXServer::media() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeXMedia> out;
  for (const auto& id : mediaOrder_) out.push_back(media_.at(id));
  return out;
}

std::vector<std::string> FakeXServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<Json> FakeXServer::articleDrafts() const {
  std::lock_guard lock(mutex_);
  return drafts_;
}

std::vector<std::string> FakeXServer::revoked() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}

int FakeXServer::creates() const {
  std::lock_guard lock(mutex_);
  return creates_;
}

int FakeXServer::signatureFailures() const {
  std::lock_guard lock(mutex_);
  return signatureFailures_;
}

std::optional<std::string> FakeXServer::lastRefreshToken() const {
  std::lock_guard lock(mutex_);
  if (refreshToken_.empty()) return std::nullopt;
  return refreshToken_;
}

void FakeXServer::sendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

bool FakeXServer::authorised(const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  std::lock_guard lock(mutex_);
  bool ok = false;
  if (header.rfind("Bearer ", 0) == 0) {
    ok = bearers_.contains(header.substr(7));
  } else if (header.rfind("OAuth ", 0) == 0) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(config_.clock().time_since_epoch())
            .count();
    ok = oauth1SignatureValid(
        req, base(),
        OAuth1Keys{config_.consumerKey, config_.consumerSecret, config_.token, config_.tokenSecret},
        now);
    if (!ok) ++signatureFailures_;
  }
  if (!ok) {
    sendJson(res, 401, fakeXProblem(401, "Unauthorized", "Unauthorized"));
    return false;
  }
  log_.push_back(req.method + " " + req.path);
  return true;
}

bool FakeXServer::answerQueued(const std::string& method, const std::string& path,
                               httplib::Response& res) {
  std::lock_guard lock(mutex_);
  auto found = queued_.find(method + " " + path);
  if (found == queued_.end() || found->second.empty()) return false;
  const FakeXAnswer answer = found->second.front();
  found->second.pop_front();
  for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value.c_str());
  sendJson(res, answer.status, answer.body);
  return true;
}

void FakeXServer::receiveUpload(const httplib::Request& req, const httplib::ContentReader& reader,
                                std::map<std::string, std::string>& fields, FakeXMedia& into) {
  std::string part;
  bool isFile = false;
  reader(
      [&](const httplib::MultipartFormData& header) {
        part = header.name;
        isFile = !header.filename.empty();
        if (isFile) {
          into.fileName = header.filename;
          fields["content_type:" + part] = header.content_type;
        }
        return true;
      },
      [&](const char* data, std::size_t length) {
        if (isFile) {
          into.receivedBytes += static_cast<std::int64_t>(length);
          if (into.bytes.size() < (1u << 20)) into.bytes.append(data, length);
          fields["file:" + part] = "yes";
        } else {
          fields[part].append(data, length);
        }
        return true;
      });
  (void)req;
}

void FakeXServer::routes() {
  auto& s = server_.server();

  s.Get("/2/users/me", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("GET", req.path, res)) return;
    std::lock_guard lock(mutex_);
    if (fakeXParam(req, "user.fields").find("subscription_type") == std::string::npos) {
      sendJson(res, 400, fakeXProblem(400, "Invalid Request", "user.fields missing"));
      return;
    }
    res.set_header("x-access-level", config_.accessLevel.c_str());
    sendJson(res, 200, Json{{"data", config_.user}});
  });

  s.Post("/2/media/upload", [this](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
    FakeXMedia media;
    std::map<std::string, std::string> fields;
    if (!req.is_multipart_form_data()) {
      sendJson(res, 400, fakeXProblem(400, "Invalid Request", "multipart expected"));
      return;
    }
    receiveUpload(req, reader, fields, media);
    std::lock_guard lock(mutex_);
    if (fields["media_category"].empty() || fields["file:media"].empty()) {
      sendJson(res, 400, fakeXProblem(400, "Invalid Request", "media and media_category required"));
      return;
    }
    media.id = std::to_string(++nextId_);
    media.category = fields["media_category"];
    media.mimeType = fields["content_type:media"];
    media.declaredBytes = media.receivedBytes;
    media.finalized = true;
    media.pollsLeft = media.category == "tweet_image" ? 0 : config_.processingPolls;
    Json data{{"id", media.id}, {"media_key", "3_" + media.id}};
    if (media.pollsLeft > 0) {
      data["processing_info"] = {{"state", "pending"},
                                 {"check_after_secs", config_.checkAfterSecs}};
    }
    media_[media.id] = media;
    mediaOrder_.push_back(media.id);
    sendJson(res, 200, Json{{"data", data}});
  });

  s.Get("/2/media/upload", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("GET", req.path, res)) return;
    std::lock_guard lock(mutex_);
    auto found = media_.find(fakeXParam(req, "media_id"));
    if (fakeXParam(req, "command") != "STATUS" || found == media_.end()) {
      sendJson(res, 400, fakeXProblem(400, "Invalid Request", "unknown media"));
      return;
    }
    FakeXMedia& media = found->second;
    Json info;
    if (media.fails) {
      info = {{"state", "failed"},
              {"error", {{"code", 1}, {"name", "InvalidMedia"}, {"message", "Unsupported codec"}}}};
    } else if (media.pollsLeft > 0) {
      --media.pollsLeft;
      info = {{"state", "in_progress"},
              {"check_after_secs", config_.checkAfterSecs},
              {"progress_percent", 50}};
    } else {
      info = {{"state", "succeeded"}, {"progress_percent", 100}};
    }
    sendJson(res, 200, Json{{"data", {{"id", media.id}, {"processing_info", info}}}});
  });

  s.Post("/2/media/upload/initialize", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    if (!body.is_object() || !body.contains("media_type") || !body.contains("total_bytes") ||
        !body["total_bytes"].is_number_integer() || !body.contains("media_category")) {
      sendJson(res, 400,
               fakeXProblem(400, "Invalid Request", "media_type and total_bytes required"));
      return;
    }
    FakeXMedia media;
    media.id = std::to_string(++nextId_);
    media.mimeType = body["media_type"];
    media.category = body["media_category"];
    media.declaredBytes = body["total_bytes"];
    media.pollsLeft = media.category == "tweet_image" ? 0 : config_.processingPolls;
    media_[media.id] = media;
    mediaOrder_.push_back(media.id);
    sendJson(res, 200, Json{{"data", {{"id", media.id}, {"expires_after_secs", 86400}}}});
  });

  s.Post(R"(/2/media/upload/([0-9]+)/append)",
         [this](const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
           if (!authorised(req, res) || answerQueued("POST", "append", res)) return;
           FakeXMedia part;
           std::map<std::string, std::string> fields;
           receiveUpload(req, reader, fields, part);
           std::lock_guard lock(mutex_);
           auto found = media_.find(req.matches[1]);
           if (found == media_.end() || found->second.finalized) {
             sendJson(res, 400, fakeXProblem(400, "Invalid Request", "unknown or finalized media"));
             return;
           }
           if (fields["segment_index"].empty() || fields["file:media"].empty() ||
               part.receivedBytes > 4 * 1024 * 1024) {
             sendJson(res, 400, fakeXProblem(400, "Invalid Request", "bad segment"));
             return;
           }
           FakeXMedia& media = found->second;
           media.segments.push_back(std::stoll(fields["segment_index"]));
           media.receivedBytes += part.receivedBytes;
           if (media.bytes.size() < (1u << 20)) media.bytes += part.bytes;
           media.fileName = part.fileName;
           res.status = 204;
         });

  s.Post(R"(/2/media/upload/([0-9]+)/finalize)", [this](const httplib::Request& req,
                                                        httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", "finalize", res)) return;
    std::lock_guard lock(mutex_);
    auto found = media_.find(req.matches[1]);
    if (found == media_.end()) {
      sendJson(res, 400, fakeXProblem(400, "Invalid Request", "unknown media"));
      return;
    }
    FakeXMedia& media = found->second;
    bool inOrder = true;
    for (std::size_t i = 0; i < media.segments.size(); ++i) {
      inOrder = inOrder && media.segments[i] == static_cast<std::int64_t>(i);
    }
    if (media.receivedBytes != media.declaredBytes || !inOrder) {
      sendJson(res, 400,
               fakeXProblem(400, "Invalid Request", "segments do not add up to total_bytes"));
      return;
    }
    media.finalized = true;
    Json data{{"id", media.id}, {"size", media.receivedBytes}};
    if (media.pollsLeft > 0) {
      data["processing_info"] = {{"state", "pending"},
                                 {"check_after_secs", config_.checkAfterSecs}};
    }
    sendJson(res, 200, Json{{"data", data}});
  });

  s.Post("/2/media/metadata", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    const std::string id = body.value("id", "");
    auto found = media_.find(id);
    const Json text =
        body.is_object() ? body.value("/metadata/alt_text/text"_json_pointer, Json()) : Json();
    if (found == media_.end() || !text.is_string()) {
      sendJson(res, 400, fakeXProblem(400, "Invalid Request", "unknown media or no alt text"));
      return;
    }
    found->second.altText = text.get<std::string>();
    sendJson(res, 200, Json{{"data", {{"associated_metadata", true}}}});
  });

  s.Post("/2/tweets", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res)) return;
    int number = 0;
    {
      std::lock_guard lock(mutex_);
      number = ++creates_;
      if (auto failure = config_.failCreates.find(number); failure != config_.failCreates.end()) {
        for (const auto& [name, value] : failure->second.headers) {
          res.set_header(name.c_str(), value.c_str());
        }
        sendJson(res, failure->second.status, failure->second.body);
        return;
      }
    }
    if (answerQueued("POST", req.path, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    FakeXPost post;
    std::chrono::milliseconds hold{0};
    {
      std::lock_guard lock(mutex_);
      if (!body.is_object()) {
        sendJson(res, 400, fakeXProblem(400, "Invalid Request", "JSON body expected"));
        return;
      }
      post.text = body.value("text", "");
      if (body.contains("media")) {
        for (const auto& id : body["media"]["media_ids"]) {
          auto found = media_.find(id.get<std::string>());
          if (found == media_.end() || !found->second.finalized || found->second.pollsLeft > 0) {
            sendJson(res, 400, fakeXProblem(400, "Invalid Request", "Your media IDs are invalid."));
            return;
          }
          post.mediaIds.push_back(id);
        }
      }
      if (post.text.empty() && post.mediaIds.empty()) {
        sendJson(res, 400, fakeXProblem(400, "Invalid Request", "text or media required"));
        return;
      }
      if (body.contains("reply")) {
        post.replyTo = body["reply"]["in_reply_to_tweet_id"].get<std::string>();
        const bool known = std::any_of(posts_.begin(), posts_.end(),
                                       [&](const FakeXPost& p) { return p.id == *post.replyTo; });
        if (!known) {
          sendJson(res, 400, fakeXProblem(400, "Invalid Request", "reply target not found"));
          return;
        }
      }
      if (body.contains("reply_settings")) post.replySettings = body["reply_settings"];
      post.id = std::to_string(1'800'000'000 + ++nextId_);
      posts_.push_back(post);
      if (config_.slowCreates.contains(number)) hold = config_.holdBack;
    }
    // The post exists; its answer arrives after the client gave up.
    if (hold.count() > 0) std::this_thread::sleep_for(hold);
    sendJson(res, 201, Json{{"data", {{"id", post.id}, {"text", post.text}}}});
  });

  s.Post("/2/articles/draft", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
    const Json body = Json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex_);
    drafts_.push_back(body);
    sendJson(res, 201, Json{{"data", {{"id", "draft-" + std::to_string(drafts_.size())}}}});
  });

  s.Post(R"(/2/articles/([^/]+)/publish)", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", "publish", res)) return;
    std::lock_guard lock(mutex_);
    const std::string draft = req.matches[1];
    if (draft.rfind("draft-", 0) != 0) {
      sendJson(res, 404, fakeXProblem(404, "Not Found Error", "no such draft"));
      return;
    }
    FakeXPost post{.id = std::to_string(1'900'000'000 + ++nextId_), .text = "article " + draft};
    posts_.push_back(post);
    sendJson(res, 200, Json{{"data", {{"post_id", post.id}}}});
  });

  s.Get("/i/oauth2/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string redirect = fakeXParam(req, "redirect_uri");
    const std::string scope = fakeXParam(req, "scope");
    if (fakeXParam(req, "client_id") != config_.clientId ||
        fakeXParam(req, "response_type") != "code" ||
        fakeXParam(req, "code_challenge_method") != "S256" ||
        fakeXParam(req, "code_challenge").empty() ||
        scope.find("tweet.write") == std::string::npos ||
        scope.find("offline.access") == std::string::npos ||
        scope.find("media.write") == std::string::npos) {
      res.status = 302;
      res.set_header("Location", (redirect + "?error=invalid_request&error_description=" +
                                  percentEncode("Value passed for the client id was invalid") +
                                  "&state=" + percentEncode(fakeXParam(req, "state")))
                                     .c_str());
      return;
    }
    const std::string code = "code-" + std::to_string(++nextId_);
    codes_[code] = fakeXParam(req, "code_challenge");
    res.status = 302;
    res.set_header(
        "Location",
        (redirect + "?state=" + percentEncode(fakeXParam(req, "state")) + "&code=" + code).c_str());
  });

  s.Post("/2/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string basic = req.get_header_value("Authorization");
    if (config_.clientSecret &&
        basic != "Basic " + base64Encode(config_.clientId + ":" + *config_.clientSecret)) {
      sendJson(res, 401,
               Json{{"error", "invalid_client"},
                    {"error_description", "Missing valid authorization header"}});
      return;
    }
    if (fakeXParam(req, "client_id") != config_.clientId) {
      sendJson(res, 400,
               Json{{"error", "invalid_request"},
                    {"error_description", "Missing required parameter [client_id]."}});
      return;
    }
    const std::string grant = fakeXParam(req, "grant_type");
    if (grant == "authorization_code") {
      auto found = codes_.find(fakeXParam(req, "code"));
      if (found == codes_.end() ||
          base64UrlEncodeUnpadded(sha256(fakeXParam(req, "code_verifier"))) != found->second) {
        sendJson(res, 400,
                 Json{{"error", "invalid_request"},
                      {"error_description",
                       "Value passed for the authorization code "
                       "was invalid."}});
        return;
      }
      codes_.erase(found);
    } else if (grant != "refresh_token" || fakeXParam(req, "refresh_token") != refreshToken_) {
      sendJson(res, 400,
               Json{{"error", "invalid_request"},
                    {"error_description", "Value passed for the token was invalid."}});
      return;
    }
    const std::string n = std::to_string(++nextId_);
    refreshToken_ = "rt-" + n;
    bearers_.insert("at-" + n);
    sendJson(res, 200,
             Json{{"token_type", "bearer"},
                  {"expires_in", 7200},
                  {"access_token", "at-" + n},
                  {"scope", "tweet.read tweet.write users.read media.write offline.access"},
                  {"refresh_token", refreshToken_}});
  });

  s.Post("/2/oauth2/revoke", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    revoked_.push_back(fakeXParam(req, "token") + "|" + fakeXParam(req, "token_type_hint") + "|" +
                       req.get_header_value("Authorization"));
    sendJson(res, 200, Json{{"revoked", true}});
  });
}

}  // namespace tolvara::testing
