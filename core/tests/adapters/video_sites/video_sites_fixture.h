// The video-site tests' set-up: a local LBRY daemon, media files on disk that the daemon reads
// itself, and a context that records log and progress lines and every read of a file into
// memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/video_sites/odysee_adapter.h"
#include "model/post_variant.h"
#include "support/fake_lbry_daemon.h"
#include "support/temp_folder.h"

namespace tolvara {

class VideoSitesFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext() {
    HttpSettings http{.logger = logger()};
    http.timeout = std::chrono::seconds(5);
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(http), nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) {
          ++readsIntoMemory;
          return folder.read(media.id);
        },
        AdapterContextOptions{
            .log = logger(),
            .networkName = "Odysee",
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  }

  Logger logger() {
    return Logger("video", [this](LogLevel level, std::string_view, std::string_view message,
                                  const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
  }

  OdyseeAdapter odysee() {
    return OdyseeAdapter(OdyseeAdapterSettings{.callTimeout = std::chrono::seconds(5),
                                               .publishTimeout = publishTimeout});
  }

  MediaAttachment video(const std::string& id) {
    folder.write(id, std::string(4096, 'v'));
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id + ".mp4";
    m.mimeType = "video/mp4";
    m.sizeBytes = 4096;
    m.durationMs = 12'000;
    return m;
  }

  static PostVariant post(const std::string& text, std::vector<MediaAttachment> media = {},
                          std::vector<std::string> tags = {}) {
    PostVariant v;
    v.text = text;
    v.media = std::move(media);
    v.tags = std::move(tags);
    v.postId = "post-1";
    return v;
  }

  ConnectedAccount odyseeAccount(Json extra = Json::object()) const {
    ConnectedAccount a;
    a.id = "odysee:c1";
    a.platformId = "odysee";
    a.tier = PlatformTier::openApi;
    a.displayName = "@kites";
    a.config = Json{{"daemon", daemon.base()}, {"bid", "0.001"}};
    a.config.merge_patch(extra);
    return a;
  }

  static ConnectedAccount handoffAccount(const std::string& platform) {
    ConnectedAccount a;
    a.id = platform + ":handoff:1";
    a.platformId = platform;
    a.tier = PlatformTier::handoff;
    a.displayName = platform;
    return a;
  }

  testing::FakeLbryDaemon daemon;
  testing::TempFolder folder;
  std::chrono::milliseconds publishTimeout{std::chrono::seconds(5)};
  int readsIntoMemory = 0;
  std::vector<std::string> logs;
  std::vector<std::string> progress;
};

}  // namespace tolvara
