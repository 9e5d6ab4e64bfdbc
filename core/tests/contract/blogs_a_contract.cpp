// Blogs that post through their own APIs: a WordPress site (a picture uploaded, its alternative
// text set, then the post made), a Ghost site (a picture uploaded, then the post), an EmDash site
// (a picture uploaded, the post saved as a draft, then published) and a WriteFreely blog (a
// picture put on the hosted image service, then the post).
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "adapters/blogs_a/emdash_adapter.h"
#include "adapters/blogs_a/emdash_fixture.h"
#include "adapters/blogs_a/ghost_adapter.h"
#include "adapters/blogs_a/ghost_api.h"
#include "adapters/blogs_a/wordpress_adapter.h"
#include "adapters/blogs_a/writefreely_adapter.h"
#include "contract_network.h"
#include "support/local_server.h"
#include "support/wordpress_peer.h"
#include "util/base64.h"

namespace tolvara::contract {
namespace {

// ---- WordPress ----

// A real WordPress, started once for the program: its own REST routes and answers are what the
// adapter meets. Each case posts under a title of its own, so that its posts can be counted.
testing::WordPressPeer& wordPressSite() {
  if (!testing::WordPressPeer::available()) {
    throw std::runtime_error("WordPress, MariaDB and PHP are not installed (scripts/deps)");
  }
  static testing::WordPressPeer site;
  return site;
}

ContractSubject wordPressSubject(ContractCase& c) {
  testing::WordPressPeer& site = wordPressSite();
  c.forwardTo(site.site());
  static std::atomic<int> cases{0};
  const std::string title = "Week notes " + std::to_string(++cases);
  auto adapter = std::make_shared<WordPressAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(PlatformTier::openApi,
                                                   {{"site", c.proxyBase},
                                                    {"username", site.username()},
                                                    {"password", site.applicationPassword()}},
                                                   *context);
  PostVariant variant{.text = "What we learned this week", .title = title};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{
      .fake = nullptr,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = variant,
      .storedPosts = [&site, title] {
        return std::stoi(site.php("echo count(get_posts(['title' => '" + title +
                                  "', 'post_status' => 'any', 'numberposts' => -1]));"));
      }};
}

// ---- Ghost ----

constexpr const char* kGhostKey =
    "64f0a1b2c3d4e5f6a7b8c9d0:1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988";

// A Ghost Admin API as Ghost answers it: the version header and a token signed with the
// integration's key on every call, images stored under their reference, posts kept. (A real
// Ghost checks the token's time against its own clock, which the suite's manual clock is not.)
class GhostSite {
 public:
  GhostSite() {
    auto& s = http_.server();
    const std::string admin = "/ghost/api/admin/";
    s.set_pre_routing_handler([admin](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Accept-Version") != "v5.0") {
        res.status = 400;
        res.set_content(errors("BadRequestError", "Accept-Version header missing"),
                        "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.path != admin + "site/" && !signedByKey(req.get_header_value("Authorization"))) {
        res.status = 401;
        res.set_content(errors("UnauthorizedError", "Invalid token"), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get(admin + "site/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          Json{{"site", {{"title", "Harbour Notes"}, {"url", site() + "/"}, {"version", "5.130"}}}}
              .dump(),
          "application/json");
    });
    s.Get(admin + "posts/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"posts":[],"meta":{"pagination":{"total":0}}})", "application/json");
    });
    s.Post(admin + "images/upload/", [this](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_file("file")) {
        res.status = 422;
        res.set_content(errors("ValidationError", "Please select an image."), "application/json");
        return;
      }
      const std::string ref = req.get_file_value("ref").content;
      res.status = 201;
      res.set_content(
          Json{{"images",
                Json::array({{{"url", site() + "/content/images/2026/03/" + ref}, {"ref", ref}}})}}
              .dump(),
          "application/json");
    });
    s.Post(admin + "posts/", [this](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body, nullptr, false);
      const Json* post = body.is_object() && body.contains("posts") && body["posts"].is_array() &&
                                 !body["posts"].empty()
                             ? &body["posts"][0]
                             : nullptr;
      if (!post || !post->is_object() || post->value("title", "").empty()) {
        res.status = 422;
        res.set_content(errors("ValidationError", "Validation error, cannot save post."),
                        "application/json");
        return;
      }
      std::lock_guard lock(mutex_);
      char id[25];
      std::snprintf(id, sizeof id, "64f0aa11bb22cc33dd%06zx", posts_.size() + 1);
      Json created = *post;
      created["id"] = id;
      created["uuid"] = "5b2e1c9a-0000-4000-8000-" + std::string(id).substr(12);
      created["url"] = site() + "/" + std::string(id).substr(18) + "/";
      posts_.push_back(created);
      res.status = 201;
      res.set_content(Json{{"posts", Json::array({created})}}.dump(), "application/json");
    });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }
  int posts() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(posts_.size());
  }

 private:
  static std::string errors(const std::string& type, const std::string& message) {
    return Json{{"errors", Json::array({{{"type", type}, {"message", message}}})}}.dump();
  }

  // The token the adapter would make from the key at the time it names.
  static bool signedByKey(const std::string& authorization) {
    if (!authorization.starts_with("Ghost ")) return false;
    const std::string token = authorization.substr(6);
    const std::size_t first = token.find('.');
    const std::size_t second = token.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    const Json claims = payload ? Json::parse(*payload, nullptr, false) : Json();
    if (!claims.is_object() || !claims.contains("iat") || !claims["iat"].is_number_integer()) {
      return false;
    }
    const Timestamp issued{std::chrono::seconds(claims["iat"].get<std::int64_t>())};
    return GhostAdminKey::parse(kGhostKey).token(issued) == token;
  }

  mutable std::mutex mutex_;
  std::vector<Json> posts_;
  testing::LocalHttpServer http_;
};

