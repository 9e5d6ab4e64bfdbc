#include "support/fake_youtube_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "util/base64.h"
#include "util/digest.h"

namespace tolvara::testing {
namespace {

constexpr std::int64_t kGoogleChunkGrain = 256 * 1024;
constexpr const char* kUploadPath = "/upload/youtube/v3/videos";

std::string googleParam(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

void sendGoogleJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json; charset=UTF-8");
}

void sendGoogleError(httplib::Response& res, int status, const std::string& reason,
                     const std::string& message) {
  sendGoogleJson(res, status, googleErrorBody(status, reason, message));
}

std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string rangeOf(std::int64_t received) {
  return "bytes=0-" + std::to_string(received - 1);
}

}  // namespace

Json googleErrorBody(int status, const std::string& reason, const std::string& message) {
  return Json{
      {"error",
       {{"code", status},
        {"message", message},
        {"errors",
         Json::array({{{"message", message}, {"domain", "youtube.video"}, {"reason", reason}}})}}}};
}

FakeYouTubeServer::FakeYouTubeServer() {
  routes();
  server_.start();
}

FakeYouTubeServer::~FakeYouTubeServer() {
  server_.stop();
}

std::string FakeYouTubeServer::base() const {
  return "http://127.0.0.1:" + std::to_string(server_.port());
}

void FakeYouTubeServer::configure(const std::function<void(FakeYouTubeConfig&)>& change) {
  std::lock_guard lock(mutex_);
  change(config_);
}

void FakeYouTubeServer::grantBearer(const std::string& token) {
  std::lock_guard lock(mutex_);
  bearers_.insert(token);
}

void FakeYouTubeServer::queueAnswer(const std::string& method, const std::string& path,
                                    FakeGoogleAnswer answer) {
  std::lock_guard lock(mutex_);
  queued_[method + " " + path].push_back(std::move(answer));
}

void FakeYouTubeServer::queueCheckAnswer(FakeGoogleAnswer answer) {
  std::lock_guard lock(mutex_);
  checkAnswers_.push_back(std::move(answer));
}

void FakeYouTubeServer::answerNextFinishWith(int status) {
  std::lock_guard lock(mutex_);
  finishAnswers_.push_back(status);
}

std::vector<FakeYouTubeSession> FakeYouTubeServer::sessions() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeYouTubeSession> out;
  for (const auto& id : sessionOrder_) out.push_back(sessions_.at(id));
  return out;
}

std::vector<FakeYouTubeVideo> FakeYouTubeServer::videos() const {
  std::lock_guard lock(mutex_);
  return videos_;
}

std::vector<std::string> FakeYouTubeServer::deleted() const {
  std::lock_guard lock(mutex_);
  return deleted_;
}

std::vector<std::string> FakeYouTubeServer::revoked() const {
  std::lock_guard lock(mutex_);
  return revoked_;
}

std::vector<std::string> FakeYouTubeServer::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

int FakeYouTubeServer::tokenRequests() const {
  std::lock_guard lock(mutex_);
  return tokenRequests_;
}

std::uint64_t FakeYouTubeServer::hashOf(const std::string& bytes, std::uint64_t hash) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

bool FakeYouTubeServer::authorised(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  log_.push_back(req.method + " " + req.path);
  const std::string header = req.get_header_value("Authorization");
  if (header.rfind("Bearer ", 0) == 0 && bearers_.contains(header.substr(7))) return true;
  sendGoogleJson(res, 401,
                 Json{{"error",
                       {{"code", 401},
                        {"message", "Request had invalid authentication credentials."},
                        {"errors", Json::array({{{"reason", "authError"}}})},
                        {"status", "UNAUTHENTICATED"}}}});
  return false;
}

bool FakeYouTubeServer::answerQueued(const std::string& method, const std::string& path,
                                     httplib::Response& res) {
  std::lock_guard lock(mutex_);
  auto found = queued_.find(method + " " + path);
  if (found == queued_.end() || found->second.empty()) return false;
  const FakeGoogleAnswer answer = found->second.front();
  found->second.pop_front();
  for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value.c_str());
  sendGoogleJson(res, answer.status, answer.body);
  return true;
}

Json FakeYouTubeServer::resourceOf(const FakeYouTubeVideo& video) const {
  const Json& asked = video.metadata.contains("status") ? video.metadata["status"] : Json();
  Json status = Json::object();
  status["uploadStatus"] = config_.uploadStatus;
  if (config_.uploadStatus == "rejected") status["rejectionReason"] = "duplicate";
  if (config_.uploadStatus == "failed") status["failureReason"] = "codec";
  status["privacyStatus"] =
      config_.forcePrivate ? std::string("private") : asked.value("privacyStatus", "public");
  if (config_.echoPublishAt && asked.contains("publishAt"))
    status["publishAt"] = asked["publishAt"];
  return Json{{"kind", "youtube#video"},
              {"id", video.id},
              {"snippet", video.metadata.value("snippet", Json::object())},
              {"status", status}};
}

