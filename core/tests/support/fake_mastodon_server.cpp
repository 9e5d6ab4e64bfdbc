#include "support/fake_mastodon_server.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "util/timestamp.h"

namespace tolvara::testing {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The "file" part of an upload, as the client sent it.
const httplib::MultipartFormData* uploadedFile(const httplib::Request& request) {
  const auto found = request.files.find("file");
  return found != request.files.end() ? &found->second : nullptr;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string base64Url(const unsigned char* bytes, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned value = (bytes[i] << 16) | ((i + 1 < size ? bytes[i + 1] : 0) << 8) |
                           (i + 2 < size ? bytes[i + 2] : 0);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    if (i + 1 < size) out += kAlphabet[(value >> 6) & 63];
    if (i + 2 < size) out += kAlphabet[value & 63];
  }
  return out;
}

std::string s256(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64Url(digest, sizeof digest);
}

Pairs parseForm(const std::string& body) {
  // Read by hand: httplib's own parser keeps a multimap, which loses the sent order.
  Pairs pairs;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    auto decode = [](const std::string& text) { return httplib::detail::decode_url(text, true); };
    if (!pair.empty()) {
      if (equals == std::string::npos) {
        pairs.emplace_back(decode(pair), "");
      } else {
        pairs.emplace_back(decode(pair.substr(0, equals)), decode(pair.substr(equals + 1)));
      }
    }
    start = end + 1;
  }
  return pairs;
}

std::string valueOf(const Pairs& pairs, const std::string& name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return "";
}

void sendJson(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& response, int status, const std::string& error) {
  sendJson(response, status, Json{{"error", error}});
}

void sendAnswer(httplib::Response& response, const FakeAnswer& answer) {
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  sendJson(response, answer.status, answer.body);
}

}  // namespace

std::optional<std::string> FakeRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakeRequest::field(const std::string& name) const {
  for (const auto& [key, value] : form) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> FakeRequest::fields(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : form) {
    if (key == name) values.push_back(value);
  }
  return values;
}

std::string FakeStatus::field(const std::string& name) const {
  return valueOf(form, name);
}

FakeMastodonServer::FakeMastodonServer() {
  routes();
  server_.start();
}

FakeMastodonServer::~FakeMastodonServer() {
  server_.stop();
}

std::string FakeMastodonServer::base() const {
  return "http://127.0.0.1:" + std::to_string(server_.port());
}

std::string FakeMastodonServer::host() const {
  return "127.0.0.1:" + std::to_string(server_.port());
}

std::vector<FakeRequest> FakeMastodonServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FakeRequest> FakeMastodonServer::requestsTo(const std::string& method,
                                                        const std::string& path) const {
  std::vector<FakeRequest> found;
  for (const auto& request : requests()) {
    if (request.method == method && request.path == path) found.push_back(request);
  }
  return found;
}

std::vector<FakeStatus> FakeMastodonServer::statuses() const {
  std::lock_guard lock(mutex_);
  return statuses_;
}

std::vector<FakeMedia> FakeMastodonServer::media() const {
  std::lock_guard lock(mutex_);
  return media_;
}

std::vector<std::string> FakeMastodonServer::revokedTokens() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}

std::set<std::string> FakeMastodonServer::liveTokens() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

void FakeMastodonServer::grantToken(const std::string& token, const std::string& refreshToken) {
  std::lock_guard lock(mutex_);
  tokens_.insert(token);
  if (!refreshToken.empty()) refreshTokens_.insert(refreshToken);
}

void FakeMastodonServer::addApp(const std::string& clientId, const std::string& clientSecret,
                                const std::string& redirectUri) {
  std::lock_guard lock(mutex_);
  apps_[clientId] = App{clientSecret, redirectUri, "read write"};
}

FakeRequest FakeMastodonServer::record(const httplib::Request& request) {
  FakeRequest seen;
  seen.method = request.method;
  seen.path = request.path;
  for (const auto& [name, value] : request.params) seen.query.emplace_back(name, value);
  for (const auto& [name, value] : request.headers) seen.headers[lower(name)] = value;
  seen.body = request.body;
  if (request.is_multipart_form_data()) {
    for (const auto& [name, part] : request.files) {
      if (part.filename.empty()) {
        seen.form.emplace_back(name, part.content);
      } else {
        seen.files.push_back(
            FakeUploadPart{name, part.filename, part.content_type, part.content.size()});
      }
    }
  } else if (seen.header("content-type")
                 .value_or("")
                 .starts_with("application/x-www-form-urlencoded")) {
    seen.form = parseForm(request.body);
  }
  std::lock_guard lock(mutex_);
  requests_.push_back(seen);
  return seen;
}

