// The shared set-up of the Tumblr tests: the fake Tumblr server, an adapter pointed at it, a
// browser stand-in, a manual clock, captured log and progress lines, and run contexts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/tumblr/tumblr_adapter.h"
#include "auth/oauth1_credentials.h"
#include "auth/oauth_tokens.h"
#include "model/post_variant.h"
#include "support/fake_tumblr_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class TumblrFixture : public ::testing::Test {
 protected:
  TumblrFixture() {
    server.configure([this](testing::FakeTumblrConfig& config) { config.clock = clock.clock(); });
  }

  TumblrHosts hosts() const {
    return TumblrHosts{.api = server.base(), .web = server.base(), .blogDomain = "tumblr.com"};
  }

  std::unique_ptr<AdapterContext> makeContext(
      std::chrono::milliseconds timeout = std::chrono::seconds(10),
      std::shared_ptr<MediaHost> mediaHost = nullptr, bool browserFills = false) {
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
        broker, TolvaraHttp(http), std::move(mediaHost),
        [this](const std::string& line) {
          std::lock_guard lock(logMutex);
          progress.push_back(line);
        },
        [this](const MediaAttachment& media) { return files.at(media.id); },
        AdapterContextOptions{.browserFills = browserFills,
                              .clock = clock.clock(),
                              .log = Logger("tumblr", capture),
                              .networkName = "Tumblr",
                              .locateMedia = [this](const MediaAttachment& media) {
                                folder.write(media.id, files.at(media.id));
                                return folder / media.id;
                              }});
  }

  // An OAuth 2.0 account on the main blog whose token the fake accepts.
  ConnectResult oauth2Account(const std::string& access = "tumblr-access-fixed") {
    server.grantBearer(access, clock.now() + std::chrono::minutes(42));
    ConnectedAccount account;
    account.id = "tumblr:t:uuid-main";
    account.platformId = "tumblr";
    account.tier = PlatformTier::byokApi;
    account.displayName = "mainblog";
    account.handle = "mainblog";
    account.config = Json{{"consumerKey", "tumblr-consumer-key"},
                          {"blogName", "mainblog"},
                          {"blogUuid", "t:uuid-main"},
                          {"authMode", "oauth2"}};
    OAuthTokens tokens{.accessToken = access,
                       .refreshToken = std::string("refresh-unknown"),
                       .expiresAt = clock.now() + std::chrono::minutes(42)};
    AccountSecrets secrets = tokens.toSecrets();
    secrets["consumer_secret"] = "tumblr-secret-key-0123456789";
    return ConnectResult{.account = account, .secrets = secrets};
  }

  ConnectResult oauth1Account() {
    ConnectResult result = oauth2Account();
    result.account.config["authMode"] = "oauth1";
    result.secrets = OAuth1Credentials{.consumerKey = "tumblr-consumer-key",
                                       .consumerSecret = "tumblr-secret-key-0123456789",
                                       .token = "tumblr-oauth-token-0123456789",
                                       .tokenSecret = "tumblr-token-secret-0123456789"}
                         .toSecrets();
    return result;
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

  MediaAttachment media(const std::string& id, const std::string& mime, std::string bytes,
                        std::optional<std::string> fileName = std::nullopt) {
    MediaAttachment m;
    m.id = id;
    m.path = id;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(bytes.size());
    m.fileName = std::move(fileName);
    files[id] = std::move(bytes);
    return m;
  }

  // Every log and progress line, for checks that no secret leaks.
  std::string everything() {
    std::lock_guard lock(logMutex);
    std::string all;
    for (const auto& line : logs) all += line + "\n";
    for (const auto& line : progress) all += line + "\n";
    return all;
  }

  bool logged(const std::string& needle) { return everything().find(needle) != std::string::npos; }

  testing::ManualClock clock{Timestamp(std::chrono::seconds(1'800'000'000))};
  testing::FakeTumblrServer server;
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  TumblrAdapter adapter{TumblrAdapterSettings{.hosts = hosts(), .clock = clock.clock()}};
  testing::TempFolder folder;
  std::map<std::string, std::string> files;
  std::mutex logMutex;
  std::vector<std::string> logs;
  std::vector<std::string> progress;
};

}  // namespace tolvara
