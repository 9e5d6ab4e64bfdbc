#include "support/fake_graph_server.h"

#include <chrono>

#include "util/digest.h"

namespace tolvara::testing {
namespace {

GraphAnswer graphError(int status, int code, const std::string& message,
                       std::optional<int> subcode = std::nullopt,
                       const std::string& type = "OAuthException") {
  Json error{{"message", message}, {"type", type}, {"code", code}, {"fbtrace_id", "Axyz"}};
  if (subcode) error["error_subcode"] = *subcode;
  return GraphAnswer{status, Json{{"error", error}}};
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), std::string::npos, suffix) == 0;
}

std::string param(const GraphRequest& request, const std::string& key) {
  const auto found = request.params.find(key);
  return found == request.params.end() ? std::string() : found->second;
}

}  // namespace

FakeGraphServer::FakeGraphServer() {
  pages = Json::array({Json{{"id", "111"},
                            {"name", "Bakery"},
                            {"access_token", pageToken},
                            {"tasks", {"CREATE_CONTENT", "MANAGE"}},
                            {"username", "examplebakery"}}});
  const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    GraphRequest request{.method = req.method, .path = req.path};
    for (const auto& [key, value] : req.params) request.params[key] = value;
    for (const auto& [key, value] : req.headers) request.headers[key] = value;
    for (const auto& [key, file] : req.files) {
      if (file.filename.empty()) {
        request.params[key] = file.content;
      } else {
        request.fileName = file.filename;
        request.fileBytes = file.content;
      }
    }
    if (req.files.empty() &&
        req.get_header_value("Content-Type").find("form") == std::string::npos) {
      request.fileBytes = req.body;
    }
    bool lost = false;
    std::optional<GraphAnswer> instead;
    {
      std::lock_guard lock(mutex_);
      for (auto it = intercepted_.begin(); it != intercepted_.end(); ++it) {
        if (!endsWith(request.path, it->suffix)) continue;
        if (it->skip-- > 0) continue;
        instead = it->instead;
        lost = !instead;
        intercepted_.erase(it);
        break;
      }
    }
    GraphAnswer answer = handle(request);
    {
      // Seen only once answered: a test that acts when a request arrives (cancelling, queueing
      // the next answer) cannot race this request for an answer queued for a later one.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (instead) answer = *instead;
    if (lost) {
      // Done on the server, but the answer never reaches the client: hold it until the client
      // has given up and the server shuts down.
      (void)server_.stopping().waitOpen(std::chrono::seconds(20));
      return;
    }
    res.status = answer.status;
    for (const auto& [key, value] : answer.headers) res.set_header(key, value);
    if (answer.page) {
      res.set_content(*answer.page, "text/html");
    } else {
      res.set_content(answer.body.dump(), "application/json");
    }
  };
  server_.server().Get(".*", serve);
  server_.server().Post(".*", serve);
  server_.server().Delete(".*", serve);
  server_.start();
}

FakeGraphServer::~FakeGraphServer() {
  server_.stop();
}

void FakeGraphServer::answerNext(const std::string& suffix, GraphAnswer answer,
                                 const std::string& method) {
  std::lock_guard lock(mutex_);
  queued_.emplace_back(suffix, method, std::move(answer));
}

void FakeGraphServer::loseNext(const std::string& suffix, int skip) {
  std::lock_guard lock(mutex_);
  intercepted_.push_back(Interception{.suffix = suffix, .skip = skip});
}

void FakeGraphServer::answerAfterNext(const std::string& suffix, GraphAnswer answer, int skip) {
  std::lock_guard lock(mutex_);
  intercepted_.push_back(
      Interception{.suffix = suffix, .skip = skip, .instead = std::move(answer)});
}

std::vector<GraphRequest> FakeGraphServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<GraphRequest> FakeGraphServer::requestsTo(const std::string& suffix) const {
  std::vector<GraphRequest> out;
  for (const auto& request : requests()) {
    if (endsWith(request.path, suffix)) out.push_back(request);
  }
  return out;
}

std::vector<std::string> FakeGraphServer::published() const {
  std::lock_guard lock(mutex_);
  return published_;
}

