// Bluesky: a post with an image (the image stored as a blob on the account's PDS, then the post
// record created). The PDS here is a small fake that answers these two calls as a PDS does.
#include <mutex>

#include "adapters/bluesky/bluesky_adapter.h"
#include "contract_network.h"
#include "support/local_server.h"

namespace tolvara::contract {
namespace {

class ContractPds {
 public:
  ContractPds() {
    auto& s = server_.server();
    s.Post("/xrpc/com.atproto.repo.uploadBlob",
           [](const httplib::Request& request, httplib::Response& response) {
             const std::string type = request.get_header_value("Content-Type");
             response.set_content(Json{{"blob",
                                        {{"$type", "blob"},
                                         {"ref", {{"$link", "bafyblob1"}}},
                                         {"mimeType", type},
                                         {"size", request.body.size()}}}}
                                      .dump(),
                                  "application/json");
           });
    s.Post("/xrpc/com.atproto.repo.createRecord", [this](const httplib::Request& request,
                                                         httplib::Response& response) {
      std::lock_guard lock(mutex_);
      if (request.get_header_value("Authorization") != "Bearer access-1") {
        response.status = 401;
        response.set_content(R"({"error":"InvalidToken","message":"Bad token"})",
                             "application/json");
        return;
      }
      const std::string n = std::to_string(++records_);
      response.set_content(
          Json{{"uri", "at://did:plc:me/app.bsky.feed.post/rk" + n}, {"cid", "cid" + n}}.dump(),
          "application/json");
    });
    server_.start();
  }

  std::string base() const { return server_.url(""); }
  int records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  int records_ = 0;
  testing::LocalHttpServer server_;
};

ContractSubject blueskySubject(ContractCase& c) {
  auto fake = std::make_shared<ContractPds>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "bluesky:did:plc:me",
                           .platformId = "bluesky",
                           .tier = PlatformTier::openApi,
                           .displayName = "@me.test"};
  account.config = Json{
      {"did", "did:plc:me"}, {"handle", "me.test"}, {"pds", c.proxyBase}, {"service", c.proxyBase}};
  PostVariant variant{.text = "Low tide this morning"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{.fake = fake,
                         .adapter = std::make_shared<BlueskyAdapter>(BlueskyAdapterSettings{
                             .clock = c.clock.clock(),
                             .services = {.videoService = c.proxyBase,
                                          .videoPollInterval = std::chrono::milliseconds(1)}}),
                         .account = account,
                         .secrets = {{"access_token", "access-1"}},
                         .variant = variant,
                         .storedPosts = [fake] { return fake->records(); }};
}

const ContractRegistrar blueskyNetworks({ContractNetwork{
    .platformId = "bluesky",
    .label = "Bluesky",
    .steps = {{.name = "upload", .path = "/xrpc/com.atproto.repo.uploadBlob", .idKeys = {"$link"}},
              {.name = "publish",
               .path = "/xrpc/com.atproto.repo.createRecord",
               .idKeys = {"uri", "cid"},
               .freshConnection = true}},
    .start = blueskySubject}});

}  // namespace
}  // namespace tolvara::contract
