// The shared set-up of the X tests: a local X server, a manual clock that processing waits move
// instead of sleeping, a browser stand-in, captured log lines and progress, and accounts signed
// in with pasted keys or with a bearer token.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/x/x_adapter.h"
#include "model/post_variant.h"
#include "support/fake_x_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class XFixture : public ::testing::Test {
 protected:
  XFixture() {
    server.configure([this](testing::FakeXConfig& c) { c.clock = clock.clock(); });
    server.grantBearer("bearer-1");
  }

  XHosts hosts() const {
    return XHosts{.api = server.base(), .web = server.base(), .consoleHost = "console.x.test"};
  }

  XAdapterSettings settings() {
    return XAdapterSettings{.hosts = hosts(),
                            .clock = clock.clock(),
                            .sleeper =
                                [this](std::chrono::microseconds d) {
                                  sleeps.push_back(d);
                                  clock.advance(d);
                                },
                            .chooseRedirect = {}};
  }

  XAdapter& adapter() {
    if (!adapter_) adapter_ = std::make_unique<XAdapter>(settings());
    return *adapter_;
  }

  std::unique_ptr<AdapterContext> makeContext(
      std::function<std::optional<PostVariant>(const ConnectedAccount&)> replan = {}) {
    HttpSettings http{.logger = logger()};
    http.timeout = timeout;
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return folder.read(media.id); },
        AdapterContextOptions{
            .cancellation = cancellation,
            .clock = clock.clock(),
            .log = logger(),
            .networkName = "X",
            .onAccountConfig = [this](const Json& config) { configs.push_back(config); },
            .onEvent =
                [this](const ProgressEvent& event) {
                  events.push_back(event);
                  if (onEvent) onEvent(event);
                },
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; },
            .replan = std::move(replan)});
  }

  Logger logger() {
    return Logger("x", [this](LogLevel level, std::string_view, std::string_view message,
                              const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
  }

  PublishResult publish(
      const PostVariant& variant, const ConnectedAccount& account, const AccountSecrets& secrets,
      std::function<std::optional<PostVariant>(const ConnectedAccount&)> replan = {}) {
    auto context = makeContext(std::move(replan));
    return adapter().publish(variant, account, secrets, *context);
  }

  static ConnectedAccount keysAccount() {
    ConnectedAccount a;
    a.id = "x-42";
    a.platformId = "x";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Alice (@alice)";
    a.handle = "@alice";
    a.config = Json{{"authMode", "oauth1"}, {"userId", "42"}};
    return a;
  }

  static ConnectedAccount bearerAccount() {
    ConnectedAccount a = keysAccount();
    a.config = Json{{"authMode", "oauth2"}, {"clientId", "client-1"}, {"userId", "42"}};
    return a;
  }

  static AccountSecrets keys() {
    return {{"oauth1_consumer_key", "ck"},
            {"oauth1_consumer_secret", "cs"},
            {"oauth1_token", "42-tok"},
            {"oauth1_token_secret", "ts"}};
  }

  static AccountSecrets bearer() { return {{"access_token", "bearer-1"}}; }

  MediaAttachment file(const std::string& id, const std::string& mime, std::size_t size,
                       const std::string& alt = "") {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>('a' + (i * 7 + id.size()) % 26);
    folder.write(id, bytes);
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(size);
    m.fileName = id + (mime == "video/mp4" ? ".mp4" : mime == "image/gif" ? ".gif" : ".jpg");
    if (!alt.empty()) m.altText = alt;
    return m;
  }

  MediaAttachment photo(const std::string& id, const std::string& alt = "") {
    return file(id, "image/jpeg", 3000, alt);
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

  bool said(const std::string& needle) const {
    for (const auto& line : progress) {
      if (line.find(needle) != std::string::npos) return true;
    }
    for (const auto& event : events) {
      if (event.message.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  testing::FakeXServer server;
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::chrono::milliseconds timeout{3000};
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<ProgressEvent> events;
  std::vector<std::chrono::microseconds> sleeps;
  std::vector<Json> configs;
  std::shared_ptr<CancellationSignal> cancellation = std::make_shared<CancellationSignal>();
  std::function<void(const ProgressEvent&)> onEvent;
  testing::TempFolder folder;
  std::unique_ptr<XAdapter> adapter_;
};

}  // namespace tolvara
