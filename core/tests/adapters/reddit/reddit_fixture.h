// The shared set-up of the Reddit tests: Reddit's fake, an adapter pointed at it with a short
// status-socket deadline, a browser stand-in, a manual clock, captured log and progress lines,
// and run contexts whose media reader fails the test (uploads must stream from disk).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/reddit/reddit_adapter.h"
#include "auth/oauth_tokens.h"
#include "model/post_variant.h"
#include "support/fake_reddit_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class RedditFixture : public ::testing::Test {
 protected:
  RedditHosts hosts() const { return RedditHosts{.web = reddit.web(), .api = reddit.api()}; }

  RedditAdapterSettings settings(
      std::chrono::milliseconds socketTimeout = std::chrono::milliseconds(800)) const {
    return RedditAdapterSettings{
        .hosts = hosts(), .clock = clock.clock(), .statusSocketTimeout = socketTimeout};
  }

  std::unique_ptr<AdapterContext> makeContext(
      std::chrono::milliseconds timeout = std::chrono::seconds(10),
      std::shared_ptr<CancellationSignal> cancellation = nullptr) {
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
        [this](const MediaAttachment& media) -> std::string {
          std::lock_guard lock(logMutex);
          wholeReads.push_back(media.id);
          return files.at(media.id);
        },
        AdapterContextOptions{
            .cancellation = std::move(cancellation),
            .clock = clock.clock(),
            .createRecorder = recorder,
            .log = Logger("reddit", capture),
            .networkName = "Reddit",
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  }

  // An API account signed in with a token the fake accepts.
  ConnectResult account(const std::string& defaultSubreddit = "selfhosted") {
    const std::string token = reddit.grant();
    ConnectedAccount a;
    a.id = "reddit-1a2b3c";
    a.platformId = "reddit";
    a.tier = PlatformTier::byokApi;
    a.displayName = "u/ada_posts";
    a.config =
        Json{{"clientId", "q-XvTmWd83kPzA"}, {"username", "ada_posts"}, {"userId", "1a2b3c"}};
    if (!defaultSubreddit.empty()) a.config["defaultSubreddit"] = defaultSubreddit;
    OAuthTokens tokens{.accessToken = token,
                       .refreshToken = std::string("rd-refresh-unknown"),
                       .expiresAt = clock.now() + std::chrono::hours(1)};
    return ConnectResult{.account = a, .secrets = tokens.toSecrets()};
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }

  static PostVariant post(const std::string& title, const std::string& text) {
    PostVariant variant;
    variant.title = title;
    variant.text = text;
    variant.postId = "post-1";
    return variant;
  }

  // A media file on disk; the run may only stream it from there.
  MediaAttachment media(const std::string& id, const std::string& mime, std::string bytes,
                        const std::string& fileName = "") {
    MediaAttachment m;
    m.id = id;
    m.path = "/home/ada/Pictures/" + (fileName.empty() ? id : fileName);
    if (!fileName.empty()) m.fileName = fileName;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(bytes.size());
    folder.write(id, bytes);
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
  testing::FakeReddit reddit;
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::shared_ptr<CreateRecorder> recorder{};
  RedditAdapter adapter{settings()};
  testing::TempFolder folder;
  std::map<std::string, std::string> files;
  std::mutex logMutex;
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<std::string> wholeReads;  // media read whole into memory
};

}  // namespace tolvara
