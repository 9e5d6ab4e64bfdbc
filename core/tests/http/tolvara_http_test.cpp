#include "http/tolvara_http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include <zlib.h>

#include "http/create_scope.h"
#include "http/curl_transport.h"
#include "http/transport_error.h"
#include "http/transport_failures.h"
#include "support/local_server.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Latch;
using testing::LocalHttpServer;
using ::testing::Not;
using testing::SilentTcpServer;
using ::testing::StartsWith;

struct LogEntry {
  LogLevel level;
  std::string message;
};

// A client whose waits between attempts are recorded instead of slept, and whose log is kept.
struct ClientFixture {
  std::mutex mutex;
  std::vector<std::chrono::microseconds> pauses;
  std::vector<LogEntry> log;
  testing::ManualClock clock{Timestamp(std::chrono::seconds(1'700'000'000))};

  TolvaraHttp client(std::chrono::milliseconds timeout = 10s,
                     std::chrono::milliseconds stallLimit = 10s) {
    HttpSettings settings{.logger = Logger("http")};
    settings.timeout = timeout;
    settings.stallLimit = stallLimit;
    settings.clock = clock.clock();
    settings.logger = Logger("http", [this](LogLevel level, std::string_view, std::string_view m,
                                            const std::exception*) {
      std::lock_guard lock(mutex);
      log.push_back({level, std::string(m)});
    });
    settings.pause = [this](std::chrono::microseconds wait, const CancellationSignal*) {
      std::lock_guard lock(mutex);
      pauses.push_back(wait);
    };
    return TolvaraHttp(std::move(settings));
  }
};

// Answers each request with the next status of a script (the last one repeats).
struct ScriptedServer {
  LocalHttpServer http;
  std::mutex mutex;
  std::vector<int> statuses;
  std::string retryAfter;
  std::vector<httplib::Request> requests;

  explicit ScriptedServer(std::vector<int> script, std::string retryAfterHeader = "")
      : statuses(std::move(script)), retryAfter(std::move(retryAfterHeader)) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      const std::size_t index = std::min(requests.size(), statuses.size() - 1);
      requests.push_back(request);
      response.status = statuses[index];
      if (!retryAfter.empty()) response.set_header("Retry-After", retryAfter);
      response.set_content("{\"n\":" + std::to_string(requests.size()) + "}", "application/json");
    };
    http.server().Get(".*", handler);
    http.server().Post(".*", handler);
    http.server().Put(".*", handler);
    http.server().Delete(".*", handler);
    http.start();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return requests.size();
  }
};

TEST(TolvaraHttpWire, SendsTheUserAgentUnlessTheCallerGivesOne) {
  ScriptedServer server({200});
  ClientFixture fixture;
  auto http = fixture.client();
  http.get(server.http.url("/a"));
  http.get(server.http.url("/b"), {.headers = {{"user-agent", "Custom/1"}}});
  ASSERT_EQ(server.count(), 2u);
  EXPECT_EQ(server.requests[0].get_header_value("User-Agent"), http.userAgent());
  EXPECT_THAT(http.userAgent(), StartsWith("TOLVARA/0.1.0 (+"));
  EXPECT_EQ(server.requests[1].get_header_value("User-Agent"), "Custom/1");
}

TEST(TolvaraHttpWire, BodiesArriveAsBuilt) {
  ScriptedServer server({200});
  ClientFixture fixture;
  auto http = fixture.client();

  http.postJson(server.http.url("/json"), Json{{"text", "Grüße"}, {"n", 1}});
  http.postJson(server.http.url("/jsonapi"), Json::array({1}),
                {.headers = {{"Content-Type", "application/vnd.api+json"}}});
  http.postForm(server.http.url("/form"), {{"b", "x y"}, {"a", "&="}, {"é", "~"}});
  http.putBytes(server.http.url("/raw"), std::string("\x00\x01\xff", 3), {});
  http.multipart(server.http.url("/multi"),
                 {.fields = {{"title", "Hello"}},
                  .files = {{"file", "PNGDATA", "a \"b\".png", "image/png"},
                            {"other", "xyz", "c.bin", "not a media type"}}});
  http.send("POST", server.http.url("/empty"));

  ASSERT_EQ(server.count(), 6u);
  const auto& json = server.requests[0];
  EXPECT_EQ(json.get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(json.body, "{\"text\":\"Grüße\",\"n\":1}");
  EXPECT_EQ(server.requests[1].get_header_value("Content-Type"),
            "application/vnd.api+json; charset=utf-8");
  const auto& form = server.requests[2];
  EXPECT_EQ(form.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(form.body, "b=x+y&a=%26%3D&%C3%A9=~");
  const auto& raw = server.requests[3];
  EXPECT_EQ(raw.method, "PUT");
  EXPECT_EQ(raw.get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(raw.body, std::string("\x00\x01\xff", 3));
  const auto& multi = server.requests[4];
  EXPECT_THAT(multi.get_header_value("Content-Type"), StartsWith("multipart/form-data; boundary="));
  ASSERT_TRUE(multi.has_file("title"));
  EXPECT_EQ(multi.get_file_value("title").content, "Hello");
  ASSERT_TRUE(multi.has_file("file"));
  EXPECT_EQ(multi.get_file_value("file").content, "PNGDATA");
  EXPECT_EQ(multi.get_file_value("file").content_type, "image/png");
  EXPECT_EQ(multi.get_file_value("other").content_type, "application/octet-stream");
  const auto& empty = server.requests[5];
  EXPECT_EQ(empty.body, "");
  EXPECT_FALSE(empty.has_header("Content-Type"));
}

TEST(TolvaraHttpWire, SignHeadersAreCalledForEveryAttempt) {
  ScriptedServer server({503, 503, 200});
  ClientFixture fixture;
  int calls = 0;
  fixture.client().get(server.http.url("/"), {.signHeaders = [&] {
                         return HttpHeaders{{"Authorization", "Sig " + std::to_string(++calls)}};
                       }});
  ASSERT_EQ(server.count(), 3u);
  EXPECT_EQ(server.requests[0].get_header_value("Authorization"), "Sig 1");
  EXPECT_EQ(server.requests[2].get_header_value("Authorization"), "Sig 3");
}

TEST(TolvaraHttpRetry, A503OnPostIsRetriedTwiceWithBackOff) {
  for (bool throwOnError : {true, false}) {
    ScriptedServer server({503});
    ClientFixture fixture;
    auto http = fixture.client();
    if (throwOnError) {
      EXPECT_THROW(http.postJson(server.http.url("/p"), Json::object()), HttpFailure);
    } else {
      const auto response =
          http.postJson(server.http.url("/p"), Json::object(), {.throwOnError = false});
      EXPECT_EQ(response.statusCode, 503);
    }
    EXPECT_EQ(server.count(), 3u);
    EXPECT_THAT(fixture.pauses, ElementsAre(500ms, 1000ms));
  }
}

TEST(TolvaraHttpRetry, WhichStatusesAreRetried) {
  struct Case {
    const char* name;
    std::string method;
    int status;
    std::string retryAfter;
    HttpHeaders headers;
    bool retrySafe;
    std::size_t attempts;
    std::vector<std::chrono::microseconds> pauses;
  };
  const Case cases[] = {
      {"POST 429 with Retry-After 5", "POST", 429, "5", {}, false, 3, {5s, 5s}},
      {"POST 429 without Retry-After", "POST", 429, "", {}, false, 1, {}},
      {"GET 429 without Retry-After", "GET", 429, "", {}, false, 3, {500ms, 1s}},
      {"POST with Idempotency-Key 502",
       "POST",
       502,
       "",
       {{"IDEMPOTENCY-KEY", "k"}},
       false,
       3,
       {500ms, 1s}},
      {"POST 502", "POST", 502, "", {}, false, 1, {}},
      {"POST 504 retry-safe", "POST", 504, "", {}, true, 3, {500ms, 1s}},
      {"GET 500", "GET", 500, "", {}, false, 1, {}},
      {"PUT 503", "PUT", 503, "", {}, false, 3, {500ms, 1s}},
      {"GET 404", "GET", 404, "", {}, false, 1, {}},
      {"GET 429 Retry-After 31", "GET", 429, "31", {}, false, 1, {}},
      // Waits outside 0 to a day are ignored, as if the header were missing.
      {"GET 429 Retry-After -3", "GET", 429, "-3", {}, false, 3, {500ms, 1s}},
      {"POST 429 Retry-After -5", "POST", 429, "-5", {}, false, 1, {}},
      {"POST 429 Retry-After -99999999999", "POST", 429, "-99999999999", {}, false, 1, {}},
      {"GET 503 Retry-After 0", "GET", 503, "0", {}, false, 3, {0s, 0s}},
      {"GET 503 Retry-After over a day", "GET", 503, "86401", {}, false, 3, {500ms, 1s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.status}, c.retryAfter);
    ClientFixture fixture;
    const auto response = fixture.client().send(
        c.method, server.http.url("/r"),
        {.bytes = c.method == "GET" ? std::nullopt : std::optional<std::string>("x"),
         .headers = c.headers,
         .retrySafe = c.retrySafe,
         .throwOnError = false});
    EXPECT_EQ(response.statusCode, c.status);
    EXPECT_EQ(server.count(), c.attempts);
    EXPECT_EQ(fixture.pauses, c.pauses);
  }
}

TEST(TolvaraHttpRetry, RetryAfterAsAnHttpDate) {
  ClientFixture fixture;  // its clock reads 2023-11-14T22:13:20Z
  ScriptedServer soon({429, 200}, "Tue, 14 Nov 2023 22:13:25 GMT");
  EXPECT_EQ(fixture.client().postJson(soon.http.url("/"), Json::object()).statusCode, 200);
  EXPECT_THAT(fixture.pauses, ElementsAre(5s));

  ClientFixture late;
  ScriptedServer far({429}, "Tue, 14 Nov 2023 22:13:51 GMT");
  const auto response =
      late.client().postJson(far.http.url("/"), Json::object(), {.throwOnError = false});
  EXPECT_EQ(far.count(), 1u);
  EXPECT_EQ(response.retryAfter(late.clock.clock()), std::chrono::microseconds(31s));

  // A date thousands of years ahead is no wait anybody can keep: ignored.
  ClientFixture never;
  ScriptedServer distant({429}, "Fri, 31 Dec 9999 23:59:59 GMT");
  const auto refused =
      never.client().postJson(distant.http.url("/"), Json::object(), {.throwOnError = false});
  EXPECT_EQ(distant.count(), 1u);
  EXPECT_EQ(refused.retryAfter(never.clock.clock()), std::nullopt);
}

TEST(TolvaraHttpRetry, BodiesOver8MiBAreRepeatedOnlyWhenRetrySafe) {
  const std::string nineMiB(9 * 1024 * 1024, 'v');
  for (bool retrySafe : {false, true}) {
    SCOPED_TRACE(retrySafe);
    ScriptedServer server({502});
    ClientFixture fixture;
    fixture.client().multipart(server.http.url("/up"),
                               {.files = {{"file", nineMiB, "v.mp4", "video/mp4"}},
                                .retrySafe = retrySafe,
                                .throwOnError = false});
    EXPECT_EQ(server.count(), retrySafe ? 3u : 1u);
  }
}

TEST(TolvaraHttpRetry, ConnectionRefusedIsRetriedForIdempotentRequestsOnly) {
  const std::string address =
      "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/secret/path?token=abc";
  ClientFixture fixture;
  auto http = fixture.client();
  try {
    http.get(address);
    FAIL() << "expected ConnectionFailed";
  } catch (const ConnectionFailed& failure) {
    EXPECT_STREQ(failure.what(), "The connection to 127.0.0.1 failed.");
    EXPECT_TRUE(failure.connectFailure());
    EXPECT_TRUE(TolvaraHttp::neverReachedServer(failure));
    EXPECT_EQ(TolvaraHttp::transportMessage(failure), failure.message());
    EXPECT_THAT(failure.details(),
                AllOf(HasSubstr("errno = 111"), Not(HasSubstr("secret")), Not(HasSubstr("token"))));
  }
  EXPECT_THAT(fixture.pauses, ElementsAre(500ms, 1000ms));
  ASSERT_FALSE(fixture.log.empty());
  EXPECT_THAT(fixture.log.back().message, AllOf(StartsWith("Network error calling 127.0.0.1 ("),
                                                HasSubstr("attempt 3"), HasSubstr("); giving up")));

  fixture.pauses.clear();
  EXPECT_THROW(http.postJson(address, Json::object()), ConnectionFailed);
  EXPECT_TRUE(fixture.pauses.empty());
}

TEST(TolvaraHttpRetry, AFailedHostLookupNeverReachedTheServer) {
  ClientFixture fixture;
  try {
    // ".invalid" never resolves (RFC 6761).
    fixture.client().postJson("https://no-such-host.invalid/v1/items", Json::object());
    FAIL() << "expected ConnectionFailed";
  } catch (const ConnectionFailed& failure) {
    EXPECT_STREQ(failure.what(), "The connection to no-such-host.invalid failed.");
    EXPECT_TRUE(failure.connectFailure());
    EXPECT_TRUE(TolvaraHttp::neverReachedServer(failure));
  }
}

TEST(TolvaraHttpWire, TheDebugLogNamesTheHostOnly) {
  ScriptedServer server({200});
  ClientFixture fixture;
  fixture.client().get(server.http.url("/bot123:SECRET/send?chat=42"));
  ASSERT_FALSE(fixture.log.empty());
  EXPECT_EQ(fixture.log.front().level, LogLevel::debug);
  EXPECT_EQ(fixture.log.front().message, "GET 127.0.0.1 (attempt 1)");
}

TEST(TolvaraHttpWire, RedirectsNeverCarryAuthorizationToAnotherHost) {
  LocalHttpServer target;
  std::mutex mutex;
  std::vector<std::string> seenAuthorization;
  target.server().Get("/landing",
                      [&](const httplib::Request& request, httplib::Response& response) {
                        std::lock_guard lock(mutex);
                        seenAuthorization.push_back(request.get_header_value("Authorization"));
                        response.set_content("ok", "text/plain");
                      });
  target.start();
  LocalHttpServer origin;
  origin.server().Get("/start", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://localhost:" + std::to_string(target.port()) + "/landing");
  });
  origin.start();

  ClientFixture fixture;
  const auto response =
      fixture.client().get(origin.url("/start"), {.headers = {{"Authorization", "Bearer T"}}});
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body(), "ok");
  // The answer names the address that gave it, where a caller resolves what it links to.
  EXPECT_EQ(response.url, "http://localhost:" + std::to_string(target.port()) + "/landing");
  ASSERT_EQ(seenAuthorization.size(), 1u);
  EXPECT_EQ(seenAuthorization[0], "");
}

std::string gzipped(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// An answer is bounded by its decoded size: a small gzip body that inflates far beyond the
// bound, a body that never ends and a declared length over the bound all stop at the bound, and
// none of them is asked for again (the server would answer the same).
TEST(TolvaraHttpBounds, AnAnswerBeyondItsBoundIsDroppedAndNotRetried) {
  constexpr std::size_t kBound = 1024 * 1024;
  const std::string bomb = gzipped(std::string(64 * kBound, '\0'));
  ASSERT_LT(bomb.size(), kBound / 4);
  LocalHttpServer server;
  std::atomic<int> requests{0};
  server.server().Get("/bomb", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_header("Content-Encoding", "gzip");
    response.set_content(bomb, "application/json");
  });
  server.server().Get("/endless", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_chunked_content_provider(
        "application/json", [&server](std::size_t, httplib::DataSink& sink) {
          const std::string chunk(64 * 1024, ' ');
          return !server.stopping().isOpen() && sink.write(chunk.data(), chunk.size());
        });
  });
  server.server().Get("/declared", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content(std::string(kBound + 1, 'x'), "text/plain");
  });
  server.server().Get("/exact", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content(std::string(kBound / 2, 'x'), "text/plain");
  });
  server.start();
  ClientFixture fixture;
  const TolvaraHttp client = fixture.client();
  for (const char* path : {"/bomb", "/endless", "/declared"}) {
    SCOPED_TRACE(path);
    requests = 0;
    try {
      (void)client.send("GET", server.url(path), {.maxAnswerBytes = kBound});
      ADD_FAILURE() << "an answer beyond the bound must fail";
    } catch (const AnswerTooLarge& failure) {
      EXPECT_EQ(failure.limit(), kBound);
      EXPECT_THAT(failure.what(), HasSubstr("larger than 1 MB"));
    }
    EXPECT_EQ(requests, 1);
  }
  EXPECT_TRUE(fixture.pauses.empty());
  EXPECT_EQ(client.send("GET", server.url("/exact"), {.maxAnswerBytes = kBound}).bodyBytes.size(),
            kBound / 2);
  // The default bound is the client's; a download names a larger one.
  EXPECT_EQ(HttpSettings{.logger = Logger("http")}.maxAnswerBytes, HttpSettings::kApiAnswerBytes);
  EXPECT_THROW((void)client.download(server.url("/bomb"), {}, kBound), AnswerTooLarge);
  EXPECT_EQ(client.download(server.url("/bomb")).size(), 64 * kBound);
}

