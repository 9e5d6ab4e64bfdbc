// YouTube: a video through a resumable upload (the session opened, then the bytes put to the
// session address YouTube gives; the last byte makes the video). Sign-in calls go to the fake
// directly.
#include "adapters/youtube/youtube_adapter.h"
#include "contract_network.h"
#include "support/fake_youtube_server.h"

namespace tolvara::contract {
namespace {

ContractSubject youTubeSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeYouTubeServer>();
  c.forwardTo(fake->base());
  fake->grantBearer("ya29.token-1");
  ConnectedAccount account{.id = "youtube:UCabcdefghijklmnopqrstuv",
                           .platformId = "youtube",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Kite Films"};
  account.config = Json{{"clientId", "42-abc.apps.googleusercontent.com"},
                        {"channelId", "UCabcdefghijklmnopqrstuv"},
                        {"canDeleteVideos", true}};
  PostVariant variant{.text = "A day on the water", .title = "Kite day"};
  variant.media.push_back(c.file("clip", "video/mp4", 4096, "clip.mp4"));
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<YouTubeAdapter>(YouTubeAdapterSettings{
          .hosts = YouTubeHosts{.accounts = fake->base(),
                                .oauth2 = fake->base(),
                                .api = c.proxyBase,
                                .web = "https://www.youtube.com",
                                .shortLinks = "https://youtu.be"},
          .clock = c.clock.clock(),
          .sleeper = [&clock = c.clock](std::chrono::microseconds wait) { clock.advance(wait); },
          .chooseRedirect = {}}),
      .account = account,
      .secrets = {{"access_token", "ya29.token-1"},
                  {"refresh_token", "1//refresh-secret"},
                  {"client_secret", "GOCSPX-client-secret"},
                  {"expires_at", formatTimestamp(c.clock.now() + std::chrono::days(30))}},
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->videos().size()); }};
}

const ContractRegistrar youTubeNetworks({ContractNetwork{
    .platformId = "youtube",
    .label = "YouTube",
    .steps =
        {{.name = "session", .path = "/upload/youtube/v3/videos", .idKeys = {"header:Location"}},
         {.name = "upload", .method = "PUT", .path = "/upload/youtube/v3/videos"}},
    .start = youTubeSubject}});

}  // namespace
}  // namespace tolvara::contract