bool FakeMastodonServer::authorised(const FakeRequest& request, httplib::Response& response) const {
  const std::string header = request.header("authorization").value_or("");
  std::lock_guard lock(mutex_);
  if (!header.starts_with("Bearer ") || !tokens_.contains(header.substr(7))) {
    sendError(response, 401, "The access token is invalid");
    return false;
  }
  return true;
}

Json FakeMastodonServer::instanceV2() const {
  Json configuration = {{"urls", {{"streaming", "wss://" + config_.domain}}},
                        {"statuses",
                         {{"max_characters", 500},
                          {"max_media_attachments", 4},
                          {"characters_reserved_per_url", 23}}},
                        {"media_attachments",
                         {{"supported_mime_types",
                           {"image/jpeg", "image/png", "image/gif", "image/webp", "video/mp4",
                            "audio/mpeg", "audio/ogg"}},
                          {"image_size_limit", 16777216},
                          {"image_matrix_limit", 33177600},
                          {"video_size_limit", config_.videoSizeLimit},
                          {"video_matrix_limit", 8294400},
                          {"description_limit", 1500}}}};
  if (config_.instanceExtra) {
    for (const auto& [key, value] : config_.instanceExtra->items()) {
      if (value.is_object() && configuration.contains(key)) {
        for (const auto& [inner, innerValue] : value.items())
          configuration[key][inner] = innerValue;
      } else {
        configuration[key] = value;
      }
    }
  }
  std::string version = config_.version;
  if (config_.software != "mastodon" && config_.software != "gotosocial") {
    version = "2.7.2 (compatible; " + config_.software + " " + config_.version + ")";
  }
  Json document = {{"domain", config_.domain},
                   {"title", "Test server"},
                   {"version", version},
                   {"source_url", config_.software == "gotosocial"
                                      ? "https://github.com/superseriousbusiness/gotosocial"
                                      : "https://github.com/mastodon/mastodon"},
                   {"configuration", configuration}};
  if (config_.apiVersion) document["api_versions"] = {{"mastodon", *config_.apiVersion}};
  return document;
}

Json FakeMastodonServer::instanceV1() const {
  Json document{{"uri", config_.domain},
                {"title", "Test server"},
                {"version", config_.version},
                {"max_toot_chars", 5000},
                {"upload_limit", 41943040}};
  if (config_.instanceV1Extra) document.merge_patch(*config_.instanceV1Extra);
  return document;
}

Json FakeMastodonServer::statusJson(const FakeStatus& status) const {
  Json mediaList = Json::array();
  for (const auto& [name, value] : status.form) {
    if (name == "media_ids[]") mediaList.push_back({{"id", value}, {"type", "image"}});
  }
  if (status.scheduled) {
    Json params = Json::object();
    for (const auto& [name, value] : status.form) {
      if (name != "media_ids[]") params[name] = value;
    }
    return Json{{"id", status.id},
                {"scheduled_at", *status.scheduledAt},
                {"params", params},
                {"media_attachments", mediaList}};
  }
  const std::string url = "https://" + config_.domain + "/@" + config_.username + "/" + status.id;
  const std::string reply = status.field("in_reply_to_id");
  return Json{{"id", status.id},
              {"created_at", "2026-03-05T10:00:00.000Z"},
              {"in_reply_to_id", reply.empty() ? Json(nullptr) : Json(reply)},
              {"visibility", status.field("visibility")},
              {"spoiler_text", status.field("spoiler_text")},
              {"uri", "https://" + config_.domain + "/users/" + config_.username + "/statuses/" +
                          status.id},
              {"url", url},
              {"content", "<p>" + status.field("status") + "</p>"},
              {"media_attachments", mediaList}};
}