// What a request carries belongs to the server it was sent to. A GET follows a redirect to
// another origin without the caller's headers; a request that changes something does not follow
// it at all; within one origin a redirect is followed as it came, body and headers included
// (a PUT: a POST that may make something is never sent twice, see the create tests).
TEST(TolvaraHttpWire, RedirectsToAnotherOriginCarryNoBodyAndNoCallersHeaders) {
  struct Seen {
    std::string method;
    std::string apiKey;
    std::string body;
  };
  std::mutex mutex;
  std::vector<Seen> landed;
  LocalHttpServer other;
  auto land = [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    landed.push_back({request.method, request.get_header_value("api-key"), request.body});
    response.set_content("landed", "text/plain");
  };
  other.server().Get("/landing", land);
  other.server().Post("/landing", land);
  other.start();
  LocalHttpServer origin;
  const std::string away = other.url("/landing");
  origin.server().Get("/away", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(away, 302);
  });
  origin.server().Post("/away", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(away, 307);
  });
  origin.server().Put("/near", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/here", 307);
  });
  origin.server().Put("/here", land);
  origin.server().Post("/seeOther", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/landing", 303);
  });
  origin.server().Get("/landing", land);
  origin.start();

  ClientFixture fixture;
  const TolvaraHttp client = fixture.client();
  const HttpHeaders key = {{"api-key", "secret-key"}};
  struct Case {
    const char* name;
    const char* method;
    std::string url;
    int status;
    std::vector<std::string> landedAs;  // method, api-key, body of the request that landed
  };
  const Case cases[] = {
      {"GET to another origin", "GET", origin.url("/away"), 200, {"GET", "", ""}},
      {"POST 307 to another origin", "POST", origin.url("/away"), 307, {}},
      {"PUT 307 within the origin",
       "PUT",
       origin.url("/near"),
       200,
       {"PUT", "secret-key", "client_secret=s"}},
      {"POST 303 within the origin",
       "POST",
       origin.url("/seeOther"),
       200,
       {"GET", "secret-key", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    landed.clear();
    const auto response =
        client.send(c.method, c.url,
                    {.form = std::string(c.method) == "GET"
                                 ? std::nullopt
                                 : std::optional<FormFields>(FormFields{{"client_secret", "s"}}),
                     .headers = key,
                     .throwOnError = false});
    EXPECT_EQ(response.statusCode, c.status);
    if (c.landedAs.empty()) {
      EXPECT_TRUE(landed.empty());
    } else {
      ASSERT_EQ(landed.size(), 1u);
      EXPECT_EQ((std::vector<std::string>{landed[0].method, landed[0].apiKey, landed[0].body}),
                c.landedAs);
    }
  }
}

// A pooled handle carries curl's error text from one attempt to the next; the text a failure
// reports is its own attempt's, on a handle that served an earlier request.
TEST(TolvaraHttpWire, AReusedConnectionReportsItsOwnFailureText) {
  LocalHttpServer server;
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  server.server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/loop");
  });
  server.start();
  ClientFixture fixture;
  const TolvaraHttp client = fixture.client();
  EXPECT_EQ(client.get(server.url("/ok")).body(), "ok");
  try {
    (void)client.get(server.url("/loop"));
    ADD_FAILURE() << "an endless redirect must fail";
  } catch (const ConnectionFailed& failure) {
    EXPECT_THAT(failure.details(), HasSubstr("redirects followed"));
  }
  EXPECT_EQ(client.get(server.url("/ok")).body(), "ok");
}

