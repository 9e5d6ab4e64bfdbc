// The shared set-up of the YouTube tests: a local Google/YouTube server (reached directly or
// through a proxy that breaks connections), a manual clock that the waits between upload
// attempts move, a browser stand-in, and captured log lines, progress and account updates.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/youtube/youtube_adapter.h"
#include "model/post_variant.h"
#include "support/fake_youtube_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class YouTubeFixture : public ::testing::Test {
 protected:
  YouTubeFixture() { server.grantBearer("ya29.token-1"); }

  YouTubeHosts hosts() const {
    const std::string base = proxy ? proxy->base() : server.base();
    return YouTubeHosts{.accounts = server.base(),
                        .oauth2 = server.base(),
                        .api = base,
                        .web = "https://www.youtube.com",
                        .shortLinks = "https://youtu.be"};
  }

  // Later requests to the API go through a proxy that can break them.
  testing::BreakingProxy& breakingProxy() {
    if (!proxy) proxy = std::make_unique<testing::BreakingProxy>(portOf(server.base()));
    adapter_.reset();
    return *proxy;
  }

  static int portOf(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

  YouTubeAdapter& adapter() {
    if (!adapter_) {
      adapter_ = std::make_unique<YouTubeAdapter>(
          YouTubeAdapterSettings{.hosts = hosts(),
                                 .clock = clock.clock(),
                                 .sleeper =
                                     [this](std::chrono::microseconds d) {
                                       sleeps.push_back(d);
                                       clock.advance(d);
                                     },
                                 .chooseRedirect = {}});
    }
    return *adapter_;
  }

  std::unique_ptr<AdapterContext> makeContext() {
    HttpSettings http{.logger = logger()};
    http.timeout = timeout;
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr,
        [this](const std::string& line) {
          progress.push_back(line);
          if (!cancelOn.empty() && line == cancelOn) cancellation->cancel();
        },
        [this](const MediaAttachment& media) { return folder.read(media.id); },
        AdapterContextOptions{
            .cancellation = cancellation,
            .clock = clock.clock(),
            .log = logger(),
            .networkName = "YouTube videos",
            .onAccountConfig = [this](const Json& config) { configs.push_back(config); },
            .onEvent =
                [this](const ProgressEvent& event) {
                  if (keepEvents) events.push_back(event);
                },
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  }

  Logger logger() {
    return Logger("youtube", [this](LogLevel level, std::string_view, std::string_view message,
                                    const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
  }

  PublishResult publish(const PostVariant& variant, const ConnectedAccount& account,
                        const AccountSecrets& secrets) {
    auto context = makeContext();
    return adapter().publish(variant, account, secrets, *context);
  }
  PublishResult publish(const PostVariant& variant) {
    return publish(variant, apiAccount(), tokens());
  }

  static ConnectedAccount apiAccount() {
    ConnectedAccount a;
    a.id = "youtube:UCabcdefghijklmnopqrstuv";
    a.platformId = "youtube";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Kite Films";
    a.config = Json{{"clientId", "42-abc.apps.googleusercontent.com"},
                    {"channelId", "UCabcdefghijklmnopqrstuv"},
                    {"canDeleteVideos", true}};
    return a;
  }

  static ConnectedAccount handoffAccount() {
    ConnectedAccount a;
    a.id = "3b6f";
    a.platformId = "youtube";
    a.tier = PlatformTier::handoff;
    a.displayName = "YouTube videos";
    return a;
  }

  AccountSecrets tokens(const std::string& scope = "") const {
    AccountSecrets s{{"access_token", "ya29.token-1"},
                     {"refresh_token", "1//refresh-secret"},
                     {"client_secret", "GOCSPX-client-secret"},
                     {"expires_at", formatTimestamp(clock.now() + std::chrono::hours(1))}};
    if (!scope.empty()) s["scope"] = scope;
    return s;
  }

  // A file of `size` bytes that differ from one position to the next.
  MediaAttachment video(const std::string& id, std::size_t size,
                        const std::string& mime = "video/mp4") {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    folder.write(id, bytes);
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(size);
    m.fileName = id + ".mp4";
    return m;
  }

  static PostVariant post(const std::string& title, const std::string& text,
                          std::vector<MediaAttachment> media) {
    PostVariant v;
    if (!title.empty()) v.title = title;
    v.text = text;
    v.media = std::move(media);
    v.postId = "post-1";
    return v;
  }

  bool logged(const std::string& needle) const {
    for (const auto& line : logs) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  bool said(const std::string& needle) const {
    for (const auto& line : progress) {
      if (line.find(needle) != std::string::npos) return true;
    }
    for (const auto& event : events) {
      if (event.message.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  // No secret in any log line, progress line, event or the error.
  void expectNoSecretLeaked(const PublishResult& result) const {
    for (const std::string secret : {"ya29.token-1", "1//refresh-secret", "GOCSPX-client-secret"}) {
      for (const auto& line : logs) EXPECT_EQ(line.find(secret), std::string::npos) << line;
      for (const auto& line : progress) EXPECT_EQ(line.find(secret), std::string::npos) << line;
      for (const auto& event : events) {
        EXPECT_EQ(event.message.find(secret), std::string::npos) << event.message;
      }
      if (result.error) {
        EXPECT_EQ(result.error->message.find(secret), std::string::npos);
        EXPECT_EQ(result.error->raw.value_or("").find(secret), std::string::npos);
      }
    }
  }

  testing::FakeYouTubeServer server;
  std::unique_ptr<testing::BreakingProxy> proxy;
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::chrono::milliseconds timeout{5000};
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<ProgressEvent> events;
  bool keepEvents = true;  // off where a long upload would fill memory with its events
  std::vector<std::chrono::microseconds> sleeps;
  std::vector<Json> configs;
  std::shared_ptr<CancellationSignal> cancellation = std::make_shared<CancellationSignal>();
  std::string cancelOn;  // the run is cancelled when this progress line is shown
  testing::TempFolder folder;
  std::unique_ptr<YouTubeAdapter> adapter_;
};

}  // namespace tolvara
