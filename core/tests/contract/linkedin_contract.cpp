// LinkedIn: a post with a photo (the image's upload is initialised, its bytes put to the upload
// address LinkedIn gives, then the post is created; its id comes in a header).
#include "adapters/linkedin/linkedin_adapter.h"
#include "contract_network.h"
#include "support/fake_linkedin_server.h"

namespace tolvara::contract {
namespace {

constexpr const char* kLinkedInToken = "AQ-access-live";

ContractSubject linkedInSubject(ContractCase& c) {
  auto fake = std::make_shared<testing::FakeLinkedInServer>();
  c.forwardTo(fake->base());
  fake->grantToken(kLinkedInToken);
  auto adapter = std::make_shared<LinkedInAdapter>(
      LinkedInAdapterSettings{.hosts = LinkedInHosts{.web = c.proxyBase, .api = c.proxyBase},
                              .clock = c.clock.clock(),
                              .sleeper = c.sleeper(),
                              .chooseRedirect = {}});
  ConnectedAccount account{.id = "linkedin:AbC123",
                           .platformId = "linkedin",
                           .tier = PlatformTier::byokApi,
                           .displayName = "Rin Okafor"};
  account.config = Json{{"clientId", "77abcdefghij12"},
                        {"apiVersion", "202609"},
                        {"sub", "AbC123"},
                        {"personUrn", "urn:li:person:AbC123"},
                        {"redirectUri", "http://127.0.0.1:52771/callback"}};
  PostVariant variant{.text = "Launch notes for the week"};
  variant.media.push_back(c.file("photo", "image/jpeg", 3000, "photo.jpg"));
  return ContractSubject{
      .fake = fake,
      .adapter = adapter,
      .account = account,
      .secrets = {{"access_token", kLinkedInToken},
                  {"expires_at", formatTimestamp(c.clock.now() + std::chrono::days(50))},
                  {"client_secret", "client-secret-1"}},
      .variant = variant,
      .storedPosts = [fake] { return static_cast<int>(fake->posts().size()); }};
}

const ContractRegistrar linkedInNetworks({ContractNetwork{
    .platformId = "linkedin",
    .label = "LinkedIn",
    .steps = {{.name = "imageInit", .path = "/rest/images", .idKeys = {"value.image"}},
              {.name = "imageUpload",
               .method = "PUT",
               .path = R"(/dms-uploads/image/\d+)",
               .idKeys = {},
               .noId = "LinkedIn answers the bytes of an image with an empty 201"},
              {.name = "publish",
               .path = "/rest/posts",
               .idKeys = {"header:x-restli-id", "id"},
               .freshConnection = true}},
    .start = linkedInSubject}});

}  // namespace
}  // namespace tolvara::contract