ContractSubject ghostSubject(ContractCase& c) {
  auto site = std::make_shared<GhostSite>();
  c.forwardTo(site->site());
  auto adapter = std::make_shared<GhostAdapter>();
  auto context = c.context();
  const ConnectResult connected =
      adapter->connect(PlatformTier::openApi,
                       {{"apiUrl", c.proxyBase + "/ghost/"}, {"adminKey", kGhostKey}}, *context);
  PostVariant variant{.text = "The boats came in early.", .title = "Harbour at dawn"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = site,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [site] { return site->posts(); }};
}

// ---- EmDash ----

constexpr const char* kEmDashToken = "ec_pat_0123456789abcdefghij";

// An EmDash site: its health and posts routes for the sign-in, the media library, and posts made
// as drafts (a taken slug answered as a conflict) and published by id.
class EmDashSite {
 public:
  EmDashSite() {
    auto& s = http_.server();
    s.Get("/_emdash/api/health", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"data":{"product":"emdash","version":"1.6.0"}})", "application/json");
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>Field Notes</title></head></html>", "text/html");
    });
    s.Get("/_emdash/api/content/posts", [](const httplib::Request& req, httplib::Response& res) {
      if (!emdashAuthorised(req, res, kEmDashToken)) return;
      res.set_content(R"({"data":{"items":[]}})", "application/json");
    });
    s.Get(R"(/_emdash/api/content/posts/([^/]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
            if (!emdashAuthorised(req, res, kEmDashToken)) return;
            std::lock_guard lock(mutex_);
            answerEmDashPost(posts_, req.matches[1].str(), res);
          });
    s.Post("/_emdash/api/content/posts",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!emdashAuthorised(req, res, kEmDashToken)) return;
             const Json body = Json::parse(req.body, nullptr, false);
             if (!body.is_object() || !body.contains("data") || !body["data"].is_object() ||
                 !body["slug"].is_string()) {
               return emdashError(res, 400, "VALIDATION_ERROR", "Invalid body");
             }
             std::lock_guard lock(mutex_);
             if (const auto post = keepEmDashDraft(posts_, body, res)) emdashItem(res, *post, 201);
           });
    s.Post(R"(/_emdash/api/content/posts/([^/]+)/publish)",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!emdashAuthorised(req, res, kEmDashToken)) return;
             std::lock_guard lock(mutex_);
             for (auto& post : posts_) {
               if (post["id"] == req.matches[1].str()) {
                 post["status"] = "published";
                 return emdashItem(res, post);
               }
             }
             emdashError(res, 404, "NOT_FOUND", "No post");
           });
    s.Post("/_emdash/api/media", [this](const httplib::Request& req, httplib::Response& res) {
      if (!emdashAuthorised(req, res, kEmDashToken)) return;
      if (!req.has_file("file")) return emdashError(res, 400, "VALIDATION_ERROR", "No file");
      const auto file = req.get_file_value("file");
      std::lock_guard lock(mutex_);
      const std::string id = "m" + std::to_string(++media_);
      emdashItem(res,
                 Json{{"id", id},
                      {"url", site() + "/_emdash/api/media/file/" + file.filename},
                      {"filename", file.filename},
                      {"mimeType", file.content_type}},
                 201);
    });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }
  // Published posts: a draft is not on the blog.
  int published() const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& post : posts_) count += post["status"] == "published" ? 1 : 0;
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> posts_;
  int media_ = 0;
  testing::LocalHttpServer http_;
};

ContractSubject emDashSubject(ContractCase& c) {
  auto site = std::make_shared<EmDashSite>();
  c.forwardTo(site->site());
  auto adapter = std::make_shared<EmDashAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"site", c.proxyBase}, {"token", kEmDashToken}}, *context);
  PostVariant variant{.text = "Frost on the meadow this morning.", .title = "First frost"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = site,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [site] { return site->published(); }};
}

// ---- WriteFreely ----