// libcurl sends a request again on a new connection when a kept-alive one dies before the
// answer, even after the server read it, and a body-less POST goes again without a rewind. A
// request that may make something is never sent twice that way, inside a create or outside one
// (a first comment after the post, a message's follow-up): it fails with a lost answer, or goes
// on a connection of its own, and the server reads it once. A PUT outside a create is idempotent
// and may go again: the control that shows the reset really makes libcurl repeat a request.
TEST(TolvaraHttpCreate, ARequestThatMakesSomethingIsNeverSentAgainWhenItsConnectionDies) {
  using Send = std::function<TolvaraResponse(const TolvaraHttp&, const std::string&)>;
  const Send put = [](const TolvaraHttp& client, const std::string& url) {
    return client.putBytes(url, "chunk", {});
  };
  struct Case {
    const char* name;
    Send send;
    bool inCreate;
    bool repeated;  // libcurl is allowed to send it again
  };
  const std::vector<Case> cases = {
      {"control: an idempotent put outside a create", put, false, true},
      {"json body",
       [](const TolvaraHttp& client, const std::string& url) {
         return client.postJson(url, Json{{"text", "hi"}});
       },
       false, false},
      {"form body",
       [](const TolvaraHttp& client, const std::string& url) {
         return client.postForm(url, {{"thing_id", "t3_abc"}, {"text", "hello"}});
       },
       false, false},
      {"no body",
       [](const TolvaraHttp& client, const std::string& url) { return client.send("POST", url); },
       false, false},
      {"patch",
       [](const TolvaraHttp& client, const std::string& url) {
         return client.postJson(url, Json{{"text", "hi"}}, {.method = "PATCH"});
       },
       false, false},
      {"multipart",
       [](const TolvaraHttp& client, const std::string& url) {
         return client.multipart(url, {.fields = FormFields{{"caption", "hi"}}});
       },
       false, false},
      {"json body inside a create",
       [](const TolvaraHttp& client, const std::string& url) {
         return client.postJson(url, Json{{"text", "hi"}});
       },
       true, false},
      {"no body inside a create",
       [](const TolvaraHttp& client, const std::string& url) { return client.send("POST", url); },
       true, false},
      // A chunk upload's last PUT makes the post.
      {"put inside a create", put, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ResettingTcpServer server(/*answeredPerConnection=*/1);
    ClientFixture fixture;
    const TolvaraHttp client = fixture.client(2s);
    // The first request leaves its connection open in the pool for the next one.
    EXPECT_EQ(client.get(server.url("/warm")).body(), "ok");
    const CreateScope scope(c.inCreate);
    try {
      (void)c.send(client, server.url("/posts"));
    } catch (const std::exception& failure) {
      EXPECT_TRUE(TolvaraHttp::isTransportError(failure)) << failure.what();
      EXPECT_FALSE(TolvaraHttp::neverReachedServer(failure)) << failure.what();
    }
    if (c.repeated) {
      EXPECT_GE(server.requestsRead(), 3);
    } else {
      EXPECT_EQ(server.requestsRead(), 2);
    }
  }
}

// A redirect after a request that may make something can come after the server made it: one
// that would send the request again (307, 308, or 301/302 after a PUT) fails as an answer lost
// after the request arrived, so the create's caller reports it as unconfirmed. One that turns it
// into a GET reads where the server points, and the body is never sent twice. The control, an
// idempotent PUT outside a create, shows the server really redirects and the client follows.
TEST(TolvaraHttpCreate, ARequestThatMakesSomethingNeverFollowsARedirectThatSendsItAgain) {
  std::mutex mutex;
  std::vector<std::string> arrived;  // "METHOD path body" of every request, in order
  LocalHttpServer origin;
  auto redirect = [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    arrived.push_back(request.method + " " + request.path + " " + request.body);
    const int status = std::stoi(request.path.substr(request.path.rfind('/') + 1));
    response.set_redirect("/landing", status);
  };
  auto land = [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    arrived.push_back(request.method + " " + request.path + " " + request.body);
    response.set_content("{\"id\":\"1\"}", "application/json");
  };
  origin.server().Post("/make/(\\d+)", redirect);
  origin.server().Put("/make/(\\d+)", redirect);
  origin.server().Get("/landing", land);
  origin.server().Post("/landing", land);
  origin.server().Put("/landing", land);
  origin.start();

  ClientFixture fixture;
  const TolvaraHttp client = fixture.client();
  struct Case {
    const char* method;
    int status;
    bool inCreate;
    int answered;                   // the status the caller sees; 0: a lost answer
    std::vector<std::string> then;  // requests after the first
  };
  const Case cases[] = {
      {"PUT", 307, false, 200, {"PUT /landing body"}},  // control
      {"POST", 307, false, 0, {}},
      {"POST", 308, false, 0, {}},
      {"POST", 307, true, 0, {}},
      {"POST", 308, true, 0, {}},
      {"PUT", 307, true, 0, {}},
      {"PUT", 308, true, 0, {}},
      {"PUT", 301, true, 0, {}},
      {"PUT", 302, true, 0, {}},
      {"POST", 301, true, 200, {"GET /landing "}},
      {"POST", 302, true, 200, {"GET /landing "}},
      {"POST", 303, true, 200, {"GET /landing "}},
      {"PUT", 303, true, 200, {"GET /landing "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status) +
                 (c.inCreate ? " inside a create" : ""));
    {
      std::lock_guard lock(mutex);
      arrived.clear();
    }
    const CreateScope scope(c.inCreate);
    int answered = 0;
    try {
      answered = client
                     .send(c.method, origin.url("/make/" + std::to_string(c.status)),
                           {.bytes = std::string("body"), .throwOnError = false})
                     .statusCode;
    } catch (const std::exception& lost) {
      EXPECT_TRUE(TolvaraHttp::isTransportError(lost)) << lost.what();
      EXPECT_FALSE(TolvaraHttp::neverReachedServer(lost)) << lost.what();
    }
    EXPECT_EQ(answered, c.answered);
    if (c.inCreate && answered == 0) {
      EXPECT_EQ(scope.lastWrite(), CreateWrite::unknown);
    }
    std::vector<std::string> expected = {std::string(c.method) + " /make/" +
                                         std::to_string(c.status) + " body"};
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    std::lock_guard lock(mutex);
    EXPECT_EQ(arrived, expected);
  }
}

// libcurl rewinds a body to send it again by itself when a kept-alive connection dies after the
// server read the request. An unrepeatable request refuses that rewind, whatever its connection:
// here it is sent on a reused one (the client normally gives it one of its own, which hides the
// refusal). The control, a repeatable request, shows libcurl really sends it again.
TEST(CurlTransport, AnUnrepeatableBodyIsNeverRewoundOnAReusedConnection) {
  for (const bool unrepeatable : {false, true}) {
    SCOPED_TRACE(unrepeatable ? "unrepeatable" : "control: repeatable");
    testing::ResettingTcpServer server(/*answeredPerConnection=*/1);
    TransportLimits limits;
    limits.timeout = 5s;
    limits.host = "127.0.0.1";
    TransportRequest warmUp;
    warmUp.method = "GET";
    warmUp.url = server.url("/warm");
    EXPECT_EQ(performAttempt(warmUp, limits).body, "ok");
    const TransportRequest post{.method = "POST",
                                .url = server.url("/posts"),
                                .headers = {},
                                .body = RequestBody(std::string("text=hello")),
                                .sendsBody = true,
                                .unrepeatable = unrepeatable,
                                .freshConnection = false};
    std::optional<int> status;
    try {
      status = performAttempt(post, limits).statusCode;
    } catch (const std::exception& failure) {
      EXPECT_TRUE(TolvaraHttp::isTransportError(failure)) << failure.what();
    }
    if (unrepeatable) {
      EXPECT_EQ(status, std::nullopt);
      EXPECT_EQ(server.requestsRead(), 2) << "the body was sent a second time";
    } else {
      // On the new connection the server answers its first request.
      EXPECT_EQ(status, 200);
      EXPECT_EQ(server.requestsRead(), 3);
    }
  }
}

// The scope learns how its last write ended, whatever the caller does with the failure.
TEST(TolvaraHttpCreate, TheScopeRemembersHowItsLastWriteEnded) {
  LocalHttpServer server;
  for (const int status : {201, 404, 429, 500, 502, 503}) {
    server.server().Post("/" + std::to_string(status),
                         [status](const httplib::Request&, httplib::Response& response) {
                           response.status = status;
                           response.set_content("{}", "application/json");
                         });
  }
  server.server().Get(
      "/read", [](const httplib::Request&, httplib::Response& response) { response.status = 500; });
  server.start();
  ClientFixture fixture;
  const TolvaraHttp client = fixture.client();
  const std::vector<std::pair<int, CreateWrite>> cases = {
      {201, CreateWrite::accepted}, {404, CreateWrite::refused}, {429, CreateWrite::refused},
      {500, CreateWrite::unknown},  {502, CreateWrite::unknown}, {503, CreateWrite::unknown}};
  for (const auto& [status, expected] : cases) {
    SCOPED_TRACE(status);
    const CreateScope outer;
    {
      const CreateScope inner;
      try {
        (void)client.postJson(server.url("/" + std::to_string(status)), Json::object());
      } catch (const HttpFailure&) {
      }
      // A read after the write changes nothing the server holds.
      EXPECT_THROW((void)client.get(server.url("/read")), HttpFailure);
      EXPECT_EQ(inner.lastWrite(), expected);
    }
    EXPECT_EQ(outer.lastWrite(), expected);
  }
  const CreateScope unopened(false);
  EXPECT_EQ(unopened.lastWrite(), CreateWrite::none);
  const CreateScope nothingSent;
  EXPECT_THROW(
      (void)client.postJson("http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/",
                            Json::object()),
      std::exception);
  EXPECT_EQ(nothingSent.lastWrite(), CreateWrite::none);
}

TEST(TolvaraHttpWire, ResponseHeadersAreLowerCased) {
  LocalHttpServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Custom-Thing", "v");
    response.set_content("[1,2]", "application/json");
  });
  server.start();
  ClientFixture fixture;
  const auto response = fixture.client().get(server.url("/"));
  EXPECT_EQ(response.header("x-custom-thing"), "v");
  EXPECT_EQ(response.header("content-type"), "application/json");
  EXPECT_EQ(response.json(), Json::array({1, 2}));
  EXPECT_EQ(response.jsonMap(), Json::object());
}

