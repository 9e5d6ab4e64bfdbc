// The shared set-up of the Meta adapter tests: a local Graph server, a manual clock that waits
// move instead of sleeping, a browser stand-in, a media host kept in memory, and everything an
// adapter says (log lines, progress, events) captured so that tests can look for secrets in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/meta/graph.h"
#include "adapters/progress_shape.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_exception.h"
#include "model/post_variant.h"
#include "support/fake_graph_server.h"
#include "support/manual_clock.h"
#include "support/redirect_broker.h"
#include "support/temp_folder.h"

namespace tolvara {

// A media host that keeps what it is given and says when it was asked to delete it.
class MemoryMediaHost : public MediaHost {
 public:
  std::string id() const override { return "memory"; }
  std::string name() const override { return "Test host"; }
  std::optional<std::int64_t> maxBytes() const override { return std::nullopt; }
  std::string verifiedMessage() const override { return "ok"; }
  HostedMedia upload(const MediaAttachment& file, const std::string& bytes,
                     std::optional<std::chrono::seconds> ttl, const TolvaraHttp*) override {
    if (refuse) throw MediaHostException("The host refused the file", "memory");
    if (breaks) breaks();
    uploads.push_back({file.id, bytes.size()});
    ttls.push_back(ttl);
    const std::string url = "https://files.test/" + file.id;
    return HostedMedia{.hostId = "memory", .url = url, .handle = file.id};
  }
  // Records which file on disk it was handed; a real host streams it from there.
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl, const TolvaraHttp* via) override {
    streamedFrom.push_back(path);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return upload(file, bytes, ttl, via);
  }
  void delete_(const HostedMedia& media) override { deleted.push_back(media.url); }
  void verify() override {}

  bool refuse = false;
  std::function<void()> breaks;  // throws the failure an upload meets, when set
  std::vector<std::pair<std::string, std::size_t>> uploads;
  std::vector<std::optional<std::chrono::seconds>> ttls;
  std::vector<std::filesystem::path> streamedFrom;  // one entry per upload handed a file
  std::vector<std::string> deleted;
};

class MetaFixture : public ::testing::Test {
 protected:
  MetaHosts hosts() const {
    const std::string base = server.base();
    return MetaHosts{.facebookGraph = base,
                     .facebookWeb = "https://www.facebook.test",
                     .facebookDomain = "facebook.test",
                     .facebookShortDomain = "fb.test",
                     .threadsGraph = base,
                     .threadsWeb = "https://www.threads.test",
                     .threadsAuthorize = base,
                     .instagramGraph = base,
                     .instagramApi = base,
                     .instagramWeb = "https://www.instagram.test",
                     .developers = "https://developers.test"};
  }

  // Cancels the run once a request whose path ends with `suffix` has reached the server; hold
  // its answer back (loseNext) so that the cancel comes while it is under way.
  void cancelOnceAsked(const std::string& suffix) {
    watcher = std::jthread([this, suffix](const std::stop_token& stop) {
      while (!stop.stop_requested() && server.requestsTo(suffix).empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (!stop.stop_requested()) cancellation->cancel();
    });
  }

  void sleep(std::chrono::microseconds d) {
    sleeps.push_back(d);
    clock.advance(d);
  }

  std::unique_ptr<AdapterContext> makeContext(bool withHost = true) {
    HttpSettings http{.logger = logger()};
    http.timeout = timeout;
    http.clock = clock.clock();
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    return std::make_unique<AdapterContext>(
        broker, TolvaraHttp(http), withHost ? host : nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) {
          wholeReads.push_back(media.id);
          return folder.read(media.id);
        },
        AdapterContextOptions{
            .cancellation = cancellation,
            .clock = clock.clock(),
            .log = logger(),
            .onEvent =
                [this](const ProgressEvent& event) {
                  events.push_back(event);
                  if (onEvent) onEvent(event);
                },
            .locateMedia = [this](const MediaAttachment& media) { return folder / media.id; }});
  }

  Logger logger() {
    return Logger("meta", [this](LogLevel level, std::string_view, std::string_view message,
                                 const std::exception* failure) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message) +
                     (failure ? std::string(" ") + failure->what() : ""));
    });
  }

  MediaAttachment file(const std::string& id, const std::string& mime, std::size_t size,
                       const std::string& alt = "") {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    folder.write(id, bytes);
    MediaAttachment m;
    m.id = id;
    m.path = "/media/" + id;
    m.mimeType = mime;
    m.sizeBytes = static_cast<std::int64_t>(size);
    m.fileName = id + (mime.rfind("video/", 0) == 0 ? ".mp4" : ".jpg");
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

  // What the progress sheet saw of a run: the upload slots in the order they opened, and the
  // items posted.
  struct SeenProgress {
    std::vector<std::string> slots;
    std::int64_t posted = 0;
  };
  SeenProgress seenProgress() const {
    SeenProgress seen;
    for (const auto& event : events) {
      if (event.stage == ProgressStage::uploading && event.slot &&
          std::find(seen.slots.begin(), seen.slots.end(), *event.slot) == seen.slots.end()) {
        seen.slots.push_back(*event.slot);
      }
      if (event.stepDone) seen.posted = std::max(seen.posted, *event.stepDone);
    }
    return seen;
  }
  static std::vector<std::string> keysOf(const ProgressShape& shape) {
    std::vector<std::string> keys;
    for (const auto& slot : shape.slots) keys.push_back(slot.key);
    return keys;
  }

  // Every text the user or a log could see, so that a test can look for a secret in it.
  std::string everythingSaid(const std::optional<PublishError>& error = std::nullopt) const {
    std::string all;
    for (const auto& line : logs) all += line + "\n";
    for (const auto& line : progress) all += line + "\n";
    for (const auto& event : events) all += event.message + "\n";
    if (error) all += error->message + "\n" + error->raw.value_or("") + "\n";
    return all;
  }

  testing::FakeGraphServer server;
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::chrono::milliseconds timeout{1500};
  std::shared_ptr<testing::RedirectBroker> broker = std::make_shared<testing::RedirectBroker>();
  std::shared_ptr<MemoryMediaHost> host = std::make_shared<MemoryMediaHost>();
  std::vector<std::string> logs;
  std::vector<std::string> progress;
  std::vector<ProgressEvent> events;
  std::vector<std::string> wholeReads;
  std::vector<std::chrono::microseconds> sleeps;
  std::shared_ptr<CancellationSignal> cancellation = std::make_shared<CancellationSignal>();
  std::function<void(const ProgressEvent&)> onEvent;
  testing::TempFolder folder;
  std::jthread watcher;  // last, so that it stops before what it watches goes
};

// Ids a hostile answer may give: each would change the path of a later request.
inline const std::vector<std::string> kHostileIds{"a/b", "..", "a\\b", std::string(300, '7')};

}  // namespace tolvara
