// Self-hosted blogs, each against a small fake that answers as the software does: a WordPress
// post with a picture (the picture put into the media library, then the post created through
// the REST API), a WriteFreely post created in the account's blog, a Ghost post with a picture
// (the image uploaded, then the post created through the Admin API) and an EmDash post (saved as
// a draft, then published).
#include <algorithm>
#include <mutex>

#include "adapters/blogs_a/emdash_adapter.h"
#include "adapters/blogs_a/emdash_fixture.h"
#include "adapters/blogs_a/ghost_adapter.h"
#include "adapters/blogs_a/wordpress_adapter.h"
#include "adapters/blogs_a/wordpress_api.h"
#include "adapters/blogs_a/writefreely_adapter.h"
#include "contract_network.h"
#include "support/local_server.h"

namespace tolvara::contract {
namespace {

void answerJson(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

// The REST API under /wp-json/ with application-password sign-in, the media library (with alt
// text set on an item afterwards) and posts.
class ContractWordPress {
 public:
  ContractWordPress() {
    auto& s = http_.server();
    s.Get("/wp-json/", [this](const httplib::Request&, httplib::Response& res) {
      answerJson(res, 200,
                 Json{{"name", "Fake"}, {"namespaces", {"oembed/1.0", "wp/v2"}}, {"home", site()}});
    });
    s.Get("/wp-json/wp/v2/users/me", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      answerJson(res, 200,
                 Json{{"id", 5},
                      {"name", "Alice"},
                      {"capabilities",
                       {{"edit_posts", true}, {"publish_posts", true}, {"upload_files", true}}}});
    });
    s.Post("/wp-json/wp/v2/media", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex_);
      const int id = 70 + ++media_;
      answerJson(
          res, 201,
          Json{{"id", id},
               {"source_url", site() + "/wp-content/uploads/" + std::to_string(id) + ".png"}});
    });
    s.Post(R"(/wp-json/wp/v2/media/(\d+))",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             answerJson(res, 200, Json{{"id", std::stoi(req.matches[1])}});
           });
    s.Post("/wp-json/wp/v2/posts", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex_);
      const int id = 40 + ++posts_;
      answerJson(
          res, 201,
          Json{{"id", id}, {"status", "publish"}, {"link", site() + "/?p=" + std::to_string(id)}});
    });
    http_.start();
  }

  std::string site() const { return http_.url(""); }
  int posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  static bool authorised(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == WordPressApi::authorization("alice", "abcdefgh")) {
      return true;
    }
    answerJson(res, 401, Json{{"code", "incorrect_password"}, {"message", "Wrong."}});
    return false;
  }

  mutable std::mutex mutex_;
  int media_ = 0;
  int posts_ = 0;
  testing::LocalHttpServer http_;
};

// Token sign-in, the user's blogs and posts into a blog.
class ContractWriteFreely {
 public:
  ContractWriteFreely() {
    auto& s = http_.server();
    s.Post("/api/auth/login", [](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body, nullptr, false);
      if (body.value("pass", "") != "secret") {
        answerJson(res, 401, Json{{"code", 401}, {"error_msg", "Incorrect password."}});
        return;
      }
      answerJson(res, 200,
                 Json{{"code", 200},
                      {"data", {{"access_token", "tok-1"}, {"user", {{"username", "Alice"}}}}}});
    });
    s.Get("/api/me/collections", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      answerJson(
          res, 200,
          Json{{"code", 200},
               {"data", {{{"alias", "notes"}, {"title", "Notes"}, {"url", site() + "/notes/"}}}}});
    });
    s.Post(R"(/api/collections/notes/posts)",
           [this](const httplib::Request& req, httplib::Response& res) {
             if (!authorised(req, res)) return;
             std::lock_guard lock(mutex_);
             const std::string id = "p" + std::to_string(++posts_);
             answerJson(res, 201, Json{{"code", 201}, {"data", {{"id", id}, {"slug", "hello"}}}});
           });
    http_.start();
  }

  std::string site() const { return http_.url(""); }
  int posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  static bool authorised(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Token tok-1") return true;
    answerJson(res, 401, Json{{"code", 401}, {"error_msg", "Invalid access token."}});
    return false;
  }

  mutable std::mutex mutex_;
  int posts_ = 0;
  testing::LocalHttpServer http_;
};

// The Admin API under /ghost/api/admin/: the site, a post list for the sign-in check, image
// uploads and posts. Every call but the site's carries a Ghost token.
class ContractGhost {
 public:
  ContractGhost() {
    auto& s = http_.server();
    const std::string admin = "/ghost/api/admin/";
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/ghost/api/admin/site/" ||
          req.get_header_value("Authorization").starts_with("Ghost ")) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      answerJson(res, 401,
                 Json{{"errors", {{{"type", "UnauthorizedError"}, {"message", "Invalid token"}}}}});
      return httplib::Server::HandlerResponse::Handled;
    });
    s.Get(admin + "site/", [](const httplib::Request&, httplib::Response& res) {
      answerJson(
          res, 200,
          Json{
              {"site",
               {{"title", "Fake Ghost"}, {"url", "https://blog.example/"}, {"version", "5.130"}}}});
    });
    s.Get(admin + "posts/", [](const httplib::Request&, httplib::Response& res) {
      answerJson(res, 200, Json{{"posts", Json::array()}, {"meta", Json::object()}});
    });
    s.Post(admin + "images/upload/", [](const httplib::Request& req, httplib::Response& res) {
      const std::string ref = req.get_file_value("ref").content;
      answerJson(res, 201,
                 Json{{"images",
                       {{{"url", "https://blog.example/content/images/" + ref}, {"ref", ref}}}}});
    });
    s.Post(admin + "posts/", [this](const httplib::Request& req, httplib::Response& res) {
      const Json sent = Json::parse(req.body, nullptr, false);
      std::lock_guard lock(mutex_);
      const std::string id = "64f0aa1" + std::to_string(++posts_);
      Json created{{"id", id},
                   {"status", sent.value("/posts/0/status"_json_pointer, "published")},
                   {"url", "https://blog.example/post-" + std::to_string(posts_) + "/"}};
      answerJson(res, 201, Json{{"posts", {created}}});
    });
    http_.start();
  }

  std::string site() const { return http_.url(""); }
  int posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }

 private:
  mutable std::mutex mutex_;
  int posts_ = 0;
  testing::LocalHttpServer http_;
};