TEST(TolvaraHttpTimeouts, AnUnansweredRequestTimesOutWithoutTrace) {
  LocalHttpServer server;
  server.server().Post("/slow", [&](const httplib::Request&, httplib::Response& response) {
    server.stopping().waitOpen();
    response.status = 200;
  });
  server.start();
  ClientFixture fixture;
  try {
    fixture.client(1s).postJson(server.url("/slow"), Json::object());
    FAIL() << "expected RequestTimedOut";
  } catch (const RequestTimedOut& failure) {
    EXPECT_STREQ(failure.what(), "127.0.0.1 did not answer within 1 s.");
    EXPECT_EQ(failure.duration(), 1s);
    EXPECT_FALSE(failure.trace());
    EXPECT_FALSE(TolvaraHttp::neverReachedServer(failure));
  }
  EXPECT_TRUE(fixture.pauses.empty());
}

TEST(TolvaraHttpTimeouts, AStalledUploadIsCutAndReportsHowFarItGot) {
  SilentTcpServer silent;
  ClientFixture fixture;
  // Far more than the socket buffers of any machine take in, so the upload must stall.
  const std::string body(32 * 1024 * 1024, 'u');
  try {
    fixture.client(10s, 1s).putBytes(silent.url("/upload"), body, {}, {.retrySafe = true});
    FAIL() << "expected RequestTimedOut";
  } catch (const RequestTimedOut& failure) {
    EXPECT_STREQ(failure.what(), "Nothing could be sent to 127.0.0.1 for 1 s (tried 3 times).");
    EXPECT_EQ(failure.duration(), 1s);
    ASSERT_TRUE(failure.trace());
    EXPECT_EQ(failure.trace()->attempt, 3);
    EXPECT_EQ(failure.trace()->total, static_cast<std::int64_t>(body.size()));
    EXPECT_GT(failure.trace()->sent, 0);
    EXPECT_LT(failure.trace()->sent, failure.trace()->total);
    EXPECT_THAT(failure.details(), HasSubstr(failure.trace()->summary()));
    EXPECT_TRUE(TolvaraHttp::neverReachedServer(failure));
  }
  EXPECT_EQ(silent.acceptedConnections(), 3);
}

