// The set-up of the hand-off network tests: a context that records its log lines, and small
// builders of posts and media.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "model/post_variant.h"

namespace tolvara {

class HandoffOnlyFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext() {
    HttpSettings http{.logger = logger()};
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(http), nullptr, [](const std::string&) {},
        [](const MediaAttachment&) { return std::string(); },
        AdapterContextOptions{.log = logger()});
  }

  Logger logger() {
    return Logger("handoff", [this](LogLevel level, std::string_view, std::string_view message,
                                    const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
  }

  static MediaAttachment image(const std::string& id, std::int64_t width = 1080,
                               std::int64_t height = 1920, const std::string& type = "image/jpeg") {
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id;
    m.mimeType = type;
    m.sizeBytes = 1000;
    m.width = width;
    m.height = height;
    return m;
  }

  static MediaAttachment video(const std::string& id, std::int64_t durationMs,
                               std::int64_t bytes = 1000) {
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id;
    m.mimeType = "video/mp4";
    m.sizeBytes = bytes;
    m.width = 1080;
    m.height = 1920;
    m.durationMs = durationMs;
    return m;
  }

  static PostVariant post(const std::string& text, std::vector<MediaAttachment> media = {}) {
    PostVariant v;
    v.text = text;
    v.media = std::move(media);
    return v;
  }

  static ConnectedAccount account(const std::string& platformId, Json config = Json::object()) {
    ConnectedAccount a;
    a.id = platformId + ":handoff:1";
    a.platformId = platformId;
    a.tier = PlatformTier::handoff;
    a.displayName = platformId;
    a.config = std::move(config);
    return a;
  }

  static std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& issue : issues) out.push_back(issue.code);
    return out;
  }

  std::vector<std::string> logs;
};

}  // namespace tolvara
