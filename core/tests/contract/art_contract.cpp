// The art sites with a posting API: a DeviantArt deviation (the file put into Sta.sh, then
// published), a Dribbble shot (one multipart create), a Flickr photo (one signed upload), an
// Inkbunny submission (the file uploaded hidden, then its details set and made visible: the
// visible submission is the post) and a Pixelfed post (the photo uploaded, then the status).
#include <algorithm>

#include "adapters/art/deviantart_adapter.h"
#include "adapters/art/dribbble_adapter.h"
#include "adapters/art/flickr_adapter.h"
#include "adapters/art/inkbunny_adapter.h"
#include "adapters/art/pixelfed_adapter.h"
#include "auth/oauth1_credentials.h"
#include "auth/oauth_tokens.h"
#include "contract_network.h"
#include "support/fake_deviantart_server.h"
#include "support/fake_dribbble_server.h"
#include "support/fake_flickr_server.h"
#include "support/fake_inkbunny_server.h"
#include "support/fake_mastodon_server.h"

namespace tolvara::contract {
namespace {

PostVariant artworkOf(ContractCase& c, const std::string& title, std::uint32_t width = 800,
                      std::uint32_t height = 600) {
  PostVariant variant{.text = "Ink and wash, a week of evenings", .title = title};
  variant.artwork = ArtworkDetails{};
  variant.media.push_back(c.png("art", width, height));
  return variant;
}

ContractSubject deviantArtSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeDeviantArt>();
  c.forwardTo(fake->url());
  const auto [access, refresh] = fake->grant();
  ConnectedAccount account{.id = "deviantart:5B1A",
                           .platformId = "deviantart",
                           .tier = PlatformTier::byokApi,
                           .displayName = "ada_draws"};
  account.config = Json{{"clientId", "41234"}, {"redirectUri", "http://127.0.0.1:52771/callback"}};
  return ContractSubject{.fake = fake,
                         .adapter = std::make_shared<DeviantArtAdapter>(
                             DeviantArtAdapterSettings{.hosts = {.web = c.proxyBase}}),
                         .account = account,
                         .secrets = OAuthTokens{.accessToken = access,
                                                .refreshToken = refresh,
                                                .expiresAt = c.clock.now() + std::chrono::days(30)}
                                        .toSecrets(),
                         .variant = artworkOf(c, "Quiet harbour"),
                         .storedPosts = [fake] {
                           return fake->with([](const testing::FakeDeviantArtState& state) {
                             return static_cast<int>(std::count_if(
                                 state.stash.begin(), state.stash.end(),
                                 [](const auto& item) { return item.second.published; }));
                           });
                         }};
}

ContractSubject dribbbleSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeDribbble>();
  c.forwardTo(fake->url());
  ConnectedAccount account{.id = "dribbble:4815162",
                           .platformId = "dribbble",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Ada Lines",
                           .profileUrl = "https://dribbble.test/adalines"};
  account.config = Json{{"clientId", "dr-client-2f9a"}, {"canUploadShot", true}};
  return ContractSubject{.fake = fake,
                         .adapter = std::make_shared<DribbbleAdapter>(DribbbleAdapterSettings{
                             .hosts = {.web = c.proxyBase, .api = c.proxyBase}}),
                         .account = account,
                         .secrets = OAuthTokens{.accessToken = fake->grant()}.toSecrets(),
                         .variant = artworkOf(c, "Quiet harbour"),
                         .storedPosts = [fake] {
                           return fake->with([](const testing::FakeDribbbleState& state) {
                             return static_cast<int>(state.shots.size());
                           });
                         }};
}

ContractSubject flickrSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeFlickr>();
  c.forwardTo(fake->url());
  // Flickr refuses a signature more than five minutes off its own clock: it keeps the case's.
  fake->with([&c](testing::FakeFlickrState& state) {
    state.clock = [&clock = c.clock] {
      return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch())
          .count();
    };
  });
  const auto [token, secret] = fake->grant();
  ConnectedAccount account{.id = "flickr:12345678@N01",
                           .platformId = "flickr",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Ada Lens"};
  account.config = Json{{"userNsid", "12345678@N01"}};
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<FlickrAdapter>(
          FlickrAdapterSettings{.hosts = {.web = c.proxyBase, .upload = c.proxyBase}}),
      .account = account,
      .secrets = OAuth1Credentials{"fl-key-3c9d2e", "fl-secret-77aa01", token, secret}.toSecrets(),
      .variant = artworkOf(c, "Harbour"),
      .storedPosts = [fake] {
        return fake->with([](const testing::FakeFlickrState& state) {
          return static_cast<int>(state.photos.size());
        });
      }};
}

