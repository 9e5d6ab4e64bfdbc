#include "support/fake_reddit_server.h"

#include <openssl/sha.h>

#include <algorithm>

#include "util/base64.h"

namespace tolvara::testing {
namespace {

void redditJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=UTF-8");
}

std::string redditParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string redditS256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  std::string bytes(reinterpret_cast<const char*>(digest), sizeof digest);
  return base64UrlEncodeUnpadded(bytes);
}

// Reddit's refusal inside a 200 answer.
Json redditRefusal(const std::string& code, const std::string& message, const std::string& field) {
  return Json{{"json", Json{{"errors", Json::array({Json::array({code, message, field})})}}}};
}

void redditS3Error(httplib::Response& res, int status, const std::string& code,
                   const std::string& message, const std::string& extra = "") {
  res.status = status;
  res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
                      "</Code><Message>" + message + "</Message>" + extra +
                      "<RequestId>TX1</RequestId></Error>",
                  "application/xml");
}

}  // namespace

std::string FakeRedditStorageUpload::fieldValue(const std::string& name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return "";
}

FakeReddit::FakeReddit() {
  webRoutes();
  apiRoutes();
  storageRoutes();
  web_.start();
  api_.start();
  storage_.start();
  socket_.setScript(WebSocketScript{
      .frames = {{.text = R"({"type": "success", "payload": {"redirect": )"
                          R"("https://www.reddit.com/r/selfhosted/comments/m3d1a/a_title/"}})"}}});
}

std::string FakeReddit::grant() {
  std::lock_guard lock(state_->mutex);
  const std::string token = "rd-access-" + std::to_string(state_->data.next++);
  state_->data.tokens[token] = state_->data.user.value("id", "");
  return token;
}

void FakeReddit::webRoutes() {
  auto& s = web_.server();
  auto state = state_;
  const auto authorize = [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto& d = state->data;
    d.authorizePaths.push_back(req.path);
    if (redditParam(req, "client_id") != d.clientId) {
      res.status = 400;
      res.set_content("invalid client id", "text/plain");
      return;
    }
    const std::string redirect = redditParam(req, "redirect_uri");
    if (redirect != d.redirect) {
      // Reddit shows its own page for a redirect it does not know, and never goes back.
      res.status = 400;
      res.set_content("bad request (reddit.com) invalid redirect_uri parameter.", "text/plain");
      return;
    }
    const std::string sent = redditParam(req, "state");
    if (d.userDenies) {
      res.status = 302;
      res.set_header("Location", redirect + "?state=" + sent + "&error=access_denied");
      return;
    }
    std::string scope = redditParam(req, "scope");
    std::replace(scope.begin(), scope.end(), '+', ' ');  // a form-encoded blank
    if (redditParam(req, "response_type") != "code" ||
        redditParam(req, "duration") != "permanent" ||
        scope != "identity submit read mysubreddits flair" ||
        redditParam(req, "code_challenge_method") != "S256" ||
        redditParam(req, "code_challenge").empty()) {
      res.status = 302;
      res.set_header("Location", redirect + "?state=" + sent + "&error=invalid_request");
      return;
    }
    const std::string code = "rd-code-" + std::to_string(d.next++);
    d.codes[code] = FakeRedditState::Grant{redirect, redditParam(req, "code_challenge")};
    res.status = 302;
    res.set_header("Location", redirect + "?state=" + sent + "&code=" + code);
  };
  s.Get("/api/v1/authorize", authorize);
  s.Get("/api/v1/authorize.compact", authorize);

  const auto clientOf = [state](const httplib::Request& req) {
    // HTTP Basic with the client id and an empty password: installed apps have no secret.
    return req.get_header_value("Authorization") ==
           "Basic " + base64Encode(state->data.clientId + ":");
  };

  s.Post("/api/v1/access_token", [state, clientOf](const httplib::Request& req,
                                                   httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto& d = state->data;
    d.userAgents.push_back(req.get_header_value("User-Agent"));
    Json fields = Json::object();
    for (const auto& [key, value] : req.params) fields[key] = value;
    d.tokenRequests.push_back(fields);
    if (req.get_header_value("User-Agent").empty()) {
      redditJson(res, 429, Json{{"message", "Too Many Requests"}, {"error", 429}});
      return;
    }
    if (!clientOf(req)) {
      redditJson(res, 401, Json{{"message", "Unauthorized"}, {"error", 401}});
      return;
    }
    const std::string grantType = redditParam(req, "grant_type");
    std::string user;
    bool newRefresh = true;
    if (grantType == "authorization_code") {
      const auto found = d.codes.find(redditParam(req, "code"));
      if (found == d.codes.end() || found->second.redirect != redditParam(req, "redirect_uri") ||
          redditS256(redditParam(req, "code_verifier")) != found->second.challenge) {
        redditJson(res, 200, Json{{"error", "invalid_grant"}});
        res.status = 400;
        return;
      }
      d.codes.erase(found);
      user = d.user.value("id", "");
    } else if (grantType == "refresh_token") {
      const auto found = d.refreshTokens.find(redditParam(req, "refresh_token"));
      if (found == d.refreshTokens.end()) {
        redditJson(res, 400, Json{{"error", "invalid_grant"}});
        return;
      }
      user = found->second;
      newRefresh = d.rotateRefreshToken;
    } else {
      redditJson(res, 400, Json{{"error", "unsupported_grant_type"}});
      return;
    }
    const std::string access = "rd-access-" + std::to_string(d.next++);
    d.tokens[access] = user;
    Json answer{{"access_token", access},
                {"token_type", "bearer"},
                {"expires_in", d.accessLifetimeSeconds},
                {"scope", "identity submit read mysubreddits flair"}};
    if (newRefresh) {
      const std::string refresh = "rd-refresh-" + std::to_string(d.next++);
      d.refreshTokens[refresh] = user;
      answer["refresh_token"] = refresh;
    }
    redditJson(res, 200, answer);
  });

  s.Post("/api/v1/revoke_token",
         [state, clientOf](const httplib::Request& req, httplib::Response& res) {
           std::lock_guard lock(state->mutex);
           auto& d = state->data;
           d.userAgents.push_back(req.get_header_value("User-Agent"));
           if (d.revokeFails) {
             res.status = 503;
             res.set_content("upstream trouble", "text/plain");
             return;
           }
           if (!clientOf(req)) {
             res.status = 401;
             return;
           }
           d.revocations.push_back(Json{{"token", redditParam(req, "token")},
                                        {"token_type_hint", redditParam(req, "token_type_hint")}});
           d.tokens.erase(redditParam(req, "token"));
           d.refreshTokens.erase(redditParam(req, "token"));
           res.status = 204;
         });
}

void FakeReddit::apiRoutes() {
  auto& s = api_.server();
  auto state = state_;
  // Reddit answers every OAuth API call with its rate-limit headers, and refuses a token that is
  // not sent as "bearer <token>".
  const auto signedIn = [state](const httplib::Request& req, httplib::Response& res) {
    auto& d = state->data;
    d.userAgents.push_back(req.get_header_value("User-Agent"));
    res.set_header("x-ratelimit-used", std::to_string(d.userAgents.size()));
    res.set_header("x-ratelimit-remaining",
                   std::to_string(100 - static_cast<int>(d.userAgents.size() % 100)));
    res.set_header("x-ratelimit-reset", "42");
    if (req.get_header_value("User-Agent").empty()) {
      redditJson(res, 429, Json{{"message", "Too Many Requests"}, {"error", 429}});
      return false;
    }
    const std::string header = req.get_header_value("Authorization");
    if (!header.starts_with("bearer ") || !d.tokens.contains(header.substr(7))) {
      redditJson(res, 401, Json{{"message", "Unauthorized"}, {"error", 401}});
      return false;
    }
    return true;
  };
  const auto uploadedUrl = [state, this](const std::string& url) {
    for (const auto& [asset, key] : state->data.assets) {
      if (url == storage_.url("/reddit-uploaded-media/") + key) return true;
    }
    return false;
  };

  s.Get("/api/v1/me", [state, signedIn](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    redditJson(res, 200, state->data.user);
  });

  s.Post("/api/media/asset.json", [state, signedIn, this](const httplib::Request& req,
                                                          httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    auto& d = state->data;
    d.leases.push_back(Json{{"filepath", redditParam(req, "filepath")},
                            {"mimetype", redditParam(req, "mimetype")}});
    const std::string mimetype = redditParam(req, "mimetype");
    if (mimetype.empty() || redditParam(req, "filepath").empty()) {
      redditJson(res, 200,
                 redditRefusal("BAD_FILE_TYPE", "that file type is not allowed", "mimetype"));
      return;
    }
    const std::string asset = "ast" + std::to_string(d.next++);
    const std::string key = "rte_images/" + asset + "/" + redditParam(req, "filepath");
    const std::string action = storage_.url("/reddit-uploaded-media");
    redditJson(res, 200,
               Json{{"args",
                     {{"action", action},
                      {"fields",
                       Json::array({Json{{"name", "acl"}, {"value", "private"}},
                                    Json{{"name", "key"}, {"value", key}},
                                    Json{{"name", "X-Amz-Credential"}, {"value", "AKIA/" + asset}},
                                    Json{{"name", "Content-Type"}, {"value", mimetype}},
                                    Json{{"name", "success_action_status"}, {"value", 201}},
                                    Json{{"name", "x-amz-meta-empty"}},
                                    Json{{"value", "nameless fields are skipped"}},
                                    Json{{"name", "policy"}, {"value", "cG9saWN5"}}})}}},
                    {"asset",
                     {{"asset_id", asset},
                      {"processing_state", "incomplete"},
                      {"payload", {{"filepath", redditParam(req, "filepath")}}},
                      {"websocket_url", socket_.url("/rte_images/" + asset + "?m=AQAA")}}}});
    d.assets[asset] = "";
  });

  s.Post("/api/submit", [state, signedIn, uploadedUrl, this](const httplib::Request& req,
                                                             httplib::Response& res) {
    std::unique_lock lock(state->mutex);
    if (!signedIn(req, res)) return;
    auto& d = state->data;
    ++d.submitRequests;
    Json form = Json::object();
    for (const auto& [key, value] : req.params) form[key] = value;
    if (d.submitStatus != 200) {
      for (const auto& [name, value] : d.submitHeaders) {
        res.headers.erase(name);
        res.set_header(name, value);
      }
      redditJson(res, d.submitStatus, d.submitBody);
      return;
    }
    if (d.submitRefusal) {
      redditJson(res, 200, *d.submitRefusal);
      d.submitRefusal.reset();
      return;
    }
    const std::string sr = redditParam(req, "sr");
    const std::string kind = redditParam(req, "kind");
    if (redditParam(req, "api_type") != "json") {
      redditJson(res, 200, Json{{"jquery", Json::array()}, {"success", false}});
      return;
    }
    if (!d.subreddits.contains(sr)) {
      redditJson(res, 200,
                 redditRefusal("SUBREDDIT_NOEXIST", "that subreddit doesn't exist", "sr"));
      return;
    }
    if (redditParam(req, "title").empty()) {
      redditJson(res, 200, redditRefusal("NO_TEXT", "we need something here", "title"));
      return;
    }
    const bool media = kind == "image" || kind == "video" || kind == "videogif";
    if (media && !uploadedUrl(redditParam(req, "url"))) {
      redditJson(res, 200, redditRefusal("BAD_URL", "you should check that url", "url"));
      return;
    }
    if ((kind == "video" || kind == "videogif") &&
        !uploadedUrl(redditParam(req, "video_poster_url"))) {
      redditJson(res, 200,
                 redditRefusal("NO_VIDEO_POSTER", "a video needs a poster", "video_poster_url"));
      return;
    }
    if (kind != "self" && kind != "link" && !media) {
      redditJson(res, 200, redditRefusal("INVALID_OPTION", "that option is not valid", "kind"));
      return;
    }
    d.submissions.push_back(form);
    const std::string id = "p" + std::to_string(d.next++);
    const bool slow = d.slowSubmit;
    const auto hold = d.holdBack;
    Json data;
    if (media) {
      // A media post is made later; Reddit announces it on the status socket.
      data = Json{{"user_submitted_page", "https://www.reddit.com/user/ada_posts/submitted/"}};
      if (d.mediaSocketInSubmit) data["websocket_url"] = socket_.url("/post/" + id);
    } else {
      data = Json{{"url", "https://www.reddit.com/r/" + sr + "/comments/" + id + "/a_title/"},
                  {"drafts_count", 0},
                  {"id", id},
                  {"name", "t3_" + id}};
    }
    if (d.submitData) data = *d.submitData;
    lock.unlock();
    if (slow) (void)api_.stopping().waitOpen(hold);
    redditJson(res, 200, Json{{"json", Json{{"errors", Json::array()}, {"data", data}}}});
  });

  s.Post("/api/submit_gallery_post.json", [state, signedIn](const httplib::Request& req,
                                                            httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    if (!signedIn(req, res)) return;
    auto& d = state->data;
    ++d.submitRequests;
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array() ||
        body["items"].size() < 2) {
      redditJson(res, 400, Json{{"message", "Bad Request"}, {"error", 400}});
      return;
    }
    for (const Json& item : body["items"]) {
      const auto asset = d.assets.find(item.value("media_id", ""));
      if (asset == d.assets.end() || asset->second.empty()) {
        redditJson(
            res, 200,
            redditRefusal("MEDIA_NOT_UPLOADED", "that media has not been uploaded", "items"));
        return;
      }
    }
    if (!d.subreddits.contains(body.value("sr", ""))) {
      redditJson(res, 200,
                 redditRefusal("SUBREDDIT_NOEXIST", "that subreddit doesn't exist", "sr"));
      return;
    }
    d.submissions.push_back(body);
    const std::string id = "g" + std::to_string(d.next++);
    redditJson(
        res, 200,
        Json{{"json",
              Json{{"errors", Json::array()},
                   {"data", Json{{"id", id}, {"url", "https://www.reddit.com/gallery/" + id}}}}}});
  });

  s.Post("/api/comment", [this, state, signedIn](const httplib::Request& req,
                                                 httplib::Response& res) {
    std::unique_lock lock(state->mutex);
    if (!signedIn(req, res)) return;
    auto& d = state->data;
    ++d.commentRequests;
    if (d.slowComment) {
      const auto hold = d.holdBack;
      lock.unlock();
      (void)api_.stopping().waitOpen(hold);
      lock.lock();
    }
    if (d.commentRefusal) {
      redditJson(res, 200, *d.commentRefusal);
      return;
    }
    if (redditParam(req, "api_type") != "json" ||
        !redditParam(req, "thing_id").starts_with("t3_")) {
      redditJson(res, 200, redditRefusal("INVALID_OPTION", "that thing is not valid", "thing_id"));
      return;
    }
    d.comments.push_back(
        Json{{"thing_id", redditParam(req, "thing_id")}, {"text", redditParam(req, "text")}});
    const std::string id = "c" + std::to_string(d.next++);
    redditJson(
        res, 200,
        Json{{"json",
              Json{{"errors", Json::array()},
                   {"data",
                    Json{{"things", Json::array({Json{
                                        {"kind", "t1"},
                                        {"data", Json{{"id", id}, {"name", "t1_" + id}}}}})}}}}}});
  });
}

void FakeReddit::storageRoutes() {
  auto& s = storage_.server();
  auto state = state_;
  s.Post("/reddit-uploaded-media", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    auto& d = state->data;
    d.userAgents.push_back(req.get_header_value("User-Agent"));
    if (d.storageStatus != 0) {
      res.status = d.storageStatus;
      res.set_content(d.storageBody, "application/xml");
      return;
    }
    // An S3 POST policy upload: the lease's fields, then the file; never the Reddit token.
    if (!req.get_header_value("Authorization").empty() || !req.has_file("key") ||
        !req.has_file("policy") || !req.has_file("file")) {
      redditS3Error(res, 403, "AccessDenied", "Invalid according to Policy");
      return;
    }
    FakeRedditStorageUpload upload;
    for (const auto& [name, part] : req.files) {
      if (name != "file") upload.fields.emplace_back(name, part.content);
    }
    const auto& file = req.get_file_value("file");
    upload.key = req.get_file_value("key").content;
    upload.fileName = file.filename;
    upload.contentType = file.content_type;
    upload.size = file.content.size();
    if (file.content_type.starts_with("image/") &&
        static_cast<std::int64_t>(upload.size) > d.maxImageBytes) {
      redditS3Error(
          res, 400, "EntityTooLarge", "Your proposed upload exceeds the maximum allowed size",
          "<ProposedSize>" + std::to_string(upload.size) + "</ProposedSize><MaxSizeAllowed>" +
              std::to_string(d.maxImageBytes) + "</MaxSizeAllowed>");
      return;
    }
    const std::string asset = upload.key.substr(11, upload.key.find('/', 11) - 11);
    if (const auto found = d.assets.find(asset); found != d.assets.end()) {
      found->second = upload.key;
    }
    d.uploads.push_back(std::move(upload));
    res.status = 201;
    res.set_content("<PostResponse><Key>" + d.uploads.back().key + "</Key></PostResponse>",
                    "application/xml");
  });
}

}  // namespace tolvara::testing
