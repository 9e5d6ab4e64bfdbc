#include "support/fake_tumblr_server.h"

#include <thread>

#include "support/oauth1_check.h"
#include "util/utf8.h"

namespace tolvara::testing {
namespace {

void tumblrSendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=utf-8");
}

std::string tumblrParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

const std::set<std::string> kSubtypes{
    "heading1", "heading2", "quote", "chat", "indented", "ordered-list-item", "unordered-list-item",
    "quirky"};
const std::set<std::string> kFormats{"bold", "italic",  "strikethrough", "small",
                                     "link", "mention", "color"};

}  // namespace

Json tumblrErrorBody(int status, const std::string& msg, int code, const std::string& detail) {
  return Json{{"meta", {{"status", status}, {"msg", msg}}},
              {"response", Json::array()},
              {"errors", Json::array({Json{{"title", msg}, {"code", code}, {"detail", detail}}})}};
}

FakeTumblrServer::FakeTumblrServer() {
  config_.userInfo = Json{{"user",
                           {{"name", "alice"},
                            {"likes", 3},
                            {"blogs", Json::array({Json{{"name", "artblog"},
                                                        {"uuid", "t:uuid-art"},
                                                        {"url", "https://artblog.tumblr.com/"},
                                                        {"title", "Art by Alice"},
                                                        {"primary", false}},
                                                   Json{{"name", "mainblog"},
                                                        {"uuid", "t:uuid-main"},
                                                        {"url", "https://mainblog.tumblr.com/"},
                                                        {"title", "mainblog"},
                                                        {"primary", true}}})}}}};
  routes();
  server_.start();
}

FakeTumblrServer::~FakeTumblrServer() {
  server_.stop();
}

void FakeTumblrServer::configure(const std::function<void(FakeTumblrConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

void FakeTumblrServer::grantBearer(const std::string& token,
                                   std::chrono::system_clock::time_point expires) {
  std::lock_guard lock(mutex_);
  bearers_[token] = expires;
}

std::vector<FakeTumblrPost> FakeTumblrServer::posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}

std::vector<std::string> FakeTumblrServer::deleted() const {
  std::lock_guard lock(mutex_);
  return deleted_;
}

int FakeTumblrServer::creates() const {
  std::lock_guard lock(mutex_);
  return creates_;
}

int FakeTumblrServer::signatureFailures() const {
  std::lock_guard lock(mutex_);
  return signatureFailures_;
}

std::string FakeTumblrServer::refreshToken() const {
  std::lock_guard lock(mutex_);
  return refreshToken_;
}

std::vector<std::string> FakeTumblrServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeTumblrServer::authorised(const httplib::Request& req, httplib::Response& res) {
  const std::string header = req.get_header_value("Authorization");
  std::lock_guard lock(mutex_);
  bool ok = false;
  if (header.rfind("Bearer ", 0) == 0) {
    const auto found = bearers_.find(header.substr(7));
    ok = found != bearers_.end() && config_.clock() < found->second;
  } else if (header.rfind("OAuth ", 0) == 0) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(config_.clock().time_since_epoch())
            .count();
    // A signature seen before is a replay: every attempt must be signed afresh.
    ok = oauth1SignatureValid(req, base(),
                              OAuth1Keys{config_.consumerKey, config_.consumerSecret, config_.token,
                                         config_.tokenSecret},
                              now) &&
         seenSignatures_.insert(header).second;
    if (!ok) ++signatureFailures_;
  }
  if (!ok) {
    tumblrSendJson(res, 401, tumblrErrorBody(401, "Unauthorized", 0, "You must be authenticated"));
  }
  return ok;
}

