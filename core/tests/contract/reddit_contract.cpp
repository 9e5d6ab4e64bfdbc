// Reddit: a text post submitted to a subreddit through the API host (sign-in renewals go to the
// web host directly).
#include "adapters/reddit/reddit_adapter.h"
#include "auth/oauth_tokens.h"
#include "contract_network.h"
#include "support/fake_reddit_server.h"

namespace tolvara::contract {
namespace {

ContractSubject redditSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeReddit>();
  c.forwardTo(fake->api());
  const std::string token = fake->grant();
  ConnectedAccount account{.id = "reddit-1a2b3c",
                           .platformId = "reddit",
                           .tier = PlatformTier::byokApi,
                           .displayName = "u/ada_posts"};
  account.config = Json{{"clientId", "q-XvTmWd83kPzA"},
                        {"username", "ada_posts"},
                        {"userId", "1a2b3c"},
                        {"defaultSubreddit", "selfhosted"}};
  const OAuthTokens tokens{.accessToken = token,
                           .refreshToken = std::string("rd-refresh-unknown"),
                           .expiresAt = c.clock.now() + std::chrono::days(30)};
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<RedditAdapter>(
          RedditAdapterSettings{.hosts = RedditHosts{.web = fake->web(), .api = c.proxyBase},
                                .clock = c.clock.clock(),
                                .statusSocketTimeout = std::chrono::milliseconds(800)}),
      .account = account,
      .secrets = tokens.toSecrets(),
      .variant = PostVariant{.text = "What do you run at home?", .title = "Home lab census"},
      .storedPosts = [fake] {
        return fake->with([](const testing::FakeRedditState& state) {
          return static_cast<int>(state.submissions.size());
        });
      }};
}

const ContractRegistrar redditNetworks({ContractNetwork{.platformId = "reddit",
                                                        .label = "Reddit",
                                                        .steps = {{.name = "publish",
                                                                   .path = "/api/submit",
                                                                   .idKeys = {"id", "name"},
                                                                   .freshConnection = true}},
                                                        .start = redditSubject}});

}  // namespace
}  // namespace tolvara::contract