TEST(TolvaraHttpProgress, AWatchedUploadReportsEveryChunkThenTheAnswer) {
  ScriptedServer server({201});
  ClientFixture fixture;
  std::vector<BodyProgress> reports;
  const auto http =
      fixture.client().bound(nullptr, [&](const BodyProgress& p) { reports.push_back(p); });
  const std::string body(65537, 'b');
  http.putBytes(server.http.url("/chunk"), body, {}, {.bodyOffset = 1000, .bodyWhole = 200000});
  ASSERT_GE(reports.size(), 6u);
  std::int64_t previous = 0;
  for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_FALSE(reports[i].answered);
    EXPECT_LE(reports[i].sent - previous, 16384);
    previous = reports[i].sent;
  }
  EXPECT_EQ(reports.back(), (BodyProgress{.sent = 65537,
                                          .total = 65537,
                                          .offset = 1000,
                                          .whole = 200000,
                                          .attempt = 1,
                                          .answered = true,
                                          .status = 201}));
}

TEST(TolvaraHttpProgress, SmallBodiesReportOnlyTheAnswerAndOnlyWithBytesOrFiles) {
  ScriptedServer server({200});
  ClientFixture fixture;
  std::vector<BodyProgress> reports;
  const auto http =
      fixture.client().bound(nullptr, [&](const BodyProgress& p) { reports.push_back(p); });
  http.postJson(server.http.url("/j"), Json{{"a", 1}});
  EXPECT_TRUE(reports.empty());
  const std::string exactly64KiB(65536, 'x');
  http.putBytes(server.http.url("/b"), exactly64KiB, {});
  ASSERT_EQ(reports.size(), 1u);  // not watched: no chunk reports
  EXPECT_TRUE(reports[0].answered);
  EXPECT_EQ(reports[0].sent, 65536);
  EXPECT_EQ(reports[0].total, 65536);
}