void FakeTumblrServer::routes() {
  auto& s = server_.server();
  s.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mutex_);
    requests_.push_back(req.method + " " + req.path);
  });

  s.Get("/oauth2/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string redirect = tumblrParam(req, "redirect_uri");
    if (tumblrParam(req, "client_id") != config_.consumerKey ||
        tumblrParam(req, "response_type") != "code" || !config_.redirects.contains(redirect)) {
      // Tumblr shows an error page and never sends the browser to an unregistered address.
      res.status = 400;
      res.set_content("Invalid client or redirect_uri", "text/plain");
      return;
    }
    const std::string code = "code-" + std::to_string(nextToken_++);
    codes_[code] = redirect;
    res.status = 302;
    res.set_header("Location", redirect + "?code=" + code + "&state=" + tumblrParam(req, "state"));
  });

  s.Post("/v2/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    if (tumblrParam(req, "client_id") != config_.consumerKey ||
        tumblrParam(req, "client_secret") != config_.consumerSecret) {
      tumblrSendJson(
          res, 401,
          Json{{"error", "invalid_client"}, {"error_description", "Client authentication failed"}});
      return;
    }
    const std::string grant = tumblrParam(req, "grant_type");
    if (grant == "authorization_code") {
      const auto found = codes_.find(tumblrParam(req, "code"));
      if (found == codes_.end()) {
        tumblrSendJson(res, 400,
                       Json{{"error", "invalid_grant"}, {"error_description", "Invalid code"}});
        return;
      }
      if (found->second != tumblrParam(req, "redirect_uri")) {
        tumblrSendJson(
            res, 400,
            Json{{"error", "invalid_grant"}, {"error_description", "redirect_uri does not match"}});
        return;
      }
      codes_.erase(found);
    } else if (grant == "refresh_token") {
      if (refreshToken_.empty() || tumblrParam(req, "refresh_token") != refreshToken_) {
        tumblrSendJson(
            res, 400,
            Json{{"error", "invalid_grant"}, {"error_description", "Invalid refresh token"}});
        return;
      }
    } else {
      tumblrSendJson(res, 400, Json{{"error", "unsupported_grant_type"}});
      return;
    }
    // Every renewal ends the previous sign-in: a new refresh token replaces the old one.
    const std::string access = "tumblr-access-" + std::to_string(nextToken_++);
    refreshToken_ = "tumblr-refresh-" + std::to_string(nextToken_++);
    bearers_[access] = config_.clock() + std::chrono::minutes(42);
    tumblrSendJson(res, 200,
                   Json{{"access_token", access},
                        {"expires_in", 2520},
                        {"token_type", "bearer"},
                        {"scope", "basic write offline_access"},
                        {"refresh_token", refreshToken_}});
  });

  s.Get("/v2/user/info", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res)) return;
    std::lock_guard lock(mutex_);
    tumblrSendJson(
        res, 200, Json{{"meta", {{"status", 200}, {"msg", "OK"}}}, {"response", config_.userInfo}});
  });

  s.Post(R"(/v2/blog/([^/]+)/posts)", [this](const httplib::Request& req, httplib::Response& res) {
    create(req, res, req.matches[1].str());
  });

  s.Post(R"(/v2/blog/([^/]+)/post/delete)",
         [this](const httplib::Request& req, httplib::Response& res) {
           if (!authorised(req, res)) return;
           std::lock_guard lock(mutex_);
           const std::string id = tumblrParam(req, "id");
           if (!queued_.contains(id)) {
             tumblrSendJson(res, 404, tumblrErrorBody(404, "Not Found", 0, "Post not found"));
             return;
           }
           queued_.erase(id);
           deleted_.push_back(id);
           tumblrSendJson(res, 200,
                          Json{{"meta", {{"status", 200}, {"msg", "OK"}}},
                               {"response", {{"id", std::stoll(id)}}}});
         });
}

