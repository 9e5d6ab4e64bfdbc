// The release record, version comparison, the spacing of checks, and the download against a
// local server: redirects, oversize and slow answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "http/transport_error.h"
#include "platform/update_check.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

const std::string kDigest(64, 'a');

TEST(LatestReleaseRecord, ReadsWhatIsUsableAndRefusesTheRest) {
  const LatestRelease minimal = LatestRelease::fromJson(Json{{"version", " 2.0 "}});
  EXPECT_EQ(minimal.version, "2.0");
  EXPECT_TRUE(minimal.downloads.empty());
  EXPECT_EQ(minimal.notes, "");
  EXPECT_FALSE(minimal.published);
  EXPECT_FALSE(minimal.critical);

  const Json file = Json::parse(R"({
    "version": "2.1", "published": "2026-03-01T12:00:00Z", "notes": "  Faster.  ",
    "critical": "true",
    "downloads": {
      "deb": {"url": "https://tolvara.app/d/tolvara.deb", "sha256": ")" +
                                std::string(64, 'A') + R"("},
      "plain": {"url": "http://tolvara.app/d/x", "sha256": ")" +
                                kDigest + R"("},
      "short": {"url": "https://tolvara.app/d/y", "sha256": ")" +
                                std::string(63, 'a') + R"("},
      "letters": {"url": "https://tolvara.app/d/z", "sha256": ")" +
                                std::string(64, 'g') + R"("},
      "odd": "https://tolvara.app/d/w",
      "tar": {"url": "https://tolvara.app/d/tolvara.tar.gz", "sha256": ")" +
                                kDigest + R"("}
    }})");
  const LatestRelease release = LatestRelease::fromJson(file);
  EXPECT_EQ(release.notes, "Faster.");
  EXPECT_FALSE(release.critical);  // only the JSON value true counts
  ASSERT_TRUE(release.published);
  ASSERT_EQ(release.downloads.size(), 2u);
  EXPECT_EQ(release.downloads[0].first, "deb");
  EXPECT_EQ(release.downloads[0].second.sha256, std::string(64, 'a'));
  EXPECT_EQ(release.downloads[1].first, "tar");
  EXPECT_EQ(LatestRelease::fromJson(release.toJson()), release);
  EXPECT_EQ(release.toJson().begin().key(), "version");

  struct Refused {
    Json json;
    std::string message;
  };
  for (const auto& r : std::vector<Refused>{
           {Json::array(), "latest.json is not an object"},
           {Json{{"version", "2.0-beta"}}, "latest.json has no usable version: 2.0-beta"},
           {Json{{"version", 2}}, "latest.json has no usable version: 2"},
           {Json::object(), "latest.json has no usable version: null"}}) {
    try {
      (void)LatestRelease::fromJson(r.json);
      ADD_FAILURE() << r.json.dump();
    } catch (const ReleaseFormatError& error) {
      EXPECT_EQ(std::string(error.what()), r.message);
    }
  }
}

TEST(LatestReleaseRecord, VersionsCompareByTheirNumbers) {
  struct Case {
    std::string a;
    std::string b;
    int result;
  };
  for (const auto& c : std::vector<Case>{{"1.4.10", "1.4.4", 1},
                                         {"1.5", "1.4.4", 1},
                                         {"1.4.4.0", "1.4.4", 0},
                                         {"1.4.5-beta", "1.4.5", 0},
                                         {"1.4.4+build7", "1.4.4", 0},
                                         {" 1.3 ", "1.4.4", -1},
                                         {"x.1", "0.1", 0}}) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(LatestRelease{.version = "1.4.10"}.isNewerThan());
  EXPECT_FALSE(LatestRelease{.version = "1.4.4"}.isNewerThan());
}

TEST(UpdateScheduleTest, ADayAfterTheLastCheckPlusJitter) {
  const Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  const auto none = [](std::int64_t) -> std::int64_t { return 0; };
  const auto most = [](std::int64_t max) { return max; };
  using std::chrono::seconds;
  EXPECT_EQ(UpdateSchedule::nextDelay(std::nullopt, now, none), 10min);
  EXPECT_EQ(UpdateSchedule::nextDelay(std::nullopt, now, most), 120min);
  EXPECT_EQ(UpdateSchedule::nextDelay(now - 3h, now, none), 21h + 10min);
  EXPECT_EQ(UpdateSchedule::nextDelay(now - 48h, now, none), 10min);
  EXPECT_EQ(UpdateSchedule::nextDelay(now + 30h, now, most), 24h + 120min);

  // A seeded generator spreads the jitter over the whole range and repeats itself.
  std::mt19937_64 generator(42);
  const RandomSeconds seeded = [&](std::int64_t max) {
    return std::uniform_int_distribution<std::int64_t>(0, max)(generator);
  };
  std::set<std::int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    const auto delay = UpdateSchedule::nextDelay(std::nullopt, now, seeded);
    ASSERT_GE(delay, 10min);
    ASSERT_LE(delay, 120min);
    seen.insert(delay.count());
  }
  EXPECT_GT(seen.size(), 150u);
  // The same seed gives the same plan.
  const auto planWithSeed = [&](std::uint64_t seed) {
    std::mt19937_64 g(seed);
    return UpdateSchedule::nextDelay(now - 1h, now, [&](std::int64_t max) {
      return std::uniform_int_distribution<std::int64_t>(0, max)(g);
    });
  };
  EXPECT_EQ(planWithSeed(7), planWithSeed(7));
  EXPECT_GE(planWithSeed(7), 23h + 10min);
}

