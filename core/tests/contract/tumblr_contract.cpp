// Tumblr: a photo post created in one NPF request, the photo sent as a part of it.
#include "adapters/tumblr/tumblr_adapter.h"
#include "auth/oauth_tokens.h"
#include "contract_network.h"
#include "support/fake_tumblr_server.h"

namespace tolvara::contract {
namespace {

ContractSubject tumblrSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeTumblrServer>();
  c.forwardTo(fake->base());
  fake->configure([&c](testing::FakeTumblrConfig& config) { config.clock = c.clock.clock(); });
  const std::string access = "tumblr-access-fixed";
  const auto expiry = c.clock.now() + std::chrono::days(30);
  fake->grantBearer(access, expiry);
  ConnectedAccount account{.id = "tumblr:t:uuid-main",
                           .platformId = "tumblr",
                           .tier = PlatformTier::byokApi,
                           .displayName = "mainblog",
                           .handle = "mainblog"};
  account.config = Json{{"consumerKey", "tumblr-consumer-key"},
                        {"blogName", "mainblog"},
                        {"blogUuid", "t:uuid-main"},
                        {"authMode", "oauth2"}};
  AccountSecrets secrets = OAuthTokens{.accessToken = access,
                                       .refreshToken = std::string("refresh-unknown"),
                                       .expiresAt = expiry}
                               .toSecrets();
  secrets["consumer_secret"] = "tumblr-secret-key-0123456789";
  PostVariant variant{.text = "A quiet street after the rain"};
  variant.media.push_back(c.png("photo"));
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<TumblrAdapter>(TumblrAdapterSettings{
          .hosts = TumblrHosts{.api = c.proxyBase, .web = c.proxyBase, .blogDomain = "tumblr.com"},
          .clock = c.clock.clock()}),
      .account = account,
      .secrets = secrets,
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->posts().size()); }};
}

const ContractRegistrar tumblrNetworks({ContractNetwork{
    .platformId = "tumblr",
    .label = "Tumblr",
    .steps = {{.name = "publish",
               .path = R"(/v2/blog/[^/]+/posts)",
               .idKeys = {"id", "id_string"},
               .freshConnection = true}},
    .start = tumblrSubject}});

}  // namespace
}  // namespace tolvara::contract
