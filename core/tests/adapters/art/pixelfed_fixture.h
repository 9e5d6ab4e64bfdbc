// The Pixelfed tests' set-up: the Mastodon-compatible fake speaking Pixelfed's dialect (a v1
// instance document only, NodeInfo "pixelfed", pictures required, year-long tokens).
#pragma once

#include <string>

#include "adapters/art/pixelfed_adapter.h"
#include "adapters/mastodon/mastodon_fixture.h"
#include "util/base64.h"

namespace tolvara {

class PixelfedFixture : public MastodonFixture {
 protected:
  PixelfedFixture() {
    server.configure([](testing::FakeMastodonConfig& c) {
      c.domain = "pixelfed.test";
      c.software = "pixelfed";
      c.version = "0.12.3";
      c.apiVersion.reset();
      c.v2Instance = false;
      c.instanceV1Extra =
          Json{{"configuration",
                {{"statuses", {{"max_characters", 2000}, {"max_media_attachments", 20}}},
                 {"media_attachments",
                  {{"supported_mime_types", {"image/jpeg", "image/png", "image/webp", "video/mp4"}},
                   {"image_size_limit", 15728640},
                   {"video_size_limit", 15728640}}}}}};
      c.imagesRequired = true;
      c.tokenExpiresIn = 365 * 24 * 3600;
    });
  }

  PixelfedAdapter adapter() { return PixelfedAdapter(settings()); }

  // Pixelfed takes artwork only, so the tests' posts are marked as artwork.
  static PostVariant post(const std::string& text) {
    PostVariant v = MastodonFixture::post(text);
    v.artwork = ArtworkDetails{};
    return v;
  }

  // A context whose reader counts each file read into memory; uploads should read none.
  std::unique_ptr<AdapterContext> countingContext() {
    HttpSettings http{.logger = Logger("http")};
    http.timeout = std::chrono::milliseconds(1200);
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr, [](const std::string&) {},
        [this](const MediaAttachment& media) {
          ++readsIntoMemory;
          return files.at(media.id);
        },
        AdapterContextOptions{
            .clock = clock.clock(),
            .log = Logger("adapter"),
            .locateMedia = [this](const MediaAttachment& media) { return onDisk(media.id); }});
  }

  Json pixelfedConfig() const {
    return Json{{"instance", server.base()},
                {"domain", "pixelfed.test"},
                {"software", "pixelfed"},
                {"softwareVersion", "0.12.3"},
                {"maxCharacters", 2000},
                {"maxMediaAttachments", 20},
                {"imageSizeLimit", 15728640},
                {"supportedMimeTypes", {"image/jpeg", "image/png", "image/webp"}}};
  }

  ConnectedAccount pixelfedAccount(Json extra = Json::object()) const {
    ConnectedAccount a;
    a.id = "pf-1";
    a.platformId = "pixelfed";
    a.tier = PlatformTier::openApi;
    a.displayName = "Alice (pixelfed.test)";
    a.config = pixelfedConfig();
    a.config.merge_patch(extra);
    return a;
  }

  // A token with the "exp" claim of `end`, as Pixelfed's personal tokens are.
  int readsIntoMemory = 0;

  static std::string jwtEnding(const std::string& isoEnd) {
    const auto end = parseTimestamp(isoEnd).value();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(end.time_since_epoch()).count();
    return base64UrlEncodeUnpadded(R"({"alg":"RS256","typ":"JWT"})") + "." +
           base64UrlEncodeUnpadded(R"({"aud":"1","exp":)" + std::to_string(seconds) + "}") +
           ".c2lnbmF0dXJl";
  }
};

}  // namespace tolvara