TEST(TolvaraHttpProgress, AFailingHookEndsTheRequestWithItsOwnError) {
  ScriptedServer server({200});
  ClientFixture fixture;
  const auto http = fixture.client().bound(
      nullptr, [](const BodyProgress&) { throw std::logic_error("hook broke"); });
  EXPECT_THROW(http.putBytes(server.http.url("/x"), std::string(100000, 'h'), {}),
               std::logic_error);
}

TEST(TolvaraHttpCancel, CancellingMidUploadMeansNotDelivered) {
  SilentTcpServer silent;
  ClientFixture fixture;
  auto signal = std::make_shared<CancellationSignal>();
  const auto http = fixture.client().bound(signal, [&](const BodyProgress& p) {
    if (p.sent >= 1024 * 1024) signal->cancel();
  });
  const std::string fiveMiB(5 * 1024 * 1024, 'c');
  try {
    http.putBytes(silent.url("/big"), fiveMiB, {});
    FAIL() << "expected a cancellation";
  } catch (const OperationCancelledException& cancelled) {
    EXPECT_TRUE(cancelled.betweenAttempts());
  }
}

TEST(TolvaraHttpCancel, CancellingWhileWaitingForAnAnswerReturnsPromptly) {
  LocalHttpServer server;
  Latch arrived;
  server.server().Post("/slow", [&](const httplib::Request&, httplib::Response& response) {
    arrived.open();
    server.stopping().waitOpen();
    response.status = 200;
  });
  server.start();
  ClientFixture fixture;
  auto signal = std::make_shared<CancellationSignal>();
  const auto http = fixture.client(1h).withCancellation(signal);
  auto call = std::async(std::launch::async, [&] {
    http.postJson(server.url("/slow"), Json{{"small", true}});
  });
  ASSERT_TRUE(arrived.waitOpen());
  signal->cancel();
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  try {
    call.get();
    FAIL() << "expected a cancellation";
  } catch (const OperationCancelledException& cancelled) {
    EXPECT_FALSE(cancelled.betweenAttempts());
  }
}

