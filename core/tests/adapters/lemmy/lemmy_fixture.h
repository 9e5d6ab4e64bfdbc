// The shared set-up of the Lemmy tests: a fake Lemmy instance on 127.0.0.1 that signs in with a
// password (and a two-factor code when set), hands out a JWT and checks it on every call that
// needs one, keeps communities and posts, stores images the way pict-rs does, and can be told
// to answer a path with a chosen refusal. Captured progress and log lines and a run context.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "support/local_server.h"
#include "util/json.h"

namespace tolvara {

// A token shaped like Lemmy's: header, claims with "exp" (2033), signature.
inline const std::string kLemmyJwt =
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3IiwiZXhwIjoyMDAwMDAwMDAwfQ.c2VjcmV0LXNpZ25hdHVyZS14eXo";

class FakeLemmy {
 public:
  struct Answer {
    int status = 200;
    Json body = Json::object();
  };
  // Answers a request instead of the instance when it returns a value.
  using Override = std::function<std::optional<Answer>(const httplib::Request&)>;

  FakeLemmy() {
    auto& s = server_.server();
    s.Post("/api/v3/user/login", [this](const auto& rq, auto& rs) { handle(rq, rs, login(rq)); });
    s.Post("/api/v3/user/logout",
           [this](const auto& rq, auto& rs) { handle(rq, rs, authed(rq, [] { return ok(); })); });
    s.Get("/api/v3/site", [this](const auto& rq, auto& rs) {
      handle(rq, rs, authed(rq, [this] { return Answer{200, site}; }));
    });
    s.Get("/api/v3/community", [this](const auto& rq, auto& rs) { handle(rq, rs, community(rq)); });
    s.Get("/api/v3/resolve_object", [this](const auto& rq, auto& rs) {
      handle(rq, rs, authed(rq, [&] { return resolve(rq); }));
    });
    s.Post("/api/v3/post", [this](const auto& rq, auto& rs) {
      handle(rq, rs, authed(rq, [&] { return createPost(rq); }));
      // The post is made, but its answer comes after the client has given up on it.
      if (dropPostAnswers) (void)server_.stopping().waitOpen(std::chrono::milliseconds(1500));
    });
    s.Get("/api/alpha/site", [this](const auto& rq, auto& rs) {
      handle(rq, rs, piefed ? Answer{200, Json{{"site", Json::object()}}} : Answer{404, {}});
    });
    s.Post("/pictrs/image", [this](const auto& rq, auto& rs) { handle(rq, rs, upload(rq)); });
    s.Get(R"(/pictrs/image/delete/.*)", [this](const auto& rq, auto& rs) {
      handle(rq, rs, [&] {
        deleteTargets.push_back(rq.target);
        return rq.get_header_value("Cookie") == "jwt=" + kLemmyJwt ? ok() : Answer{401, {}};
      }());
    });
    s.Get(R"(/pictrs/image/([^/]+))", [this](const httplib::Request& rq, httplib::Response& rs) {
      const auto found = images.find(rq.matches[1].str());
      if (found == images.end() || !serveImages) {
        rs.status = 404;
        return;
      }
      rs.set_content(found->second, "application/octet-stream");
    });
    server_.start();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::string host() const { return "127.0.0.1"; }

  // Everything below is set before a test sends requests.
  std::string user = "alice";
  std::string password = "pa ss ";
  std::optional<std::string> totp{};
  Json site = Json{{"version", "0.19.5"},
                   {"site_view", {{"site", {{"name", "Fake Lemmy"}}}}},
                   {"my_user",
                    {{"local_user_view",
                      {{"person", {{"id", 7}, {"name", "alice"}, {"display_name", "Alice"}}}}}}}};
  std::map<std::string, int> communities{{"technology", 12}, {"memes@lemmy.ml", 55}};
  std::map<std::string, Override> overrides;
  bool dropPostAnswers = false;
  bool piefed = false;
  bool serveImages = true;
  std::map<std::string, std::string> images;  // uploaded files by their store name

  // What the instance received.
  std::vector<Json> logins;
  std::vector<Json> posts;
  std::vector<std::string> deleteTargets;
  std::vector<std::string> uploadNames;
  std::vector<std::string> lookups;

 private:
  static Answer ok() { return Answer{200, Json{{"success", true}}}; }
  static Answer refuse(int status, const std::string& code) {
    return Answer{status, Json{{"error", code}}};
  }

  void handle(const httplib::Request& request, httplib::Response& response, Answer answer) {
    std::lock_guard lock(mutex_);
    response.status = answer.status;
    response.set_content(answer.body.dump(), "application/json");
    (void)request;
  }
  void handle(const httplib::Request& request, httplib::Response& response,
              const std::function<Answer()>& make) {
    if (auto it = overrides.find(request.path); it != overrides.end()) {
      if (auto answer = it->second(request)) return handle(request, response, *answer);
    }
    handle(request, response, make());
  }

  bool bearerOk(const httplib::Request& request) const {
    return request.get_header_value("Authorization") == "Bearer " + kLemmyJwt;
  }
  std::function<Answer()> authed(const httplib::Request& request,
                                 std::function<Answer()> then) const {
    return [this, &request, then] {
      return bearerOk(request) ? then() : refuse(401, "not_logged_in");
    };
  }

  std::function<Answer()> login(const httplib::Request& request) {
    return [this, &request] {
      const Json body = Json::parse(request.body);
      logins.push_back(body);
      if (body.value("username_or_email", "") != user || body.value("password", "") != password) {
        return refuse(400, "incorrect_login");
      }
      if (totp) {
        if (!body.contains("totp_2fa_token")) return refuse(400, "missing_totp_token");
        if (body["totp_2fa_token"] != *totp) return refuse(400, "incorrect_totp_token");
      }
      return Answer{200, Json{{"jwt", kLemmyJwt}, {"verify_email_sent", false}}};
    };
  }

  Answer communityAnswer(const std::string& name, const char* key) {
    const auto it = communities.find(name);
    if (it == communities.end()) return refuse(404, "couldnt_find_community");
    return Answer{
        200,
        Json{{key, {{"community", {{"id", it->second}, {"name", name}, {"title", "T " + name}}}}}}};
  }

  std::function<Answer()> community(const httplib::Request& request) {
    return [this, &request] {
      const std::string name = request.get_param_value("name");
      lookups.push_back("community " + name);
      // Remote communities are only known through resolve_object.
      if (name.find('@') != std::string::npos) return refuse(404, "couldnt_find_community");
      return communityAnswer(name, "community_view");
    };
  }

  Answer resolve(const httplib::Request& request) {
    const std::string q = request.get_param_value("q");
    lookups.push_back("resolve " + q);
    return communityAnswer(q.substr(1), "community");
  }

  Answer createPost(const httplib::Request& request) {
    Json body = Json::parse(request.body);
    posts.push_back(body);
    const int id = 1000 + static_cast<int>(posts.size());
    return Answer{200, Json{{"post_view", {{"post", {{"id", id}, {"name", body["name"]}}}}}}};
  }

  std::function<Answer()> upload(const httplib::Request& request) {
    return [this, &request] {
      if (request.get_header_value("Cookie") != "jwt=" + kLemmyJwt || !bearerOk(request)) {
        return Answer{401, Json{{"msg", "unauthorized"}}};
      }
      if (!request.has_file("images[]")) return Answer{400, Json{{"msg", "no file"}}};
      const auto file = request.get_file_value("images[]");
      uploadNames.push_back(file.filename + " " + file.content_type);
      const std::string stored = "f" + std::to_string(uploadNames.size()) + ".png";
      images[stored] = file.content;
      return Answer{
          201,
          Json{{"msg", "ok"},
               {"files", Json::array({{{"file", stored}, {"delete_token", "del-" + stored}}})}}};
    };
  }

  std::mutex mutex_;
  testing::LocalHttpServer server_;
};

class LemmyFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext() {
    HttpSettings http{
        .logger = Logger("http", [this](LogLevel level, std::string_view, std::string_view message,
                                        const std::exception*) {
          logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
        })};
    http.timeout = httpTimeout;
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    Logger logger("lemmy", [this](LogLevel level, std::string_view, std::string_view message,
                                  const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(http), nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return files.at(media.id); },
        AdapterContextOptions{.log = logger, .networkName = "Lemmy"});
  }

  FakeLemmy lemmy;
  std::chrono::milliseconds httpTimeout{std::chrono::seconds(30)};
  std::map<std::string, std::string> files;
  std::vector<std::string> progress;
  std::vector<std::string> logs;
};

}  // namespace tolvara
