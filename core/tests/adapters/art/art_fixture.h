// The shared set-up of the art-site tests: run contexts whose media files lie on disk (and whose
// in-memory reader fails the test, because uploads must stream from disk), a browser stand-in, a
// manual clock, and every log and progress line captured for the secret checks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "model/post_variant.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

class ArtFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext(
      std::chrono::milliseconds timeout = std::chrono::seconds(10), bool withBroker = true) {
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
        withBroker ? broker : nullptr, TolvaraHttp(http), nullptr,
        [this](const std::string& line) {
          std::lock_guard lock(logMutex);
          progress.push_back(line);
        },
        [this](const MediaAttachment& media) -> std::string {
          ADD_FAILURE() << "read into memory: " << media.id;
          return files.at(media.id);
        },
        AdapterContextOptions{
            .clock = clock.clock(),
            .log = Logger("art", capture),
            .onEvent =
                [this](const ProgressEvent& event) {
                  std::lock_guard lock(logMutex);
                  events.push_back(event);
                },
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  }

  MediaAttachment media(const std::string& id, const std::string& mime, std::string bytes,
                        std::optional<std::string> fileName = std::nullopt) {
    MediaAttachment m;
    m.id = id;
    m.path = id;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(bytes.size());
    m.fileName = std::move(fileName);
    folder.write(id, bytes);
    files[id] = std::move(bytes);
    return m;
  }

  static PostVariant artwork(const std::string& text, ArtworkDetails details = {}) {
    PostVariant variant;
    variant.text = text;
    variant.postId = "post-1";
    variant.artwork = details;
    return variant;
  }

  std::string everything() {
    std::lock_guard lock(logMutex);
    std::string all;
    for (const auto& line : logs) all += line + "\n";
    for (const auto& line : progress) all += line + "\n";
    return all;
  }

  // Fails for every secret that shows up in a log line, a progress line or `alsoIn`.
  void expectNoSecret(const std::vector<std::string>& secrets, const std::string& alsoIn = "") {
    const std::string all = everything() + alsoIn;
    for (const std::string& secret : secrets) {
      if (secret.empty()) continue;
      EXPECT_EQ(all.find(secret), std::string::npos) << "leaked: " << secret;
    }
  }

  testing::ManualClock clock{Timestamp(std::chrono::seconds(1'800'000'000))};
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  testing::TempFolder folder;
  std::map<std::string, std::string> files;
  std::mutex logMutex;
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<ProgressEvent> events;
};

}  // namespace tolvara