TEST(TolvaraHttpCancel, AFiredSignalStopsBeforeAnyAttempt) {
  ScriptedServer server({200});
  ClientFixture fixture;
  auto signal = std::make_shared<CancellationSignal>();
  signal->cancel();
  try {
    fixture.client().withCancellation(signal).get(server.http.url("/"));
    FAIL() << "expected a cancellation";
  } catch (const OperationCancelledException& cancelled) {
    EXPECT_TRUE(cancelled.betweenAttempts());
  }
  EXPECT_EQ(server.count(), 0u);
}

TEST(TolvaraHttpCancel, TheDefaultPauseBetweenAttemptsEndsWhenCancelled) {
  ScriptedServer server({503});
  auto signal = std::make_shared<CancellationSignal>();
  HttpSettings settings{.logger = Logger("http")};
  settings.logger = Logger(
      "http", [&](LogLevel level, std::string_view, std::string_view, const std::exception*) {
        if (level == LogLevel::warn) signal->cancel();  // cancel as the first pause begins
      });
  const TolvaraHttp http = TolvaraHttp(std::move(settings)).withCancellation(signal);
  auto call = std::async(std::launch::async, [&] { http.get(server.http.url("/")); });
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  try {
    call.get();
    FAIL() << "expected a cancellation";
  } catch (const OperationCancelledException& cancelled) {
    EXPECT_FALSE(cancelled.betweenAttempts());
  }
  EXPECT_EQ(server.count(), 1u);
}

