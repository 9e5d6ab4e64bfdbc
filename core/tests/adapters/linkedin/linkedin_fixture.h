// The shared set-up of the LinkedIn tests: a local LinkedIn server, a manual clock that the
// video processing waits move instead of sleeping, a browser stand-in, and captured log lines,
// progress and media reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/linkedin/linkedin_adapter.h"
#include "model/post_variant.h"
#include "support/fake_linkedin_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class LinkedInFixture : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "AQ-access-live";

  LinkedInFixture() { server.grantToken(kToken); }

  LinkedInHosts hosts() const { return LinkedInHosts{.web = server.base(), .api = server.base()}; }

  LinkedInAdapter& adapter() {
    if (!adapter_) {
      adapter_ = std::make_unique<LinkedInAdapter>(
          LinkedInAdapterSettings{.hosts = hosts(),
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
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) {
          wholeReads.push_back(media.id);
          return folder.read(media.id);
        },
        AdapterContextOptions{
            .clock = clock.clock(),
            .log = logger(),
            .networkName = "LinkedIn",
            .onEvent = [this](const ProgressEvent& event) { events.push_back(event); },
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  }

  Logger logger() {
    return Logger("linkedin", [this](LogLevel level, std::string_view, std::string_view message,
                                     const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
  }

  PublishResult publish(const PostVariant& variant) {
    return publish(variant, memberAccount(), signedIn());
  }
  PublishResult publish(const PostVariant& variant, const ConnectedAccount& account) {
    return publish(variant, account, signedIn());
  }
  PublishResult publish(const PostVariant& variant, const ConnectedAccount& account,
                        const AccountSecrets& secrets) {
    auto context = makeContext();
    return adapter().publish(variant, account, secrets, *context);
  }

  static ConnectedAccount memberAccount() {
    ConnectedAccount a;
    a.id = "linkedin:AbC123";
    a.platformId = "linkedin";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Rin Okafor";
    a.config = Json{{"clientId", "77abcdefghij12"},
                    {"apiVersion", "202609"},
                    {"sub", "AbC123"},
                    {"personUrn", "urn:li:person:AbC123"},
                    {"redirectUri", "http://127.0.0.1:52771/callback"}};
    return a;
  }

  static ConnectedAccount handoffAccount() {
    ConnectedAccount a;
    a.id = "linkedin:handoff:1";
    a.platformId = "linkedin";
    a.tier = PlatformTier::handoff;
    a.displayName = "LinkedIn (hand-off)";
    return a;
  }

  AccountSecrets signedIn() const {
    return {{"access_token", kToken},
            {"expires_at", formatTimestamp(clock.now() + std::chrono::days(50))},
            {"client_secret", "client-secret-1"}};
  }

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
    m.fileName = id + (mime == "video/mp4" ? ".mp4" : ".jpg");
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

  bool logged(const std::string& needle) const {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) {
      return line.find(needle) != std::string::npos;
    });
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

  testing::FakeLinkedInServer server;
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::chrono::milliseconds timeout{3000};
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<ProgressEvent> events;
  std::vector<std::string> wholeReads;
  std::vector<std::chrono::microseconds> sleeps;
  testing::TempFolder folder;
  std::unique_ptr<LinkedInAdapter> adapter_;
};

}  // namespace tolvara