void FakeYouTubeServer::uploadPut(const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
  const std::string session = googleParam(req, "upload_id");
  const std::string range = req.get_header_value("Content-Range");
  std::int64_t start = 0;
  std::optional<std::int64_t> total;
  bool probe = false;
  if (!range.empty()) {
    long long a = 0;
    long long b = 0;
    long long t = 0;
    if (std::sscanf(range.c_str(), "bytes */%lld", &t) == 1) {
      probe = true;
      total = t;
    } else if (std::sscanf(range.c_str(), "bytes %lld-%lld/%lld", &a, &b, &t) == 3) {
      start = a;
      total = t;
    } else {
      sendGoogleError(res, 400, "badRequest", "Invalid Content-Range");
      return;
    }
  }
  std::unique_lock lock(mutex_);
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) {
    lock.unlock();
    reader([](const char*, std::size_t) { return true; });
    res.status = 404;
    res.set_content("Not Found", "text/plain");
    return;
  }
  FakeYouTubeSession& s = found->second;
  const auto finished = [&] {
    for (const auto& video : videos_) {
      if (s.videoId && video.id == *s.videoId) {
        sendGoogleJson(res, 200, resourceOf(video));
        return;
      }
    }
  };
  if (probe) {
    // A probe sees what a broken transfer left only once the server has finished reading it.
    received_.wait_for(lock, std::chrono::seconds(10), [&] { return !s.receiving; });
    ++s.probes;
    if (!checkAnswers_.empty()) {
      const FakeGoogleAnswer answer = checkAnswers_.front();
      checkAnswers_.pop_front();
      for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value.c_str());
      sendGoogleJson(res, answer.status, answer.body);
      return;
    }
    if (s.videoId) return finished();
    res.status = 308;
    if (s.received > 0) res.set_header("Range", rangeOf(s.received));
    return;
  }
  s.contentRanges.push_back(range);
  const bool hashing = s.declaredBytes <= 64 * 1024 * 1024;
  if (s.videoId) {
    lock.unlock();
    reader([](const char*, std::size_t) { return true; });
    lock.lock();
    return finished();
  }
  if (start != s.received || req.get_header_value("Content-Type") != s.declaredType) {
    lock.unlock();
    reader([](const char*, std::size_t) { return true; });
    sendGoogleError(res, 400, "badRequest", "Invalid offset or content type");
    return;
  }
  // Google keeps what arrived in whole 256 KiB steps when a transfer breaks off.
  std::int64_t received = s.received;
  std::uint64_t hash = s.hash;
  std::int64_t keptAt = received;
  std::uint64_t keptHash = hash;
  s.receiving = true;
  lock.unlock();
  const bool whole = reader([&](const char* data, std::size_t length) {
    if (!hashing) {
      received += static_cast<std::int64_t>(length);
      keptAt = received - received % kGoogleChunkGrain;
      return true;
    }
    for (std::size_t i = 0; i < length; ++i) {
      hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ULL;
      if (++received % kGoogleChunkGrain == 0) {
        keptAt = received;
        keptHash = hash;
      }
    }
    return true;
  });
  lock.lock();
  s.receiving = false;
  received_.notify_all();
  if (!whole) {
    s.received = keptAt;
    s.hash = keptHash;
    return;
  }
  s.received = received;
  s.hash = hash;
  if (s.received < total.value_or(s.declaredBytes)) {
    res.status = 308;
    res.set_header("Range", rangeOf(s.received));
    return;
  }
  FakeYouTubeVideo video{.id = "vid" + std::to_string(++next_) + "xxxxxxxx",
                         .metadata = s.metadata,
                         .bytes = s.received,
                         .hash = s.hash,
                         .thumbnailType = std::nullopt,
                         .thumbnailBytes = 0};
  video.id.resize(11);
  s.videoId = video.id;
  videos_.push_back(video);
  if (!finishAnswers_.empty()) {
    res.status = finishAnswers_.front();
    finishAnswers_.pop_front();
    res.set_content("<html><head><title>Error " + std::to_string(res.status) +
                        "</title></head><body><h1>The upstream server did not answer in "
                        "time.</h1></body></html>",
                    "text/html");
    return;
  }
  sendGoogleJson(res, 201, resourceOf(video));
}