std::string FakeMastodonServer::issueToken(const std::string& scope, Json& answer) {
  const std::string token = "token-" + std::to_string(++counter_);
  tokens_.insert(token);
  answer = Json{{"access_token", token},
                {"token_type", "Bearer"},
                {"scope", scope},
                {"created_at", 1772704800}};
  if (config_.refreshTokens) {
    const std::string refresh = "refresh-" + std::to_string(counter_);
    refreshTokens_.insert(refresh);
    answer["refresh_token"] = refresh;
  }
  if (config_.tokenExpiresIn) answer["expires_in"] = *config_.tokenExpiresIn;
  return token;
}

void FakeMastodonServer::answerAuthorize(const FakeRequest& request, httplib::Response& response) {
  auto query = [&](const std::string& name) { return valueOf(request.query, name); };
  std::lock_guard lock(mutex_);
  auto app = apps_.find(query("client_id"));
  if (query("response_type") != "code" || app == apps_.end()) {
    sendError(response, 401, "invalid_client");
    return;
  }
  if (query("redirect_uri") != app->second.redirectUri) {
    sendError(response, 400, "invalid_redirect_uri");
    return;
  }
  const std::string challenge = query("code_challenge");
  if (!challenge.empty() && query("code_challenge_method") != "S256") {
    sendError(response, 400, "invalid_request");
    return;
  }
  const std::string code = "code-" + std::to_string(++counter_);
  codes_[code] = Grant{query("client_id"), query("redirect_uri"), query("scope"),
                       challenge.empty() ? std::nullopt : std::optional(challenge)};
  if (query("redirect_uri") == "urn:ietf:wg:oauth:2.0:oob") {
    response.status = 200;
    response.set_content(code, "text/plain");
    return;
  }
  std::string location = query("redirect_uri") + "?code=" + code;
  if (!query("state").empty()) {
    location += "&state=" + httplib::detail::encode_query_param(query("state"));
  }
  response.status = 302;
  response.set_header("Location", location);
}

void FakeMastodonServer::answerToken(const FakeRequest& request, httplib::Response& response) {
  auto field = [&](const std::string& name) { return request.field(name).value_or(""); };
  std::lock_guard lock(mutex_);
  auto app = apps_.find(field("client_id"));
  if (app == apps_.end() || app->second.secret != field("client_secret")) {
    sendJson(response, 401,
             {{"error", "invalid_client"},
              {"error_description",
               "Client authentication failed due to unknown client, no client authentication "
               "included, or unsupported authentication method."}});
    return;
  }
  Json answer;
  if (field("grant_type") == "authorization_code") {
    auto grant = codes_.find(field("code"));
    if (grant == codes_.end() || grant->second.clientId != field("client_id") ||
        grant->second.redirectUri != field("redirect_uri")) {
      sendJson(response, 400,
               {{"error", "invalid_grant"},
                {"error_description",
                 "The provided authorization grant is invalid, expired, "
                 "revoked, does not match the redirection URI used in the "
                 "authorization request, or was issued to another client."}});
      return;
    }
    if (grant->second.challenge && s256(field("code_verifier")) != *grant->second.challenge) {
      sendJson(response, 400, {{"error", "invalid_grant"}, {"error_description", "PKCE failed"}});
      return;
    }
    const std::string scope = grant->second.scope;
    codes_.erase(grant);
    issueToken(scope, answer);
  } else if (field("grant_type") == "refresh_token") {
    if (!refreshTokens_.erase(field("refresh_token"))) {
      sendJson(response, 400,
               {{"error", "invalid_grant"}, {"error_description", "The refresh token is invalid"}});
      return;
    }
    issueToken("read write", answer);
  } else {
    sendJson(response, 400, {{"error", "unsupported_grant_type"}});
    return;
  }
  sendJson(response, 200, answer);
}