GraphAnswer FakeGraphServer::handle(const GraphRequest& request) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = queued_.begin(); it != queued_.end(); ++it) {
      const auto& [suffix, method, answer] = *it;
      if (endsWith(request.path, suffix) && (method.empty() || method == request.method)) {
        GraphAnswer out = answer;
        queued_.erase(it);
        return out;
      }
    }
  }
  const std::string& path = request.path;
  if (path.rfind("/v25.0/", 0) == 0) {
    // Instagram's Graph calls carry a bearer header; Facebook's carry the token as a parameter.
    if (request.headers.contains("Authorization") &&
        request.headers.at("Authorization").rfind("Bearer ", 0) == 0) {
      return instagram(request, path.substr(7));
    }
    return facebook(request, path.substr(7));
  }
  if (path.rfind("/v1.0/", 0) == 0) return threads(request, path.substr(6));
  if (path.rfind("/video-upload/", 0) == 0) return videoUpload(request);
  if (path == "/access_token" || path == "/refresh_access_token") {
    const std::string grant = param(request, "grant_type");
    if (grant.rfind("th_", 0) == 0) {
      if (grant == "th_exchange_token" && param(request, "client_secret") != "th-secret") {
        return graphError(400, 101, "Error validating client secret.");
      }
      return GraphAnswer{
          200,
          Json{{"access_token", threadsToken}, {"token_type", "bearer"}, {"expires_in", 5184000}}};
    }
    if (param(request, "access_token").empty()) return graphError(400, 190, "Invalid token");
    Json out{{"access_token", instagramToken}, {"token_type", "bearer"}};
    return GraphAnswer{200, out};
  }
  return graphError(404, 803, "Unknown path " + path);
}

GraphAnswer FakeGraphServer::facebook(const GraphRequest& request, const std::string& path) {
  if (path == "oauth/access_token") {
    if (param(request, "client_id") != appId || param(request, "client_secret") != appSecret) {
      return graphError(400, 101, "Error validating application. Invalid application ID.");
    }
    if (param(request, "fb_exchange_token") == otherAppToken) {
      return graphError(400, 190,
                        "Error validating access token: The access token does not belong to "
                        "application " +
                            appId);
    }
    if (param(request, "fb_exchange_token") != userToken) {
      return graphError(400, 190, "Error validating access token: Session has expired", 463);
    }
    return GraphAnswer{200, Json{{"access_token", longUserToken}, {"token_type", "bearer"}}};
  }
  if (path == "debug_token") return facebookDebugToken(request);
  const std::string token = param(request, "access_token");
  if (token != longUserToken && token != pageToken) {
    return graphError(400, 190, "Invalid OAuth access token - Cannot parse access token");
  }
  if (param(request, "appsecret_proof") != lowerHex(hmacSha256(appSecret, token))) {
    return graphError(400, 100, "Invalid appsecret_proof provided in the API argument", {},
                      "GraphMethodException");
  }
  if (path == "me") return GraphAnswer{200, Json{{"id", "u-9"}, {"name", "Alice"}}};
  if (path == "me/permissions") {
    Json data = Json::array();
    for (const auto& p : grantedPermissions)
      data.push_back({{"permission", p}, {"status", "granted"}});
    return GraphAnswer{200, Json{{"data", data}}};
  }
  if (path == "me/accounts") {
    if (token == pageToken) {
      return graphError(400, 100,
                        "(#100) Tried accessing nonexisting field (accounts) on node type (Page)");
    }
    return GraphAnswer{200, Json{{"data", pages}}};
  }
  if (token != pageToken) return graphError(403, 200, "Requires pages_manage_posts permission");
  std::lock_guard lock(mutex_);
  const std::string id = std::to_string(++nextId_);
  if (request.method == "DELETE") return GraphAnswer{200, Json{{"success", true}}};
  if (endsWith(path, "/feed")) {
    if (param(request, "message").empty() && param(request, "link").empty() &&
        param(request, "attached_media[0]").empty()) {
      return graphError(400, 100, "Missing message or attachment", {}, "GraphMethodException");
    }
    return GraphAnswer{200, Json{{"id", "111_" + id}}};
  }
  if (endsWith(path, "/photos")) {
    if (!request.fileName) return graphError(400, 324, "Requires upload file");
    if (param(request, "published") == "false") return GraphAnswer{200, Json{{"id", id}}};
    return GraphAnswer{200, Json{{"id", id}, {"post_id", "111_" + id}}};
  }
  if (endsWith(path, "/videos")) {
    if (!request.fileName)
      return graphError(400, 390, "There was a problem uploading your video file");
    return GraphAnswer{200, Json{{"id", id}}};
  }
  if (endsWith(path, "/photo_stories"))
    return GraphAnswer{200, Json{{"success", true}, {"post_id", "st" + id}}};
  if (endsWith(path, "/video_stories")) {
    // Like Graph: "start" names the video and where its bytes go; "finish" makes the story.
    const std::string phase = param(request, "upload_phase");
    if (phase == "start") {
      return GraphAnswer{
          200, Json{{"video_id", id}, {"upload_url", base() + "/video-upload/v25.0/" + id}}};
    }
    if (phase == "finish" && !param(request, "video_id").empty()) {
      return GraphAnswer{200, Json{{"success", true}, {"post_id", "vs" + id}}};
    }
    return graphError(400, 100, "Invalid upload_phase", {}, "GraphMethodException");
  }
  return graphError(400, 100, "Unsupported post request.", 33, "GraphMethodException");
}