void FakeYouTubeServer::routes() {
  auto& s = server_.server();

  s.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string redirect = googleParam(req, "redirect_uri");
    if (googleParam(req, "client_id") != config_.clientId ||
        googleParam(req, "response_type") != "code" ||
        googleParam(req, "code_challenge_method") != "S256" ||
        googleParam(req, "access_type") != "offline" || googleParam(req, "prompt") != "consent" ||
        googleParam(req, "scope").find("youtube.upload") == std::string::npos ||
        redirect.rfind("http://127.0.0.1:", 0) != 0) {
      res.status = 400;
      res.set_content("Error 400: invalid_request", "text/html");
      return;
    }
    const std::string code = "code-" + std::to_string(++next_);
    codes_[code] = googleParam(req, "code_challenge");
    res.status = 302;
    res.set_header("Location", redirect + "?state=" + googleParam(req, "state") + "&code=" + code +
                                   "&scope=" + "youtube");
  });

  s.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++tokenRequests_;
    if (googleParam(req, "client_id") != config_.clientId ||
        (config_.clientSecret && googleParam(req, "client_secret") != *config_.clientSecret)) {
      sendGoogleJson(res, 401,
                     Json{{"error", "invalid_client"}, {"error_description", "Unauthorized"}});
      return;
    }
    const std::string grant = googleParam(req, "grant_type");
    if (grant == "authorization_code") {
      const auto found = codes_.find(googleParam(req, "code"));
      if (found == codes_.end() ||
          base64UrlEncodeUnpadded(sha256(googleParam(req, "code_verifier"))) != found->second) {
        sendGoogleJson(res, 400,
                       Json{{"error", "invalid_grant"}, {"error_description", "Bad Request"}});
        return;
      }
      codes_.erase(found);
    } else if (grant != "refresh_token" ||
               !refreshTokens_.contains(googleParam(req, "refresh_token"))) {
      sendGoogleJson(res, 400,
                     Json{{"error", "invalid_grant"},
                          {"error_description", "Token has been expired or revoked."}});
      return;
    }
    const std::string n = std::to_string(++next_);
    bearers_.insert("ya29.at-" + n);
    Json answer{{"access_token", "ya29.at-" + n}, {"expires_in", 3599}, {"token_type", "Bearer"}};
    if (config_.grantedScope) answer["scope"] = *config_.grantedScope;
    if (grant == "authorization_code") {
      answer["refresh_token"] = "1//rt-" + n;
      refreshTokens_["1//rt-" + n] = n;
    }
    if (config_.refreshTokenExpiresIn) {
      answer["refresh_token_expires_in"] = *config_.refreshTokenExpiresIn;
    }
    sendGoogleJson(res, 200, answer);
  });

  s.Post("/revoke", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    revoked_.push_back(googleParam(req, "token"));
    sendGoogleJson(res, 200, Json::object());
  });

  s.Get("/youtube/v3/channels", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("GET", req.path, res)) return;
    std::lock_guard lock(mutex_);
    if (googleParam(req, "part") != "snippet,status" || googleParam(req, "mine") != "true") {
      sendGoogleError(res, 400, "badRequest", "part and mine are required");
      return;
    }
    sendGoogleJson(
        res, 200,
        Json{{"kind", "youtube#channelListResponse"}, {"items", Json::array({config_.channel})}});
  });

  s.Post(kUploadPath, [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
    std::lock_guard lock(mutex_);
    if (googleParam(req, "uploadType") != "resumable" ||
        googleParam(req, "part") != "snippet,status" ||
        req.get_header_value("Content-Type") != "application/json; charset=UTF-8") {
      sendGoogleError(res, 400, "badRequest", "Bad upload request");
      return;
    }
    const Json metadata = Json::parse(req.body, nullptr, false);
    const std::string title = metadata.is_object() && metadata.contains("snippet") &&
                                      metadata["snippet"].contains("title") &&
                                      metadata["snippet"]["title"].is_string()
                                  ? metadata["snippet"]["title"].get<std::string>()
                                  : std::string();
    if (title.empty() || codePoints(title) > 100 ||
        title.find_first_of("<>") != std::string::npos) {
      sendGoogleError(res, 400, "invalidTitle",
                      "The request metadata specifies an invalid video title.");
      return;
    }
    const Json& status =
        metadata.value("status", Json::object()).is_object() ? metadata["status"] : metadata;
    if (status.contains("publishAt") && status.value("privacyStatus", "") != "private") {
      sendGoogleError(res, 400, "invalidPublishAt",
                      "The request metadata specifies an invalid scheduled publishing time.");
      return;
    }
    FakeYouTubeSession session;
    session.id = "up-" + std::to_string(++next_);
    session.metadata = metadata;
    session.query = req.target.substr(req.target.find('?') + 1);
    session.declaredBytes = std::stoll("0" + req.get_header_value("X-Upload-Content-Length"));
    session.declaredType = req.get_header_value("X-Upload-Content-Type");
    sessions_[session.id] = session;
    sessionOrder_.push_back(session.id);
    res.status = 200;
    res.set_header("Location", "http://" + req.get_header_value("Host") + kUploadPath +
                                   "?uploadType=resumable&upload_id=" + session.id);
  });

  s.Put(kUploadPath, [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
    {
      std::lock_guard lock(mutex_);
      log_.push_back(req.method + " " + req.path);
    }
    const std::string header = req.get_header_value("Authorization");
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      known = header.rfind("Bearer ", 0) == 0 && bearers_.contains(header.substr(7));
    }
    if (!known) {
      reader([](const char*, std::size_t) { return true; });
      sendGoogleError(res, 401, "authError", "Invalid Credentials");
      return;
    }
    if (answerQueued("PUT", req.path, res)) {
      reader([](const char*, std::size_t) { return true; });
      return;
    }
    uploadPut(req, res, reader);
  });

  s.Post("/upload/youtube/v3/thumbnails/set",
         [this](const httplib::Request& req, httplib::Response& res) {
           if (!authorised(req, res) || answerQueued("POST", req.path, res)) return;
           std::lock_guard lock(mutex_);
           const std::string type = req.get_header_value("Content-Type");
           for (auto& video : videos_) {
             if (video.id != googleParam(req, "videoId")) continue;
             if (type != "image/jpeg" && type != "image/png") {
               sendGoogleError(res, 400, "invalidImage", "The provided image content is invalid.");
               return;
             }
             video.thumbnailType = type;
             video.thumbnailBytes = static_cast<std::int64_t>(req.body.size());
             sendGoogleJson(res, 200, Json{{"kind", "youtube#thumbnailSetResponse"}});
             return;
           }
           sendGoogleError(res, 404, "videoNotFound", "The video could not be found.");
         });

  s.Delete("/youtube/v3/videos", [this](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req, res) || answerQueued("DELETE", req.path, res)) return;
    std::lock_guard lock(mutex_);
    const std::string id = googleParam(req, "id");
    for (auto it = videos_.begin(); it != videos_.end(); ++it) {
      if (it->id == id) {
        videos_.erase(it);
        deleted_.push_back(id);
        res.status = 204;
        return;
      }
    }
    sendGoogleError(res, 404, "videoNotFound", "The video could not be found.");
  });
}