void FakeMastodonServer::answerUpload(const FakeRequest& request, const httplib::Request& raw,
                                      httplib::Response& response) {
  if (!authorised(request, response)) return;
  std::lock_guard lock(mutex_);
  if (!config_.uploadAnswers.empty()) {
    sendAnswer(response, config_.uploadAnswers.front());
    config_.uploadAnswers.pop_front();
    return;
  }
  const FakeUploadPart* file = nullptr;
  bool thumbnail = false;
  for (const auto& part : request.files) {
    if (part.name == "file" && file == nullptr) file = &part;
    if (part.name == "thumbnail") thumbnail = true;
  }
  if (file == nullptr || file->size == 0) {
    sendError(response, 422, "Validation failed: File can't be blank");
    return;
  }
  if (thumbnail && config_.refuseThumbnails) {
    sendError(response, 422, "Validation failed: Thumbnail content type is invalid");
    return;
  }
  if (file->contentType.starts_with("video/") &&
      static_cast<std::int64_t>(file->size) > config_.videoSizeLimit) {
    sendError(response, 422,
              "Validation failed: File file size must be less than " +
                  std::to_string(config_.videoSizeLimit) + " Bytes");
    return;
  }
  FakeMedia media{.id = std::to_string(200 + ++counter_),
                  .fileName = file->fileName,
                  .contentType = file->contentType,
                  .description = request.field("description").value_or(""),
                  .size = file->size,
                  .withThumbnail = thumbnail,
                  .pollsLeft = config_.processingPolls.value_or(0)};
  if (const auto* part = uploadedFile(raw)) media.bytes = part->content;
  media_.push_back(media);
  Json answer = {
      {"id", media.id},
      {"type", "image"},
      {"description", media.description.empty() ? Json(nullptr) : Json(media.description)}};
  if (config_.processingPolls && request.path == "/api/v2/media") {
    answer["url"] = nullptr;
    sendJson(response, 202, answer);
  } else {
    answer["url"] = "https://" + config_.domain + "/media/" + media.id;
    sendJson(response, 200, answer);
  }
}

void FakeMastodonServer::answerStatus(const FakeRequest& request, httplib::Response& response) {
  if (!authorised(request, response)) return;
  bool hold = false;
  {
    std::lock_guard lock(mutex_);
    if (!request.header("content-type")
             .value_or("")
             .starts_with("application/x-www-form-urlencoded")) {
      sendError(response, 415, "Unsupported media type");
      return;
    }
    const bool trouble = config_.statusesBeforeTrouble == 0;
    if (trouble && !config_.statusAnswers.empty()) {
      sendAnswer(response, config_.statusAnswers.front());
      config_.statusAnswers.pop_front();
      return;
    }
    const auto key = request.header("idempotency-key");
    std::optional<FakeStatus> known;
    if (key && config_.honourIdempotency) {
      if (auto found = idempotency_.find(*key); found != idempotency_.end()) {
        for (const auto* list : {&statuses_, &deleted_}) {
          for (const auto& status : *list) {
            if (status.id == found->second) known = status;
          }
        }
      }
    }
    if (known) {
      sendJson(response, 200, statusJson(*known));
      hold = trouble && config_.loseStatusAnswers > 0;
      if (hold) --config_.loseStatusAnswers;
    } else {
      const std::string text = valueOf(request.form, "status");
      const auto mediaIds = request.fields("media_ids[]");
      if (text.empty() && mediaIds.empty()) {
        sendError(response, 422, "Validation failed: Text can't be blank");
        return;
      }
      if (config_.imagesRequired && mediaIds.empty()) {
        sendError(response, 422, "The media_ids field is required.");
        return;
      }
      for (const auto& id : mediaIds) {
        auto found = std::find_if(media_.begin(), media_.end(),
                                  [&](const FakeMedia& m) { return m.id == id; });
        if (found == media_.end() || found->attached) {
          sendError(response, 422, "Validation failed: Media attachment could not be found: " + id);
          return;
        }
        if (found->pollsLeft > 0) {
          sendError(response, 422,
                    "Cannot attach files that have not finished processing. "
                    "Try again in a moment!");
          return;
        }
      }
      const std::string reply = valueOf(request.form, "in_reply_to_id");
      if (!reply.empty() && std::none_of(statuses_.begin(), statuses_.end(), [&](const auto& s) {
            return s.id == reply && !s.scheduled;
          })) {
        sendError(response, 404, "Record not found");
        return;
      }
      const std::string visibility = valueOf(request.form, "visibility");
      if (!visibility.empty() && visibility != "public" && visibility != "unlisted" &&
          visibility != "private" && visibility != "direct") {
        sendError(response, 422, "Validation failed: Visibility is not included in the list");
        return;
      }
      FakeStatus status{.id = std::to_string(110000 + ++counter_),
                        .form = request.form,
                        .idempotencyKey = key,
                        .scheduled = false,
                        .scheduledAt = std::nullopt};
      const std::string scheduledAt = valueOf(request.form, "scheduled_at");
      if (!scheduledAt.empty() && !config_.ignoreScheduledAt) {
        const auto when = parseTimestamp(scheduledAt);
        if (!when ||
            *when < config_.clock() + std::chrono::seconds(config_.scheduledAtLeastSeconds)) {
          sendError(response, 422,
                    "Validation failed: Scheduled at The scheduled date must be in the future");
          return;
        }
        status.scheduled = true;
        status.scheduledAt = formatTimestamp(*when);
      }
      for (const auto& id : mediaIds) {
        for (auto& m : media_) {
          if (m.id == id) m.attached = true;
        }
      }
      statuses_.push_back(status);
      if (key) idempotency_[*key] = status.id;
      sendJson(response, 200, statusJson(status));
      if (!trouble) {
        --config_.statusesBeforeTrouble;
      } else if (config_.loseStatusAnswers > 0) {
        --config_.loseStatusAnswers;
        hold = true;
      }
    }
  }
  // The status exists; its answer is held until the client has given up waiting.
  if (hold) server_.stopping().waitOpen(std::chrono::seconds(5));
}

