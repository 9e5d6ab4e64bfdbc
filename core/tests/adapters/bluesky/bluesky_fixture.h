// The shared set-up of the Bluesky tests: a real AT Protocol server on 127.0.0.1 (one per test
// program) or a small fake, a proxy in front of the server that can break a chosen request,
// captured progress and log lines, and a run context.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/adapter_context.h"
#include "adapters/bluesky/bluesky_adapter.h"
#include "model/post_variant.h"
#include "support/atproto_pds_peer.h"
#include "support/local_server.h"
#include "support/manual_clock.h"

namespace tolvara {

// Passes every request on to the server, except where `intercept` answers it itself.
class PdsProxy {
 public:
  // Answers the request instead of the server when it returns true; `forward` sends it on and
  // fills the response (for an answer that is lost after the server made the record).
  using Intercept = std::function<bool(const httplib::Request&, httplib::Response&,
                                       const std::function<void()>& forward)>;

  explicit PdsProxy(int target) : target_(target) {
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      const auto forward = [&] { this->forward(request, response); };
      if (intercept && intercept(request, response, forward)) return;
      forward();
    };
    server_.server().Get(".*", handle);
    server_.server().Post(".*", handle);
    server_.start();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  Intercept intercept;

 private:
  void forward(const httplib::Request& request, httplib::Response& response) {
    httplib::Client client("127.0.0.1", target_);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    for (const char* name : {"Authorization", "Accept"}) {
      if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
    }
    std::string target = request.path;
    if (!request.params.empty()) {
      target += "?";
      bool first = true;
      for (const auto& [name, value] : request.params) {
        target += (first ? "" : "&") + name + "=" + httplib::detail::encode_query_param(value);
        first = false;
      }
    }
    const auto answer = request.method == "GET"
                            ? client.Get(target, headers)
                            : client.Post(target, headers, request.body,
                                          request.get_header_value("Content-Type").c_str());
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    response.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
  }

  int target_;
  testing::LocalHttpServer server_;
};

// Captured progress and log lines, media read from `files`, and a run context over them.
class BlueskyRunFixture : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> runContext(Clock clock, std::chrono::milliseconds timeout) {
    HttpSettings http{.logger = Logger("http")};
    http.timeout = timeout;
    http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
    Logger logger("bluesky", [this](LogLevel level, std::string_view, std::string_view message,
                                    const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(http), nullptr,
        [this](const std::string& line) { progress.push_back(line); },
        [this](const MediaAttachment& media) { return files.at(media.id); },
        AdapterContextOptions{.clock = clock, .log = logger, .networkName = "Bluesky"});
  }

  static PostVariant post(const std::string& text) {
    PostVariant v;
    v.text = text;
    v.postId = "post-1";
    return v;
  }

  std::map<std::string, std::string> files;
  std::vector<std::string> progress;
  std::vector<std::string> logs;
};

// The adapter against a small fake (`Fake`, with its address at base()) standing for the PDS and
// the video service, on a clock the test moves.
template <typename Fake>
class BlueskyFakeFixture : public BlueskyRunFixture {
 protected:
  BlueskyFakeFixture()
      : adapter(BlueskyAdapterSettings{
            .clock = clock.clock(),
            .services = {.videoService = fake.base(),
                         .videoPollInterval = std::chrono::milliseconds(1)}}) {}

  std::unique_ptr<AdapterContext> makeContext() { return runContext(clock.clock(), httpTimeout); }

  // An account whose PDS and sign-in service are the fake.
  ConnectedAccount account(PlatformTier tier = PlatformTier::openApi) const {
    ConnectedAccount a;
    a.id = "bluesky:did:plc:me";
    a.platformId = "bluesky";
    a.tier = tier;
    a.displayName = "@me.test";
    a.config = Json{{"did", "did:plc:me"},
                    {"handle", "me.test"},
                    {"pds", fake.base()},
                    {"service", fake.base()}};
    return a;
  }

  testing::ManualClock clock{Timestamp(std::chrono::seconds(1800000000))};
  std::chrono::milliseconds httpTimeout = std::chrono::seconds(10);
  Fake fake;
  BlueskyAdapter adapter;
};

// The adapter against the real AT Protocol server.
class BlueskyFixture : public BlueskyRunFixture {
 protected:
  testing::AtprotoPdsPeer& pds() { return testing::AtprotoPdsPeer::shared(); }

  std::unique_ptr<AdapterContext> makeContext() {
    return runContext(systemClock, std::chrono::seconds(30));
  }

  // Signs a new account in through the adapter.
  ConnectResult signIn(const testing::PdsAccount& account) {
    auto context = makeContext();
    return adapter.connect(PlatformTier::openApi,
                           {{"identifier", "@" + account.handle},
                            {"app_password", account.appPassword},
                            {"service", pds().endpoint()}},
                           *context);
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& signedIn) {
    auto context = makeContext();
    return adapter.publish(variant, signedIn.account, signedIn.secrets, *context);
  }

  // The post records of a repository, oldest first.
  std::vector<Json> posts(const std::string& did) {
    Json answer = pds().listRecords(did, "app.bsky.feed.post");
    std::vector<Json> records(answer["records"].begin(), answer["records"].end());
    std::reverse(records.begin(), records.end());
    return records;
  }

  static PostVariant thread(const std::vector<std::string>& parts) {
    PostVariant v = post(parts.front());
    v.threadParts = parts;
    return v;
  }

  MediaAttachment png(const std::string& id, const std::string& alt);

  BlueskyAdapter adapter;
};

}  // namespace tolvara