void FakeTumblrServer::create(const httplib::Request& req, httplib::Response& res,
                              const std::string& blog) {
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++creates_;
  }
  if (!authorised(req, res)) return;
  std::unique_lock lock(mutex_);
  if (!config_.blogs.contains(blog)) {
    tumblrSendJson(res, 404, tumblrErrorBody(404, "Not Found", 0, "Blog not found"));
    return;
  }
  if (const auto failing = config_.failCreates.find(number); failing != config_.failCreates.end()) {
    for (const auto& [name, value] : failing->second.headers) {
      res.set_header(name.c_str(), value.c_str());
    }
    tumblrSendJson(res, failing->second.status, failing->second.body);
    return;
  }
  FakeTumblrPost post{.blog = blog,
                      .id = "",
                      .post = Json::object(),
                      .files = {},
                      .contentType = req.get_header_value("Content-Type"),
                      .authorization = req.get_header_value("Authorization")};
  Json body;
  if (req.is_multipart_form_data()) {
    if (!req.has_file("json") || req.get_file_value("json").content_type != "application/json") {
      tumblrSendJson(res, 400, tumblrErrorBody(400, "Bad Request", 8001, "Missing json part"));
      return;
    }
    body = Json::parse(req.get_file_value("json").content, nullptr, false);
    for (const auto& [name, part] : req.files) {
      if (name == "json") continue;
      post.files.push_back({name, part.filename, part.content_type, part.content});
    }
  } else {
    body = Json::parse(req.body, nullptr, false);
  }
  if (body.is_discarded() || !body.is_object()) {
    tumblrSendJson(res, 400, tumblrErrorBody(400, "Bad Request", 8001, "Invalid JSON"));
    return;
  }
  if (const auto problem = invalid(body, post.files)) {
    tumblrSendJson(res, 400, tumblrErrorBody(400, "Bad Request", 8001, *problem));
    return;
  }
  post.post = body;
  post.id = std::to_string(nextId_++);
  posts_.push_back(post);
  const std::string state = body.value("state", std::string("published"));
  if (state == "queue") queued_.insert(post.id);
  Json answer{{"meta", {{"status", 201}, {"msg", "Created"}}},
              {"response",
               {{"id", std::stoll(post.id)},
                {"id_string", post.id},
                {"state", state},
                {"display_text", "Posted to " + blog}}}};
  if (const auto given = config_.createdAnswers.find(number);
      given != config_.createdAnswers.end()) {
    answer["response"] = given->second;
  }
  const bool slow = config_.slowCreates.contains(number);
  const auto hold = config_.holdBack;
  lock.unlock();
  if (slow) {
    // The post is made; its answer comes too late for the client.
    (void)server_.stopping().waitOpen(hold);
  }
  tumblrSendJson(res, 201, answer);
}

std::optional<std::string> FakeTumblrServer::invalid(
    const Json& post, const std::vector<FakeTumblrPart>& files) const {
  const auto content = post.find("content");
  if (content == post.end() || !content->is_array() || content->empty()) {
    return "Posts must have content";
  }
  if (content->size() > 1000) return "Too many content blocks";
  std::set<std::string> parts;
  for (const auto& file : files) parts.insert(file.name);
  std::set<std::string> used;
  int links = 0;
  const auto mediaOk = [&](const Json& media) {
    if (!media.is_object()) return false;
    if (media.contains("identifier")) {
      const auto id = media["identifier"].get<std::string>();
      if (!parts.contains(id)) return false;
      used.insert(id);
      return media.contains("type");
    }
    return media.contains("url");
  };
  for (const Json& block : *content) {
    const std::string type = block.value("type", std::string());
    if (type == "text") {
      if (!block.contains("text") || !block["text"].is_string()) return "Text block without text";
      const std::size_t length = codePointCount(block["text"].get<std::string>());
      if (length > 4096) return "Text block longer than 4096 characters";
      if (block.contains("subtype") && !kSubtypes.contains(block["subtype"].get<std::string>())) {
        return "Unknown text subtype";
      }
      for (const Json& range : block.value("formatting", Json::array())) {
        const auto start = range.value("start", -1);
        const auto end = range.value("end", -1);
        const std::string kind = range.value("type", std::string());
        if (start < 0 || end <= start || static_cast<std::size_t>(end) > length ||
            !kFormats.contains(kind)) {
          return "Invalid formatting range";
        }
        if (kind == "link") {
          if (!range.contains("url")) return "Link range without url";
          ++links;
        }
      }
    } else if (type == "image") {
      if (!block.contains("media") || !block["media"].is_array() || block["media"].empty()) {
        return "Image block without media";
      }
      for (const Json& media : block["media"]) {
        if (!mediaOk(media)) return "Image media not found in the request";
      }
    } else if (type == "video") {
      if (!block.contains("media") || !mediaOk(block["media"])) {
        return "Video media not found in the request";
      }
    } else if (type == "link" || type == "audio") {
      if (!block.contains("url") || !block["url"].is_string()) return "Block without url";
    } else {
      return "Unknown block type " + type;
    }
  }
  if (links > 100) return "Too many links";
  if (used.size() != parts.size()) return "A file part is not used by any block";
  const std::string state = post.value("state", std::string("published"));
  if (state != "published" && state != "queue" && state != "draft" && state != "private") {
    return "Invalid state";
  }
  if (post.contains("publish_on") && state != "queue") return "publish_on needs state queue";
  return std::nullopt;
}

}  // namespace tolvara::testing