ContractSubject inkbunnySubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeInkbunny>();
  c.forwardTo(fake->url());
  ConnectedAccount account{.id = "inkbunny:196445",
                           .platformId = "inkbunny",
                           .tier = PlatformTier::openApi,
                           .displayName = "InkWell"};
  account.config = Json{{"username", "InkWell"}, {"userId", "196445"}};
  PostVariant variant = artworkOf(c, "Harbour at dusk");
  variant.tags = {"harbour", "dusk", "boats", "oil painting"};
  return ContractSubject{.fake = fake,
                         .adapter = std::make_shared<InkbunnyAdapter>(
                             InkbunnyAdapterSettings{.hosts = {.web = c.proxyBase}}),
                         .account = account,
                         .secrets = {{"sid", fake->session()}},
                         .variant = variant,
                         .storedPosts = [fake] {
                           return fake->with([](const testing::FakeInkbunnyState& state) {
                             return static_cast<int>(std::count_if(
                                 state.submissions.begin(), state.submissions.end(),
                                 [](const auto& submission) { return submission.visible; }));
                           });
                         }};
}

ContractSubject pixelfedSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeMastodonServer>();
  c.forwardTo(fake->base());
  fake->configure([&c](testing::FakeMastodonConfig& config) {
    config.clock = c.clock.clock();
    config.domain = "pixelfed.test";
    config.software = "pixelfed";
    config.version = "0.12.3";
    config.apiVersion.reset();
    config.v2Instance = false;
    config.imagesRequired = true;
  });
  fake->grantToken("token-A", "refresh-A");
  MastodonAdapterSettings settings;
  settings.polling.sleeper = c.sleeper();
  settings.clock = c.clock.clock();
  ConnectedAccount account{.id = "pf-1",
                           .platformId = "pixelfed",
                           .tier = PlatformTier::openApi,
                           .displayName = "Alice (pixelfed.test)"};
  account.config = Json{{"instance", c.proxyBase},
                        {"domain", "pixelfed.test"},
                        {"software", "pixelfed"},
                        {"softwareVersion", "0.12.3"},
                        {"maxCharacters", 2000},
                        {"maxMediaAttachments", 20},
                        {"imageSizeLimit", 15728640},
                        {"supportedMimeTypes", {"image/jpeg", "image/png", "image/webp"}}};
  return ContractSubject{
      .fake = fake,
      .adapter = std::make_shared<PixelfedAdapter>(settings),
      .account = account,
      .secrets = {{"access_token", "token-A"}},
      .variant = artworkOf(c, "Harbour", 64, 64),
      .storedPosts = [fake] { return static_cast<int>(fake->statuses().size()); },
      // Pixelfed serves an uploaded file publicly at once.
      .storedFollowUps = [fake] { return static_cast<int>(fake->media().size()); }};
}

const ContractRegistrar artNetworks({
    ContractNetwork{.platformId = "deviantart",
                    .label = "DeviantArt",
                    .steps = {{.name = "stash",
                               .path = "/api/v1/oauth2/stash/submit",
                               .idKeys = {"itemid", "stackid"},
                               .freshConnection = true},
                              {.name = "publish",
                               .path = "/api/v1/oauth2/stash/publish",
                               .idKeys = {"deviationid", "url"},
                               .freshConnection = true}},
                    .start = deviantArtSubject},
    ContractNetwork{.platformId = "dribbble",
                    .label = "Dribbble",
                    .steps = {{.name = "publish",
                               .path = "/v2/shots",
                               .idKeys = {"header:Location"},
                               .freshConnection = true}},
                    .start = dribbbleSubject},
    ContractNetwork{.platformId = "flickr",
                    .label = "Flickr",
                    .steps = {{.name = "publish",
                               .path = "/services/upload/",
                               .idKeys = {"xml:photoid"},
                               .freshConnection = true}},
                    .start = flickrSubject},
    ContractNetwork{.platformId = "inkbunny",
                    .label = "Inkbunny",
                    .steps = {{.name = "upload",
                               .path = "/api_upload.php",
                               .idKeys = {"submission_id"},
                               .freshConnection = true},
                              {.name = "publish",
                               .path = "/api_editsubmission.php",
                               .idKeys = {"submission_id"},
                               .freshConnection = true}},
                    .start = inkbunnySubject},
    ContractNetwork{
        .platformId = "pixelfed",
        .label = "Pixelfed",
        .steps = {{.name = "upload", .path = R"(/api/v[12]/media)", .freshConnection = true},
                  {.name = "publish", .path = "/api/v1/statuses"}},
        .start = pixelfedSubject},
});

}  // namespace
}  // namespace tolvara::contract