// ---- BreakingProxy ----

BreakingProxy::BreakingProxy(int targetPort) : targetPort_(targetPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("the proxy could not listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      Plan plan;
      {
        std::lock_guard lock(mutex_);
        if (!plans_.empty()) {
          plan = plans_.front();
          plans_.pop_front();
        }
        relays_.emplace_back([this, client, plan] { relay(client, plan); });
      }
    }
  });
}

BreakingProxy::~BreakingProxy() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& relay : relays_) {
    if (relay.joinable()) relay.join();
  }
  ::close(listener_);
}

std::string BreakingProxy::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void BreakingProxy::cutNextAfter(std::int64_t requestBytes) {
  std::lock_guard lock(mutex_);
  plans_.push_back(Plan{.cutAfter = requestBytes});
}

void BreakingProxy::loseNextAnswer() {
  std::lock_guard lock(mutex_);
  plans_.push_back(Plan{.cutAfter = std::nullopt, .loseAnswer = true});
}

void BreakingProxy::passNext() {
  std::lock_guard lock(mutex_);
  plans_.push_back(Plan{});
}

void BreakingProxy::relay(int client, Plan plan) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
  if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(server);
    ::close(client);
    return;
  }
  std::int64_t forwarded = 0;
  std::vector<char> buffer(64 * 1024);
  bool open = true;
  while (open && !stop_) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) continue;
    if (fds[0].revents != 0) {
      std::size_t want = buffer.size();
      if (plan.cutAfter) {
        want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(want), *plan.cutAfter - forwarded));
      }
      const ssize_t got = want == 0 ? 0 : ::recv(client, buffer.data(), want, 0);
      if (got <= 0) break;
      if (::send(server, buffer.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
      forwarded += got;
      if (plan.cutAfter && forwarded >= *plan.cutAfter) break;
    }
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(server, buffer.data(), buffer.size(), 0);
      if (got <= 0 || plan.loseAnswer) break;
      if (::send(client, buffer.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) {
        break;
      }
    }
  }
  // The client sees a reset; the server reads what was relayed, then the end of the stream
  // (a reset would drop what it had not read yet, and the kept offset would vary from run to
  // run).
  linger hard{1, 0};
  ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::shutdown(server, SHUT_WR);
  ::close(client);
  ::close(server);
}

}  // namespace tolvara::testing
