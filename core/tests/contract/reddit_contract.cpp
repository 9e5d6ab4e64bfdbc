// Reddit: a text post submitted to a subreddit through the API host (sign-in renewals go to the
// web host directly), and a link post whose text follows as its first comment.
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

// The first comment is public too: whatever its answer, it is sent once.
ContractSubject redditLinkSubject(ContractCase& c) {
  ContractSubject subject = redditSubject(c);
  subject.variant = PostVariant{.text = "What do you run at home? Tell me below.",
                                .title = "Home lab census",
                                .link = "https://example.org/home-lab-census"};
  auto fake = std::static_pointer_cast<testing::FakeReddit>(subject.fake);
  subject.storedFollowUps = [fake] {
    return fake->with([](const testing::FakeRedditState& state) {
      return static_cast<int>(state.comments.size());
    });
  };
  return subject;
}

const testing::CreateStep kSubmit{
    .name = "publish", .path = "/api/submit", .idKeys = {"id", "name"}, .freshConnection = true};

const ContractRegistrar redditNetworks(
    {ContractNetwork{
         .platformId = "reddit", .label = "Reddit", .steps = {kSubmit}, .start = redditSubject},
     ContractNetwork{.platformId = "reddit",
                     .label = "Reddit link",
                     .steps = {kSubmit,
                               {.name = "comment",
                                .path = "/api/comment",
                                .idKeys = {},
                                .noId = "the post is live before its first comment, whose id "
                                        "nothing keeps",
                                .freshConnection = true}},
                     .start = redditLinkSubject}});

}  // namespace
}  // namespace tolvara::contract