TEST(UpdateScheduleTest, PackageManagersTurnChecksOff) {
  for (const char* name : {"FLATPAK_ID", "SNAP_NAME"}) {
    ::unsetenv("FLATPAK_ID");
    ::unsetenv("SNAP_NAME");
    EXPECT_TRUE(updateChecksAvailable());
    ::setenv(name, "", 1);
    EXPECT_FALSE(installedByPackageManager()) << name << " empty";
    ::setenv(name, "org.tolvara.TOLVARA", 1);
    EXPECT_TRUE(installedByPackageManager()) << name;
    EXPECT_FALSE(updateChecksAvailable());
    ::unsetenv(name);
  }
}

class ReleaseFetchTest : public ::testing::Test {
 protected:
  ReleaseFetchTest() {
    auto& s = server.server();
    s.Get("/ok", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(R"({"version":"2.0","notes":")" +
                               request.get_header_value("User-Agent") + "|" +
                               request.get_header_value("Accept") + "|" +
                               std::to_string(request.has_header("Cookie")) + R"("})",
                           "application/json");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content(std::string(1 << 20, 'x'), "text/plain");
    });
    s.Get("/large", [](const httplib::Request&, httplib::Response& response) {
      std::string body = R"({"version":"2.0","notes":")" + std::string(300000, 'n') + R"("})";
      response.set_content(body, "application/json");
    });
    s.Get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(server.url("/ok"));
    });
    s.Get("/to-https", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("https://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/x");
    });
    s.Get("/not-json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"version\":", "application/json");
    });
    // Small enough to download, deep enough to exhaust the stack of a recursive reader.
    s.Get("/deep", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(200000, '['), "application/json");
    });
    s.Get("/slow-head", [this](const httplib::Request&, httplib::Response& response) {
      (void)server.stopping().waitOpen(3s);
      response.set_content(R"({"version":"2.0"})", "application/json");
    });
    s.Get("/slow-body", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/json",
                                            [this](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                sink.write("{\"version\":", 11);
                                                return true;
                                              }
                                              (void)server.stopping().waitOpen(3s);
                                              sink.done();
                                              return true;
                                            });
    });
    server.start();
  }

  ReleaseFetchLimits quick() {
    ReleaseFetchLimits limits;
    limits.head = 300ms;
    limits.betweenChunks = 300ms;
    return limits;
  }

  testing::LocalHttpServer server;
};

TEST_F(ReleaseFetchTest, DownloadsAndReadsTheRecord) {
  const LatestRelease release = fetchLatestRelease(server.url("/ok"), quick());
  EXPECT_EQ(release.version, "2.0");
  EXPECT_EQ(release.notes, "TOLVARA update check|application/json|0");
}

TEST_F(ReleaseFetchTest, FailuresOfTheDownload) {
  try {
    (void)fetchLatestRelease(server.url("/missing"), quick());
    ADD_FAILURE();
  } catch (const ReleaseHttpError& error) {
    EXPECT_EQ(std::string(error.what()), "latest.json answered 404");
    EXPECT_EQ(error.url(), server.url("/missing"));
  }
  try {
    (void)fetchLatestRelease(server.url("/large"), quick());
    ADD_FAILURE();
  } catch (const ReleaseFormatError& error) {
    EXPECT_EQ(std::string(error.what()), "latest.json is too large");
  }
  for (const char* path : {"/not-json", "/deep"}) {
    try {
      (void)fetchLatestRelease(server.url(path), quick());
      ADD_FAILURE() << path;
    } catch (const ReleaseFormatError& error) {
      EXPECT_EQ(std::string(error.what()), "latest.json is not JSON") << path;
    }
  }
  EXPECT_THROW((void)fetchLatestRelease(server.url("/slow-head"), quick()), TimeoutFailure);
  EXPECT_THROW((void)fetchLatestRelease(server.url("/slow-body"), quick()), TimeoutFailure);
}

TEST_F(ReleaseFetchTest, RedirectsStayOnHttps) {
  try {
    (void)fetchLatestRelease(server.url("/to-http"), quick());
    ADD_FAILURE();
  } catch (const HttpClientError& error) {
    EXPECT_EQ(std::string(error.what()),
              "latest.json was redirected away from https; the check stops.");
  }
  // An https redirect is followed (and here fails to connect), unless the limit is spent.
  try {
    (void)fetchLatestRelease(server.url("/to-https"), quick());
    ADD_FAILURE();
  } catch (const HttpClientError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("The update check failed: ")) << error.what();
  }
  ReleaseFetchLimits none = quick();
  none.maxRedirects = 0;
  try {
    (void)fetchLatestRelease(server.url("/to-https"), none);
    ADD_FAILURE();
  } catch (const HttpClientError& error) {
    EXPECT_EQ(std::string(error.what()), "latest.json was redirected more than 0 times.");
  }
}

}  // namespace
}  // namespace tolvara
