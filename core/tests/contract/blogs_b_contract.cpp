// DEV (Forem): an article created in one request. Hashnode: a post published through one
// GraphQL mutation. Micropub: a note with a photo (the photo sent to the site's media endpoint,
// then the note to its Micropub endpoint, which answers where the post is) against a small
// fake site.
#include <mutex>

#include "adapters/blogs_b/devto_adapter.h"
#include "adapters/blogs_b/hashnode_adapter.h"
#include "adapters/blogs_b/micropub_adapter.h"
#include "contract_network.h"
#include "support/fake_dev_server.h"
#include "support/fake_hashnode_server.h"
#include "support/local_server.h"

namespace tolvara::contract {
namespace {

ContractSubject devSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeDevServer>();
  c.forwardTo(fake->base());
  auto adapter = std::make_shared<DevtoAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::openApi, {{"instance", c.proxyBase}, {"apiKey", "dev-key-1"}}, *context);
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = PostVariant{.text = "What we learned this week", .title = "Week notes"},
      .storedPosts = [fake] { return static_cast<int>(fake->articles().size()); }};
}

ContractSubject hashnodeSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeHashnodeServer>();
  c.forwardTo(fake->endpoint());
  auto adapter = std::make_shared<HashnodeAdapter>();
  auto context = c.context();
  const ConnectResult connected = adapter->connect(
      PlatformTier::byokApi,
      {{"token", "hn-token-1"}, {"endpoint", c.proxyBase + "/"}, {"publication", ""}}, *context);
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = connected.account,
      .secrets = connected.secrets,
      .variant = PostVariant{.text = "How we cut our build time in half", .title = "Faster builds"},
      .storedPosts = [fake] { return static_cast<int>(fake->publishInputs().size()); }};
}

// A site with a Micropub endpoint and a media endpoint, both answering 201 with a Location.
class ContractMicropubSite {
 public:
  ContractMicropubSite() {
    auto& s = http_.server();
    s.Post("/media", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex_);
      res.status = 201;
      res.set_header("Location", site() + "/files/" + std::to_string(++files_) + ".png");
    });
    s.Post("/micropub", [this](const httplib::Request& req, httplib::Response& res) {
      if (!authorised(req, res)) return;
      std::lock_guard lock(mutex_);
      res.status = 201;
      res.set_header("Location", site() + "/notes/" + std::to_string(++posts_));
    });
    http_.start();
  }

  std::string site() const { return http_.url(""); }
  int posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  int files() const {
    std::lock_guard lock(mutex_);
    return files_;
  }

 private:
  static bool authorised(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Bearer mp-token-1") return true;
    res.status = 401;
    res.set_content(R"({"error":"unauthorized","error_description":"Bad token"})",
                    "application/json");
    return false;
  }

  mutable std::mutex mutex_;
  int files_ = 0;
  int posts_ = 0;
  testing::LocalHttpServer http_;
};

ContractSubject micropubSubject(ContractCase& c) {
  auto fake = std::make_shared<ContractMicropubSite>();
  c.forwardTo(fake->site());
  ConnectedAccount account{.id = "micropub:127.0.0.1",
                           .platformId = "micropub",
                           .tier = PlatformTier::openApi,
                           .displayName = "127.0.0.1"};
  account.config = Json{{"me", c.proxyBase + "/"},
                        {"micropubEndpoint", c.proxyBase + "/micropub"},
                        {"mediaEndpoint", c.proxyBase + "/media"}};
  PostVariant variant{.text = "Fresh figs from the market"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = std::make_shared<MicropubAdapter>(),
                         .account = account,
                         .secrets = {{"access_token", "mp-token-1"}},
                         .variant = variant,
                         .storedPosts = [fake] { return fake->posts(); },
                         .storedFollowUps = [fake] { return fake->files(); }};
}

const ContractRegistrar blogsBNetworks({
    ContractNetwork{.platformId = "devto",
                    .label = "DEV",
                    .steps = {{.name = "publish",
                               .path = "/api/articles",
                               .idKeys = {"id"},
                               .freshConnection = true}},
                    .start = devSubject},
    ContractNetwork{.platformId = "hashnode",
                    .label = "Hashnode",
                    .steps = {{.name = "publish",
                               .path = "/",
                               .idKeys = {"id", "slug"},
                               .body = "publishPost",
                               .freshConnection = true}},
                    .start = hashnodeSubject},
    ContractNetwork{.platformId = "micropub",
                    .label = "Micropub",
                    .steps = {{.name = "media",
                               .path = "/media",
                               .idKeys = {"header:Location"},
                               .freshConnection = true},
                              {.name = "publish",
                               .path = "/micropub",
                               .idKeys = {"header:Location"},
                               .freshConnection = true}},
                    .start = micropubSubject},
});

}  // namespace
}  // namespace tolvara::contract