// A WriteFreely server with its hosted image service: a login, the blogs of the account, and
// posts kept per blog, with WriteFreely's {"code", "data"} answers.
class WriteFreelySite {
 public:
  WriteFreelySite() {
    auto& s = http_.server();
    s.Post("/api/auth/login", [](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body, nullptr, false);
      if (!body.is_object() || body.value("pass", "") != "secret") {
        res.status = 401;
        res.set_content(R"({"code":401,"error_msg":"Incorrect password."})", "application/json");
        return;
      }
      res.set_content(R"({"code":200,"data":{"access_token":"tok-1","user":{"username":"alice"}}})",
                      "application/json");
    });
    s.Get("/api/me/collections", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Token tok-1") return unauthorised(res);
      res.set_content(R"({"code":200,"data":[{"alias":"notes","title":"Notes","url":")" + site() +
                          R"(/notes/"}]})",
                      "application/json");
    });
    s.Post(R"(/api/collections/([^/]+)/posts)", [this](const httplib::Request& req,
                                                       httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Token tok-1") return unauthorised(res);
      if (req.matches[1] != "notes") {
        res.status = 404;
        res.set_content(R"({"code":404,"error_msg":"Collection doesn't exist."})",
                        "application/json");
        return;
      }
      std::lock_guard lock(mutex_);
      posts_.push_back(Json::parse(req.body, nullptr, false));
      const std::string id = "rf3t35fkax0aw" + std::to_string(posts_.size());
      res.status = 201;
      res.set_content(Json{{"code", 201},
                           {"data",
                            {{"id", id},
                             {"slug", "frost-" + std::to_string(posts_.size())},
                             {"collection", {{"alias", "notes"}, {"url", site() + "/notes/"}}}}}}
                          .dump(),
                      "application/json");
    });
    s.Post("/api/photos/upload", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "tok-1") return unauthorised(res);
      if (!req.has_file("file")) {
        res.status = 400;
        res.set_content(R"({"code":400,"error_msg":"No file."})", "application/json");
        return;
      }
      res.status = 201;
      res.set_content(R"({"code":201,"data":{"url":"https://i.snap.as/)" +
                          req.get_file_value("file").filename + R"("}})",
                      "application/json");
    });
    http_.start();
  }

  std::string site() const { return "http://127.0.0.1:" + std::to_string(http_.port()); }
  int posts() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(posts_.size());
  }

 private:
  static void unauthorised(httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"code":401,"error_msg":"Invalid access token."})", "application/json");
  }

  mutable std::mutex mutex_;
  std::vector<Json> posts_;
  testing::LocalHttpServer http_;
};

ContractSubject writeFreelySubject(ContractCase& c) {
  auto site = std::make_shared<WriteFreelySite>();
  c.forwardTo(site->site());
  auto adapter =
      std::make_shared<WriteFreelyAdapter>(WriteFreelyAdapterSettings{.imageService = c.proxyBase});
  auto context = c.context();
  ConnectResult connected = adapter->connect(
      PlatformTier::openApi,
      {{"instance", c.proxyBase}, {"username", "alice"}, {"password", "secret"}}, *context);
  // The hosted service's image uploads, which a sign-in elsewhere than write.as cannot turn on.
  connected.account.config["snapAs"] = true;
  PostVariant variant{.text = "Frost on the meadow this morning.", .title = "First frost"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = site,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [site] { return site->posts(); }};
}

const ContractRegistrar blogsANetworks({
    ContractNetwork{
        .platformId = "wordpress",
        .label = "WordPress",
        .steps =
            {{.name = "upload", .path = "/wp-json/wp/v2/media"},
             {.name = "altText", .path = R"(/wp-json/wp/v2/media/\d+)", .freshConnection = true},
             {.name = "publish", .path = "/wp-json/wp/v2/posts", .freshConnection = true}},
        .start = wordPressSubject},
    ContractNetwork{
        .platformId = "ghost",
        .label = "Ghost",
        // An image is named by its address and its reference.
        .steps = {{.name = "upload",
                   .path = "/ghost/api/admin/images/upload/",
                   .idKeys = {"url", "ref"}},
                  {.name = "publish", .path = "/ghost/api/admin/posts/", .freshConnection = true}},
        .start = ghostSubject},
    ContractNetwork{
        .platformId = "emdash",
        .label = "EmDash",
        .steps = {{.name = "upload", .path = "/_emdash/api/media"},
                  {.name = "draft", .path = "/_emdash/api/content/posts", .freshConnection = true},
                  {.name = "publish",
                   .path = R"(/_emdash/api/content/posts/[^/]+/publish)",
                   .freshConnection = true}},
        .start = emDashSubject},
    ContractNetwork{.platformId = "writefreely",
                    .label = "WriteFreely",
                    // A photo is named by its address.
                    .steps = {{.name = "upload",
                               .path = "/api/photos/upload",
                               .idKeys = {"url"},
                               .freshConnection = true},
                              {.name = "publish",
                               .path = R"(/api/collections/notes/posts)",
                               .freshConnection = true}},
                    .start = writeFreelySubject},
});

}  // namespace
}  // namespace tolvara::contract
