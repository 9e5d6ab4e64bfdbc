// The shared set-up of the Pinterest tests: Pinterest's production and sandbox fakes, an adapter
// pointed at them, a browser stand-in, a manual clock, captured log lines and run contexts.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/pinterest/pinterest_adapter.h"
#include "auth/oauth_tokens.h"
#include "model/post_variant.h"
#include "support/fake_pinterest_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class PinterestFixture : public ::testing::Test {
 protected:
  PinterestHosts hosts() const {
    return PinterestHosts{.api = pinterest.production(),
                          .sandbox = pinterest.sandbox(),
                          .web = pinterest.production(),
                          .developerHost = "developers.pinterest.com"};
  }

  std::unique_ptr<AdapterContext> makeContext(
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto capture = [this](LogLevel level, std::string_view, std::string_view message,
                          const std::exception* failure) {
      std::lock_guard lock(logMutex);
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message) +
                     (failure != nullptr ? std::string(" | ") + failure->what() : ""));
    };
    HttpSettings http{.logger = Logger("http", capture)};
    http.timeout = timeout;
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr,
        [this](const std::string& line) {
          std::lock_guard lock(logMutex);
          progress.push_back(line);
        },
        [this](const MediaAttachment& media) {
          std::lock_guard lock(logMutex);
          reads.push_back(media.id);
          return files.at(media.id);
        },
        AdapterContextOptions{.clock = clock.clock(),
                              .log = Logger("pinterest", capture),
                              .networkName = "Pinterest",
                              // A file put in the folder by the test itself stays as it is.
                              .locateMedia = [this](const MediaAttachment& media) {
                                if (files.contains(media.id)) {
                                  folder.write(media.id, files.at(media.id));
                                }
                                return folder / media.id;
                              }});
  }

  // An account signed in to `environment` with a token the fake accepts.
  ConnectResult account(const std::string& environment = "production",
                        const std::string& board = "111") {
    const std::string token = pinterest.grant(environment);
    ConnectedAccount a;
    a.id = "pinterest:987654321";
    a.platformId = "pinterest";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Ada Makes (Garden)";
    a.config = Json{{"appId", "1500000"},
                    {"accessLevel", environment == "sandbox" ? "trial" : "standard"},
                    {"environment", environment},
                    {"boardId", board}};
    OAuthTokens tokens{.accessToken = token,
                       .refreshToken = std::string("pinr-unknown"),
                       .expiresAt = clock.now() + std::chrono::hours(24 * 30)};
    AccountSecrets secrets = tokens.toSecrets({{"app_secret", "pinterest-app-secret-0123456789"}});
    return ConnectResult{.account = a, .secrets = secrets};
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }

  static PostVariant post(const std::string& text) {
    PostVariant variant;
    variant.text = text;
    variant.postId = "post-1";
    return variant;
  }

  MediaAttachment media(const std::string& id, const std::string& mime, std::string bytes) {
    MediaAttachment m;
    m.id = id;
    m.path = id;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(bytes.size());
    files[id] = std::move(bytes);
    return m;
  }

  std::string everything() {
    std::lock_guard lock(logMutex);
    std::string all;
    for (const auto& line : logs) all += line + "\n";
    for (const auto& line : progress) all += line + "\n";
    return all;
  }

  testing::ManualClock clock{Timestamp(std::chrono::seconds(1'800'000'000))};
  testing::FakePinterest pinterest;
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  PinterestAdapter adapter{PinterestAdapterSettings{
      .hosts = hosts(), .clock = clock.clock(), .pollInterval = std::chrono::milliseconds(1)}};
  testing::TempFolder folder;
  std::map<std::string, std::string> files;
  std::mutex logMutex;
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<std::string> reads;  // ids of the media read whole into memory
};

}  // namespace tolvara