void FakeMastodonServer::routes() {
  auto& s = server_.server();
  auto instance = [this](int version) {
    return [this, version](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::lock_guard lock(mutex_);
      if (config_.htmlInstead) {
        res.status = 200;
        res.set_content("<html><body>Welcome</body></html>", "text/html");
      } else if (version == 2 ? !config_.v2Instance : !config_.v1Instance) {
        sendError(res, 404, "Record not found");
      } else {
        sendJson(res, 200, version == 2 ? instanceV2() : instanceV1());
      }
    };
  };
  s.Get("/api/v2/instance", instance(2));
  s.Get("/api/v1/instance", instance(1));
  s.Get("/.well-known/nodeinfo", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::lock_guard lock(mutex_);
    if (!config_.nodeinfo) return sendError(res, 404, "Not found");
    sendJson(res, 200,
             {{"links",
               {{{"rel", "http://nodeinfo.diaspora.software/ns/schema/2.0"},
                 {"href", base() + "/nodeinfo/2.0"}},
                {{"rel", "http://nodeinfo.diaspora.software/ns/schema/2.1"},
                 {"href", base() + "/nodeinfo/2.1"}},
                {{"rel", "http://nodeinfo.diaspora.software/ns/schema/2.2"},
                 {"href", "https://elsewhere.test/nodeinfo/2.2"}}}}});
  });
  s.Get(R"(/nodeinfo/(2\.[01]))", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    std::lock_guard lock(mutex_);
    const std::string name = config_.nodeinfoSoftware.value_or(config_.software);
    sendJson(res, 200,
             {{"version", req.matches[1].str()},
              {"software", {{"name", name}, {"version", config_.version}}},
              {"protocols", {"activitypub"}}});
  });
  s.Get("/.well-known/oauth-authorization-server",
        [this](const httplib::Request& req, httplib::Response& res) {
          record(req);
          std::lock_guard lock(mutex_);
          if (!config_.oauthMetadata) return sendError(res, 404, "Not found");
          Json methods = config_.offersS256 ? Json::array({"S256"}) : Json::array();
          sendJson(res, 200,
                   {{"issuer", base() + "/"},
                    {"authorization_endpoint",
                     config_.authorizationEndpoint.value_or(base() + "/oauth/authorize")},
                    {"token_endpoint", base() + "/oauth/token"},
                    {"revocation_endpoint", base() + "/oauth/revoke"},
                    {"scopes_supported", config_.scopesSupported},
                    {"response_types_supported", {"code"}},
                    {"code_challenge_methods_supported", methods},
                    {"grant_types_supported", {"authorization_code", "refresh_token"}}});
        });
  s.Post("/api/v1/apps", [this](const httplib::Request& req, httplib::Response& res) {
    const FakeRequest request = record(req);
    std::lock_guard lock(mutex_);
    if (config_.appRegistration) return sendAnswer(res, *config_.appRegistration);
    const auto name = request.field("client_name");
    const auto redirect = request.field("redirect_uris");
    if (!name || name->empty() || !redirect || redirect->empty()) {
      return sendError(res, 422, "Validation failed: Application name can't be blank");
    }
    const std::string id = "client-" + std::to_string(++counter_);
    const std::string secret = "secret-" + std::to_string(counter_);
    apps_[id] = App{secret, *redirect, request.field("scopes").value_or("read")};
    sendJson(res, 200,
             {{"id", std::to_string(counter_)},
              {"name", *name},
              {"website", request.field("website").value_or("")},
              {"redirect_uri", *redirect},
              {"client_id", id},
              {"client_secret", secret}});
  });
  s.Get("/oauth/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    answerAuthorize(record(req), res);
  });
  s.Post("/oauth/token", [this](const httplib::Request& req, httplib::Response& res) {
    answerToken(record(req), res);
  });
  s.Post("/oauth/revoke", [this](const httplib::Request& req, httplib::Response& res) {
    const FakeRequest request = record(req);
    std::lock_guard lock(mutex_);
    auto app = apps_.find(request.field("client_id").value_or(""));
    if (app == apps_.end() || app->second.secret != request.field("client_secret").value_or("")) {
      return sendJson(res, 403, {{"error", "unauthorized_client"}});
    }
    const std::string token = request.field("token").value_or("");
    if (tokens_.erase(token)) revoked_.push_back(token);
    sendJson(res, 200, Json::object());
  });
  s.Get("/api/v1/accounts/verify_credentials",
        [this](const httplib::Request& req, httplib::Response& res) {
          const FakeRequest request = record(req);
          if (!authorised(request, res)) return;
          std::lock_guard lock(mutex_);
          const std::string token = request.header("authorization").value_or("").substr(7);
          if (config_.writeOnlyTokens.contains(token)) {
            sendError(res, 403, "This action is unauthorized.");
            return;
          }
          sendJson(res, 200,
                   {{"id", config_.accountId},
                    {"username", config_.username},
                    {"acct", config_.username},
                    {"display_name", config_.displayName},
                    {"avatar", "https://" + config_.domain + "/avatars/" + config_.username},
                    {"url", "https://" + config_.domain + "/@" + config_.username}});
        });
  // Read through a content reader, so that a stalled upload can be left unread.
  s.Post("/api/v2/media", [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    bool stall = false;
    bool v2 = false;
    {
      std::lock_guard lock(mutex_);
      stall = config_.stallUploads;
      v2 = config_.mediaV2;
    }
    if (stall) {
      server_.stopping().waitOpen(std::chrono::seconds(5));
      return;
    }
    httplib::Request whole = req;
    std::vector<httplib::MultipartFormData> parts;
    reader(
        [&](const httplib::MultipartFormData& part) {
          parts.push_back(part);
          return true;
        },
        [&](const char* data, std::size_t length) {
          parts.back().content.append(data, length);
          return true;
        });
    for (const auto& part : parts) whole.files.emplace(part.name, part);
    const FakeRequest request = record(whole);
    if (!v2) return sendError(res, 404, "Record not found");
    answerUpload(request, whole, res);
  });
  s.Post("/api/v1/media", [this](const httplib::Request& req, httplib::Response& res) {
    answerUpload(record(req), req, res);
  });
  s.Get(R"(/api/v1/media/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const FakeRequest request = record(req);
    if (!authorised(request, res)) return;
    std::lock_guard lock(mutex_);
    const std::string id = req.matches[1].str();
    for (auto& media : media_) {
      if (media.id != id) continue;
      if (config_.processingFails) {
        return sendError(res, 422, "Error processing thumbnail for uploaded media");
      }
      if (media.pollsLeft > 0) {
        --media.pollsLeft;
        return sendJson(res, 206, {{"id", id}, {"url", nullptr}});
      }
      return sendJson(res, 200, {{"id", id}, {"url", "https://" + config_.domain + "/m/" + id}});
    }
    sendError(res, 404, "Record not found");
  });
  s.Post("/api/v1/statuses", [this](const httplib::Request& req, httplib::Response& res) {
    answerStatus(record(req), res);
  });
  s.Delete(R"(/api/v1/scheduled_statuses/([^/]+))",
           [this](const httplib::Request& req, httplib::Response& res) {
             const FakeRequest request = record(req);
             if (!authorised(request, res)) return;
             std::lock_guard lock(mutex_);
             const std::string id = req.matches[1].str();
             auto found = std::find_if(statuses_.begin(), statuses_.end(),
                                       [&](const auto& s) { return s.id == id && s.scheduled; });
             if (found == statuses_.end()) return sendError(res, 404, "Record not found");
             deleted_.push_back(*found);
             statuses_.erase(found);
             sendJson(res, 200, Json::object());
           });
}

}  // namespace tolvara::testing