TEST(TolvaraHttpCopies, BoundAndWithCancellationKeepWhatTheyShould) {
  const TolvaraHttp root({.logger = Logger("http")});
  auto first = std::make_shared<CancellationSignal>();
  auto second = std::make_shared<CancellationSignal>();
  const auto run = root.bound(first, [](const BodyProgress&) {});
  EXPECT_EQ(run.cancellation(), first);
  EXPECT_TRUE(run.hasBodyHook());
  const auto keepsSignal = run.bound(nullptr, nullptr);
  EXPECT_EQ(keepsSignal.cancellation(), first);
  EXPECT_FALSE(keepsSignal.hasBodyHook());
  const auto swapped = run.withCancellation(second);
  EXPECT_EQ(swapped.cancellation(), second);
  EXPECT_TRUE(swapped.hasBodyHook());
  EXPECT_EQ(run.withCancellation(nullptr).cancellation(), first);
}

TEST(TolvaraHttpCopies, ClosingTheRootStopsRequestsButACopyCannotClose) {
  ScriptedServer server({200});
  TolvaraHttp root({.logger = Logger("http")});
  auto copy = root.withCancellation(std::make_shared<CancellationSignal>());
  copy.close();
  EXPECT_EQ(copy.get(server.http.url("/")).statusCode, 200);
  root.close();
  EXPECT_THROW(copy.get(server.http.url("/")), HttpClientError);
}

TEST(TolvaraHttpWire, AnAddressThatIsNotAWebAddressIsRefusedBeforeSending) {
  ClientFixture fixture;
  EXPECT_THROW(fixture.client().get("ftp://example.com/file"), std::invalid_argument);
  EXPECT_THROW(fixture.client().get("not an address"), std::invalid_argument);
}

}  // namespace
}  // namespace tolvara
