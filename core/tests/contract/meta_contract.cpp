// Meta's networks through their Graph APIs: a Threads post (a container, then its publish), a
// Facebook Page post of two photos (each photo uploaded unpublished, then the feed post that
// attaches them), and an Instagram photo (fetched by Instagram from a media host into a
// container, then the container published).
#include "adapters/meta/facebook_adapter.h"
#include "adapters/meta/instagram_adapter.h"
#include "adapters/meta/meta_fixture.h"
#include "adapters/meta/threads_adapter.h"
#include "contract_network.h"

namespace tolvara::contract {
namespace {

MetaHosts metaHosts(const std::string& base) {
  return MetaHosts{.facebookGraph = base,
                   .facebookWeb = "https://www.facebook.test",
                   .facebookDomain = "facebook.test",
                   .facebookShortDomain = "fb.test",
                   .threadsGraph = base,
                   .threadsWeb = "https://www.threads.test",
                   .threadsAuthorize = base,
                   .instagramGraph = base,
                   .instagramApi = base,
                   .instagramWeb = "https://www.instagram.test",
                   .developers = "https://developers.test"};
}

ContractSubject threadsSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeGraphServer>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "threads:th-user-1",
                           .platformId = "threads",
                           .tier = PlatformTier::byokApi,
                           .displayName = "@alice (Threads)"};
  account.config = Json{{"user_id", "th-user-1"}};
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<ThreadsAdapter>(ThreadsSettings{
          .hosts = metaHosts(c.proxyBase), .clock = c.clock.clock(), .sleeper = c.sleeper()}),
      .account = account,
      .secrets = {{"access_token", fake->threadsToken},
                  {"token_type", "Bearer"},
                  {"app_secret", "th-secret"}},
      .variant = PostVariant{.text = "Thinking out loud about ferries"},
      .storedPosts = [fake] { return static_cast<int>(fake->published().size()); }};
}

ContractSubject facebookSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeGraphServer>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "facebook-111",
                           .platformId = "facebook",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Bakery"};
  account.config =
      Json{{"app_id", "1234567"}, {"page_id", "111"}, {"page_url", "https://fb.test/bakery"}};
  PostVariant variant{.text = "Fresh bread today"};
  variant.media.push_back(c.file("first", "image/jpeg", 300, "first.jpg"));
  variant.media.push_back(c.file("second", "image/jpeg", 300, "second.jpg"));
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<FacebookAdapter>(
          FacebookSettings{.hosts = metaHosts(c.proxyBase), .clock = c.clock.clock()}),
      .account = account,
      .secrets = {{"access_token", fake->pageToken},
                  {"token_type", "Bearer"},
                  {"app_secret", fake->appSecret}},
      .variant = variant,
      // Each photo is made on the Page, unpublished, as it is uploaded.
      .storedFollowUps = [fake] { return static_cast<int>(fake->requestsTo("/photos").size()); },
      .followUps = 2};
}

ContractSubject instagramSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeGraphServer>();
  c.forwardTo(fake->base());
  ConnectedAccount account{.id = "instagram-ig-user-1",
                           .platformId = "instagram",
                           .tier = PlatformTier::byokApi,
                           .displayName = "@alice"};
  account.config = Json{{"igUserId", "ig-user-1"}, {"username", "alice"}};
  MediaAttachment photo = c.file("photo", "image/jpeg", 200, "photo.jpg");
  photo.width = 1080;
  photo.height = 1080;
  PostVariant variant{.text = "Fresh bread"};
  variant.media.push_back(photo);
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<InstagramAdapter>(InstagramSettings{
          .hosts = metaHosts(c.proxyBase), .clock = c.clock.clock(), .sleeper = c.sleeper()}),
      .account = account,
      .secrets = {{"access_token", fake->instagramToken}, {"token_type", "Bearer"}},
      .variant = variant,
      .mediaHost = std::make_shared<MemoryMediaHost>(),
      .storedPosts = [fake] { return static_cast<int>(fake->published().size()); }};
}

const ContractRegistrar metaNetworks({
    ContractNetwork{.platformId = "threads",
                    .label = "Threads",
                    .steps = {{.name = "container",
                               .path = R"(/v1\.0/th-user-1/threads)",
                               .freshConnection = true},
                              {.name = "publish",
                               .path = R"(/v1\.0/th-user-1/threads_publish)",
                               .freshConnection = true}},
                    .start = threadsSubject},
    ContractNetwork{
        .platformId = "facebook",
        .label = "Facebook",
        .steps = {{.name = "photo", .path = R"(/v25\.0/111/photos)", .freshConnection = true},
                  {.name = "publish",
                   .path = R"(/v25\.0/111/feed)",
                   .idKeys = {"id", "post_id"},
                   .freshConnection = true}},
        .start = facebookSubject},
    ContractNetwork{.platformId = "instagram",
                    .label = "Instagram",
                    .steps = {{.name = "container",
                               .path = R"(/v25\.0/ig-user-1/media)",
                               .freshConnection = true},
                              {.name = "publish",
                               .path = R"(/v25\.0/ig-user-1/media_publish)",
                               .freshConnection = true}},
                    .start = instagramSubject},
});

}  // namespace
}  // namespace tolvara::contract
