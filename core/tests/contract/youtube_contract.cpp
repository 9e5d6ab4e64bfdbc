// YouTube: a video uploaded through a resumable session (the session opened with the video's
// details, then the bytes sent into it; the answer to the last byte carries the video). YouTube's
// posts have no API and are handed to the user, so they have no entry.
#include "adapters/youtube/youtube_adapter.h"
#include "contract_network.h"
#include "support/fake_youtube_server.h"

namespace tolvara::contract {
namespace {

constexpr const char* kYouTubeToken = "ya29.token-1";

ContractSubject youTubeSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeYouTubeServer>();
  c.forwardTo(fake->base());
  fake->grantBearer(kYouTubeToken);
  auto adapter = std::make_shared<YouTubeAdapter>(
      YouTubeAdapterSettings{.hosts = YouTubeHosts{.accounts = c.proxyBase,
                                                   .oauth2 = c.proxyBase,
                                                   .api = c.proxyBase,
                                                   .web = "https://www.youtube.com",
                                                   .shortLinks = "https://youtu.be"},
                             .clock = c.clock.clock(),
                             .sleeper = c.sleeper(),
                             .chooseRedirect = {}});
  ConnectedAccount account{.id = "youtube:UCabcdefghijklmnopqrstuv",
                           .platformId = "youtube",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Kite Films"};
  account.config = Json{{"clientId", "42-abc.apps.googleusercontent.com"},
                        {"channelId", "UCabcdefghijklmnopqrstuv"},
                        {"canDeleteVideos", true}};
  PostVariant variant{.text = "Kites over the dunes at noon", .title = "Kite day"};
  variant.media.push_back(c.file("video", "video/mp4", 65536, "kites.mp4"));
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = account,
      .secrets = {{"access_token", kYouTubeToken},
                  {"refresh_token", "1//refresh-secret"},
                  {"client_secret", "GOCSPX-client-secret"},
                  {"expires_at", formatTimestamp(c.clock.now() + std::chrono::days(50))}},
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->videos().size()); }};
}

const ContractRegistrar youTubeNetworks({ContractNetwork{
    .platformId = "youtube",
    .label = "YouTube",
    // The session is named by the upload_id of the address in the answer's Location.
    .steps = {{.name = "session",
               .path = "/upload/youtube/v3/videos",
               .idKeys = {"header:Location?upload_id"},
               .freshConnection = true},
              {.name = "upload", .method = "PUT", .path = "/upload/youtube/v3/videos"}},
    .start = youTubeSubject}});

}  // namespace
}  // namespace tolvara::contract
