// The shared set-up of the Mastodon tests: a local Mastodon-compatible server, a manual clock
// that media polls move instead of sleeping, a browser stand-in, captured log lines and a
// connected account on the local server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/mastodon/mastodon_adapter.h"
#include "model/post_variant.h"
#include "support/fake_mastodon_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class MastodonFixture : public ::testing::Test {
 protected:
  MastodonFixture() {
    server.configure([this](testing::FakeMastodonConfig& c) { c.clock = clock.clock(); });
    server.grantToken("token-A", "refresh-A");
  }

  MastodonAdapterSettings settings() {
    MastodonAdapterSettings s;
    s.polling.sleeper = [this](std::chrono::microseconds d) {
      sleeps.push_back(d);
      clock.advance(d);
    };
    s.clock = clock.clock();
    s.chooseRedirect = [this](const ConnectSpec&) { return redirect; };
    s.sizeLookupTimeout = std::chrono::seconds(2);
    return s;
  }

  std::unique_ptr<AdapterContext> makeContext(
      std::int64_t livePosts = 0, std::shared_ptr<CancellationSignal> cancellation = nullptr) {
    HttpSettings http{.logger = Logger("http")};
    http.timeout = answerWait;
    http.stallLimit = stallLimit;
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    Logger logger("adapter", [this](LogLevel level, std::string_view, std::string_view message,
                                    const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return files.at(media.id); },
        AdapterContextOptions{
            .cancellation = std::move(cancellation),
            .clock = clock.clock(),
            .livePostCount = livePosts,
            .log = logger,
            .networkName = "Mastodon",
            .locateMedia = [this](const MediaAttachment& media) { return onDisk(media.id); }});
  }

  // The file of `files[id]` on disk, where uploads read it from; missing when not in `files`.
  std::filesystem::path onDisk(const std::string& id) {
    const std::filesystem::path path = folder / id;
    if (auto found = files.find(id); found != files.end()) folder.write(id, found->second);
    return path;
  }

  Json accountConfig() const {
    return Json{{"instance", server.base()},
                {"domain", "mastodon.test"},
                {"software", "mastodon"},
                {"softwareVersion", "4.3.2"},
                {"maxCharacters", 500},
                {"imageSizeLimit", 16777216},
                {"videoSizeLimit", 103809024},
                {"imageMatrixLimit", 33177600},
                {"descriptionLimit", 1500},
                {"supportedMimeTypes", {"image/jpeg", "image/png", "video/mp4", "audio/mpeg"}},
                {"apiVersion", 2}};
  }

  ConnectedAccount account(Json config = Json()) const {
    ConnectedAccount a;
    a.id = "acct-1";
    a.platformId = "mastodon";
    a.tier = PlatformTier::openApi;
    a.displayName = "Alice (mastodon.test)";
    a.config = config.is_null() ? accountConfig() : config;
    return a;
  }

  MediaAttachment image(const std::string& id, const std::string& alt = "") {
    files[id] = std::string(2048, 'p');
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id + ".png";
    m.mimeType = "image/png";
    m.sizeBytes = 2048;
    m.fileName = id + ".png";
    if (!alt.empty()) m.altText = alt;
    return m;
  }

  static PostVariant post(const std::string& text) {
    PostVariant v;
    v.text = text;
    v.postId = "post-1";
    return v;
  }

  static PostVariant thread(const std::vector<std::string>& parts) {
    PostVariant v = post(parts.front());
    v.threadParts = parts;
    return v;
  }

  bool logged(const std::string& needle) const {
    for (const auto& line : logs) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  testing::FakeMastodonServer server;
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::string redirect = "http://127.0.0.1:52771/callback";
  std::chrono::milliseconds stallLimit{2000};
  // Short, so that an answer the server loses on purpose ends a test soon.
  std::chrono::milliseconds answerWait{1200};
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<std::chrono::microseconds> sleeps;
  std::map<std::string, std::string> files;
  testing::TempFolder folder;
  AccountSecrets secrets{{"access_token", "token-A"}};
};

}  // namespace tolvara