// Like Graph: an app token ("id|secret") may ask only about its own app's tokens; a token may
// ask about itself, with the proof its app requires (this app requires one, the other app not).
GraphAnswer FakeGraphServer::facebookDebugToken(const GraphRequest& request) {
  const std::string input = param(request, "input_token");
  const std::string viewer = param(request, "access_token");
  Json data;
  if (input == pageToken) {
    data = pageTokenDebug;
  } else if (input == userToken || input == longUserToken) {
    data = Json{{"app_id", appId}, {"application", "Poster"}, {"type", "USER"}, {"is_valid", true}};
  } else if (input == otherAppToken) {
    data = Json{{"app_id", otherAppId}, {"type", "USER"}, {"is_valid", true}};
    if (otherAppName) data["application"] = *otherAppName;
  } else {
    data = Json{{"is_valid", false}};
  }
  const std::string issuer = data.contains("app_id") ? data["app_id"].get<std::string>() : "";
  if (viewer == appId + "|" + appSecret) {
    if (!issuer.empty() && issuer != appId) {
      return graphError(400, 100,
                        "(#100) The App_id in the input_token did not match the Viewing App");
    }
    return GraphAnswer{200, Json{{"data", data}}};
  }
  if (viewer.find('|') != std::string::npos) {
    return graphError(400, 190, "Invalid OAuth access token signature.");
  }
  if (viewer != input || issuer.empty()) {
    return graphError(400, 190, "Invalid OAuth access token - Cannot parse access token");
  }
  if (issuer == appId &&
      param(request, "appsecret_proof") != lowerHex(hmacSha256(appSecret, viewer))) {
    return graphError(400, 100, "Invalid appsecret_proof provided in the API argument", {},
                      "GraphMethodException");
  }
  return GraphAnswer{200, Json{{"data", data}}};
}

// The upload host of story videos takes the Page token in an "OAuth" header, not as a parameter.
GraphAnswer FakeGraphServer::videoUpload(const GraphRequest& request) {
  const auto auth = request.headers.find("Authorization");
  if (auth == request.headers.end() || auth->second != "OAuth " + pageToken) {
    return graphError(401, 190, "Invalid OAuth access token - Cannot parse access token");
  }
  const auto size = request.headers.find("file_size");
  if (size == request.headers.end() || size->second != std::to_string(request.fileBytes.size())) {
    return graphError(400, 100, "The file size does not match the bytes sent");
  }
  return GraphAnswer{200, Json{{"success", true}}};
}

GraphAnswer FakeGraphServer::container(const std::string& id, const std::string& network) {
  std::lock_guard lock(mutex_);
  const auto found = containers_.find(id);
  if (found == containers_.end() || found->second.network != network) {
    return graphError(400, 24, "The requested resource does not exist", 4279009);
  }
  Container& c = found->second;
  if (c.published)
    return GraphAnswer{200,
                       Json{{"id", id}, {"status", "PUBLISHED"}, {"status_code", "PUBLISHED"}}};
  const std::string status = c.polls++ < containerPolls ? "IN_PROGRESS" : "FINISHED";
  return GraphAnswer{200, Json{{"id", id}, {"status", status}, {"status_code", status}}};
}

