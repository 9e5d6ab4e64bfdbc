// The shared set-up of the blog adapter tests: a context whose log lines, progress lines and
// media files the test holds, and small real files to upload.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "media_hosts/media_host.h"
#include "model/post_variant.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

// A 1×1 GIF, small enough to write inline and real enough for a site's image checks. The "D"
// stands in a literal of its own: after "\x02" it would be read as one more hex digit.
inline const std::string kTinyGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

class BlogsFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext(
      std::shared_ptr<AuthBroker> authBroker = nullptr, Clock clock = systemClock,
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The client's own lines go to the same list, so that tests see everything written.
    HttpSettings http{
        .logger = Logger("http", [this](LogLevel level, std::string_view, std::string_view message,
                                        const std::exception*) {
          logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
        })};
    http.timeout = timeout;
    http.clock = clock;
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    Logger logger("blogs", [this](LogLevel level, std::string_view, std::string_view message,
                                  const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
    return std::make_unique<AdapterContext>(
        std::move(authBroker), TolvaraHttp(http), mediaHost,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return files.at(media.id); },
        AdapterContextOptions{.clock = clock,
                              .log = logger,
                              .networkName = networkName,
                              .locateMedia = [this](const MediaAttachment& media) {
                                folder.write(media.id, files.at(media.id));
                                return folder.path() / media.id;
                              }});
  }

  MediaAttachment gif(const std::string& id, const std::string& alt = "") {
    files[id] = kTinyGif;
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id + ".gif";
    m.mimeType = "image/gif";
    m.sizeBytes = static_cast<std::int64_t>(kTinyGif.size());
    m.fileName = id + ".gif";
    if (!alt.empty()) m.altText = alt;
    return m;
  }

  static PostVariant post(const std::string& title, const std::string& text) {
    PostVariant v;
    v.title = title;
    v.text = text;
    v.postId = "post-1";
    return v;
  }

  bool logged(const std::string& needle) const {
    for (const auto& line : logs) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }

  std::string networkName = "WordPress";
  std::shared_ptr<MediaHost> mediaHost;  // none unless a test sets one
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::map<std::string, std::string> files;
  testing::TempFolder folder;
};

}  // namespace tolvara