constexpr const char* kEmDashToken = "ec_pat_0123456789abcdefghij";

// EmDash's content API: health, a post list for the sign-in check, drafts and their publish.
class ContractEmDash {
 public:
  ContractEmDash() {
    auto& s = http_.server();
    s.Get("/_emdash/api/health", [](const httplib::Request&, httplib::Response& res) {
      answerJson(res, 200, Json{{"data", {{"product", "emdash"}, {"version", "1.6.0"}}}});
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>Field Notes</title></head></html>", "text/html");
    });
    s.Get("/_emdash/api/content/posts", [](const httplib::Request& req, httplib::Response& res) {
      if (!emdashAuthorised(req, res, kEmDashToken)) return;
      answerJson(res, 200, Json{{"data", {{"items", Json::array()}}}});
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
             std::lock_guard lock(mutex_);
             if (auto post = keepEmDashDraft(posts_, body, res)) emdashItem(res, *post, 201);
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
    http_.start();
  }

  std::string site() const { return http_.url(""); }
  int published() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(posts_.begin(), posts_.end(), [](const Json& post) {
      return post.value("status", "") == "published";
    }));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> posts_;
  testing::LocalHttpServer http_;
};

ContractSubject ghostSubject(ContractCase& c) {
  auto fake = std::make_shared<ContractGhost>();
  c.forwardTo(fake->site());
  auto adapter = std::make_shared<GhostAdapter>();
  auto context = c.context();
  const ConnectResult connected =
      adapter->connect(PlatformTier::openApi,
                       {{"apiUrl", c.proxyBase + "/ghost/"},
                        {"adminKey",
                         "64F0a1b2c3d4e5f6a7b8c9d0:"
                         "1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988"}},
                       *context);
  PostVariant variant{.text = "What the tide left behind", .title = "Beachcombing"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [fake] { return fake->posts(); }};
}

ContractSubject emDashSubject(ContractCase& c) {
  auto fake = std::make_shared<ContractEmDash>();
  c.forwardTo(fake->site());
  auto adapter = std::make_shared<EmDashAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"site", c.proxyBase}, {"token", kEmDashToken}}, *context);
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = PostVariant{.text = "Counting birds at the lake", .title = "Bird count"},
      .storedPosts = [fake] { return fake->published(); }};
}

ContractSubject wordPressSubject(ContractCase& c) {
  auto fake = std::make_shared<ContractWordPress>();
  c.forwardTo(fake->site());
  auto adapter = std::make_shared<WordPressAdapter>(
      WordPressAdapterSettings{.chooseRedirect = [] { return std::string("tolvara://callback"); }});
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi,
      {{"site", c.proxyBase}, {"username", "alice"}, {"password", "abcd efgh"}}, *context);
  PostVariant variant{.text = "Notes from the garden this week", .title = "Garden notes"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = adapter,
                         .account = connected.account,
                         .secrets = connected.secrets,
                         .variant = variant,
                         .storedPosts = [fake] { return fake->posts(); }};
}

ContractSubject writeFreelySubject(ContractCase& c) {
  auto fake = std::make_shared<ContractWriteFreely>();
  c.forwardTo(fake->site());
  auto adapter =
      std::make_shared<WriteFreelyAdapter>(WriteFreelyAdapterSettings{.imageService = c.proxyBase});
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi,
      {{"instance", c.proxyBase}, {"username", "alice"}, {"password", "secret"}, {"blog", "notes"}},
      *context);
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = PostVariant{.text = "A slow morning with coffee", .title = "Morning"},
      .storedPosts = [fake] { return fake->posts(); }};
}

const ContractRegistrar blogsANetworks({
    ContractNetwork{.platformId = "wordpress",
                    .label = "WordPress",
                    .steps = {{.name = "media", .path = "/wp-json/wp/v2/media"},
                              {.name = "publish", .path = "/wp-json/wp/v2/posts"}},
                    .start = wordPressSubject},
    ContractNetwork{.platformId = "writefreely",
                    .label = "WriteFreely",
                    .steps = {{.name = "publish",
                               .path = "/api/collections/notes/posts",
                               .idKeys = {"id", "slug"}}},
                    .start = writeFreelySubject},
    ContractNetwork{
        .platformId = "ghost",
        .label = "Ghost",
        .steps = {{.name = "image", .path = "/ghost/api/admin/images/upload/", .idKeys = {"ref"}},
                  {.name = "publish", .path = "/ghost/api/admin/posts/"}},
        .start = ghostSubject},
    ContractNetwork{
        .platformId = "emdash",
        .label = "EmDash",
        .steps = {{.name = "draft", .path = "/_emdash/api/content/posts"},
                  {.name = "publish", .path = R"(/_emdash/api/content/posts/[^/]+/publish)"}},
        .start = emDashSubject},
});

}  // namespace
}  // namespace tolvara::contract