GraphAnswer FakeGraphServer::threads(const GraphRequest& request, const std::string& path) {
  const std::string token = param(request, "access_token");
  if (path == "debug_token") {
    if (token != threadsToken) return graphError(400, 190, "Invalid OAuth access token");
    return GraphAnswer{200, Json{{"data", threadsDebug}}};
  }
  if (token != threadsToken) return graphError(400, 190, "Invalid OAuth access token");
  if (path == "me") return GraphAnswer{200, threadsProfile};
  const std::string user = threadsProfile["id"].get<std::string>();
  if (path == user + "/threads") {
    const std::string type = param(request, "media_type");
    if (type == "CAROUSEL") {
      std::size_t count = 1;
      for (char c : param(request, "children")) count += c == ',' ? 1 : 0;
      if (static_cast<int>(count) > carouselLimit) {
        return graphError(400, 100, "The carousel has too many children", 2207006);
      }
    }
    if (type != "TEXT" && type != "IMAGE" && type != "VIDEO" && type != "CAROUSEL") {
      return graphError(400, 100, "Param media_type is not a valid value");
    }
    std::lock_guard lock(mutex_);
    const std::string id = "c" + std::to_string(++nextId_);
    containers_[id] = Container{.network = "threads"};
    return GraphAnswer{200, Json{{"id", id}}};
  }
  if (path == user + "/threads_publish") {
    std::lock_guard lock(mutex_);
    const auto found = containers_.find(param(request, "creation_id"));
    if (found == containers_.end() || found->second.network != "threads") {
      return graphError(400, 24, "The requested resource does not exist", 4279009);
    }
    if (found->second.published) return graphError(400, 100, "Container already published");
    found->second.published = true;
    found->second.postId = "p" + std::to_string(++nextId_);
    published_.push_back(found->second.postId);
    return GraphAnswer{200, Json{{"id", found->second.postId}}};
  }
  if (param(request, "fields") == "permalink") {
    return GraphAnswer{200, Json{{"permalink", "https://threads.test/@alice/post/" + path}}};
  }
  return container(path, "threads");
}

GraphAnswer FakeGraphServer::instagram(const GraphRequest& request, const std::string& path) {
  if (request.headers.at("Authorization") != "Bearer " + instagramToken) {
    return graphError(400, 190, "Invalid OAuth access token - Cannot parse access token");
  }
  if (path == "me") return GraphAnswer{200, Json{{"data", Json::array({instagramProfile})}}};
  const std::string user = instagramProfile["user_id"].get<std::string>();
  if (path == user + "/media") {
    if (param(request, "media_type") == "CAROUSEL") {
      std::size_t count = 1;
      for (char c : param(request, "children")) count += c == ',' ? 1 : 0;
      if (static_cast<int>(count) > carouselLimit) {
        return graphError(400, 100, "The carousel has too many children", 2207005);
      }
    }
    std::lock_guard lock(mutex_);
    const std::string id = "ic" + std::to_string(++nextId_);
    containers_[id] = Container{.network = "instagram"};
    return GraphAnswer{200, Json{{"id", id}}};
  }
  if (path == user + "/media_publish") {
    std::lock_guard lock(mutex_);
    const auto found = containers_.find(param(request, "creation_id"));
    if (found == containers_.end())
      return graphError(400, 100, "Media ID is not available", 2207027);
    if (found->second.published) return graphError(400, 100, "Media already published");
    found->second.published = true;
    found->second.postId = "m" + std::to_string(++nextId_);
    published_.push_back(found->second.postId);
    return GraphAnswer{200, Json{{"id", found->second.postId}}};
  }
  if (param(request, "fields") == "permalink") {
    return GraphAnswer{200, Json{{"permalink", "https://instagram.test/p/" + path + "/"}}};
  }
  return container(path, "instagram");
}

}  // namespace tolvara::testing
