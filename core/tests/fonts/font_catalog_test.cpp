#include "fonts/font_catalog.h"

#include <gtest/gtest.h>

#include <future>

#include "fonts/font_storage.h"
#include "support/fake_font_catalogue.h"
#include "support/manual_clock.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using testing::FakeFontCatalogue;
using testing::TempFolder;

Json row(const std::string& changes) {
  Json value = Json::parse(
      R"({"id":"inter","family":" Inter ","subsets":["latin","cyrillic"],"weights":[400,700],)"
      R"("styles":["normal","italic"],"defSubset":"latin","category":"sans-serif","license":"ofl-1.1"})");
  const Json parsed = Json::parse(changes);
  for (const auto& [key, change] : parsed.items()) {
    if (change.is_null()) {
      value.erase(key);
    } else {
      value[key] = change;
    }
  }
  return value;
}

Timestamp at(const char* text) {
  return *parseTimestamp(text);
}

TEST(FontCatalogTest, ReadsUsableRowsAndSkipsTheOthers) {
  const auto inter = FontCatalogEntry::tryParse(row("{}"));
  ASSERT_TRUE(inter);
  EXPECT_EQ(inter->family, "Inter");
  EXPECT_EQ(inter->subsets, (std::vector<std::string>{"latin", "cyrillic"}));
  EXPECT_EQ(inter->previewFile(), "latin-400-normal.ttf");
  EXPECT_EQ(FontCatalogEntry::tryParse(inter->toJson()), inter);
  EXPECT_EQ(inter->toJson().dump(),
            R"({"id":"inter","family":"Inter","category":"sans-serif","license":"ofl-1.1",)"
            R"("subsets":["latin","cyrillic"],"weights":[400,700],"defSubset":"latin"})");

  EXPECT_TRUE(FontCatalogEntry::tryParse(row(R"({"license":"OFL-1.1 "})")));
  EXPECT_TRUE(FontCatalogEntry::tryParse(row(R"({"styles":null})")));
  EXPECT_EQ(
      FontCatalogEntry::tryParse(row(R"({"subsets":["latin","greek"],"defSubset":"cyrillic"})"))
          ->defSubset,
      "latin");
  EXPECT_EQ(FontCatalogEntry::tryParse(row(R"({"weights":[50,"400",300,1000,350.5]})"))->weights,
            std::vector<int>{300});
  const auto greek = FontCatalogEntry::tryParse(
      row(R"({"subsets":["greek","Bad","1x"],"defSubset":"greek","weights":[300,500]})"));
  EXPECT_EQ(greek->subsets, std::vector<std::string>{"greek"});
  EXPECT_EQ(greek->previewFile(), "greek-300-normal.ttf");

  for (const std::string changes :
       {R"({"styles":["italic"]})", R"({"id":"noto-emoji"})", R"({"id":"Inter"})",
        R"({"category":"icons"})", R"({"license":"proprietary"})", R"({"family":"  "})",
        R"({"subsets":null})", R"({"weights":[]})", R"({"subsets":"latin"})",
        R"({"weights":{"400":true}})", R"({"family":7})"})
    EXPECT_FALSE(FontCatalogEntry::tryParse(row(changes))) << changes;
}

TEST(FontCatalogTest, OneRowOfAnotherShapeDoesNotCostTheWholeList) {
  Json answer = Json::array({row(R"({"subsets":"latin"})"), row(R"({"id":"lora","weights":400})"),
                             row(R"({"id":"roboto","family":"Roboto"})")});
  const FontCatalog catalog = FontCatalog::fromFontsource(answer, at("2026-01-01T00:00:00Z"));
  ASSERT_EQ(catalog.entries.size(), 1u);
  EXPECT_EQ(catalog.entries[0].id, "roboto");

  try {
    (void)FontCatalog::fromFontsource(Json::object(), systemClock());
    ADD_FAILURE();
  } catch (const FontFormatError& error) {
    EXPECT_STREQ(error.what(), "The font list is not a list");
  }
  try {
    (void)FontCatalog::fromFontsource(Json::array({row(R"({"id":"noto-emoji"})")}), systemClock());
    ADD_FAILURE();
  } catch (const FontFormatError& error) {
    EXPECT_STREQ(error.what(), "The font list holds no usable font");
  }
}

TEST(FontCatalogTest, StalenessSearchAndSavedForm) {
  const FontCatalog catalog = FontCatalog::fromFontsource(
      Json::array(
          {row("{}"),
           row(R"({"id":"lora","family":"Lora","category":"serif","subsets":["latin-ext"]})"),
           row(R"({"id":"noto-sans-jp","family":"Noto Sans JP","subsets":["japanese"]})")}),
      at("2026-01-01T00:00:00Z"));
  EXPECT_FALSE(catalog.isStale(at("2026-01-15T00:00:00Z")));
  EXPECT_TRUE(catalog.isStale(at("2026-01-15T00:00:01Z")));
  EXPECT_TRUE(catalog.isStale(at("2025-12-31T23:59:59Z")));

  auto ids = [](const std::vector<FontCatalogEntry>& entries) {
    std::vector<std::string> found;
    for (const auto& entry : entries) found.push_back(entry.id);
    return found;
  };
  EXPECT_EQ(ids(catalog.search("  NO ")), std::vector<std::string>{"noto-sans-jp"});
  EXPECT_EQ(ids(catalog.search("", std::string("serif"))), std::vector<std::string>{"lora"});
  EXPECT_EQ(ids(catalog.search("", std::nullopt, std::string("latin"))),
            std::vector<std::string>{"inter"});
  EXPECT_EQ(ids(catalog.search("")).size(), 3u);

  const Json saved = catalog.toJson();
  EXPECT_EQ(saved["fetchedAt"], "2026-01-01T00:00:00.000Z");
  const auto back = FontCatalog::tryFromJson(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries, catalog.entries);
  EXPECT_EQ(back->fetchedAt, catalog.fetchedAt);
  EXPECT_FALSE(FontCatalog::tryFromJson(std::nullopt));
  EXPECT_FALSE(FontCatalog::tryFromJson(Json::parse(R"({"fetchedAt":"soon","rows":[]})")));
}

TEST(FontCatalogTest, WeightsSubsetsLabelsAndSources) {
  EXPECT_EQ(nearestFontWeight({500, 300}, 400), 300);
  EXPECT_EQ(nearestFontWeight({900, 600, 800}, 700), 600);
  EXPECT_EQ(orderSubsets({"vietnamese", "latin-ext", "cyrillic", "latin"}, "cyrillic"),
            (std::vector<std::string>{"latin", "cyrillic", "latin-ext", "vietnamese"}));
  EXPECT_EQ(fontLicenseLabel(" OFL-1.1"), "OFL 1.1");
  EXPECT_EQ(fontLicenseLabel("gpl-3.0"), "gpl-3.0");
  EXPECT_EQ(fontCategoryLabel("sans-serif"), "Sans serif");
  EXPECT_EQ(fontCategoryLabel("Serif"), "Serif");
  EXPECT_TRUE(isLargeScriptSubset("chinese-hongkong"));
  EXPECT_FALSE(isLargeScriptSubset("latin"));

  const auto source = CatalogFontSource::tryParse(
      Json::parse(R"({"provider":"fontsource","id":"inter","version":"5.0.18","bytes":0})"));
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->bytes);
  EXPECT_EQ((CatalogFontSource{"inter", "5.0.18", 1200}).toJson().dump(),
            R"({"provider":"fontsource","id":"inter","version":"5.0.18","bytes":1200})");
  EXPECT_EQ(*source, (CatalogFontSource{"inter", "5.0.18", 99}));
  for (const std::string bad :
       {R"({"provider":"google","id":"inter","version":"5.0.18"})",
        R"({"provider":"fontsource","id":"inter","version":"5.0"})",
        R"({"provider":"fontsource","id":"Inter","version":"5.0.18"})",
        R"({"provider":"fontsource","id":"inter","version":"1234567.0.0"})"})
    EXPECT_FALSE(CatalogFontSource::tryParse(Json::parse(bad))) << bad;
}

Json detailAnswer(const std::string& variants, const std::string& extra = "") {
  return Json::parse(
      R"({"id":"inter","family":" Inter ","npmVersion":"5.0.18","category":"sans-serif",)"
      R"("license":"ofl-1.1","defSubset":"cyrillic")" +
      extra + R"(,"variants":)" + variants + "}");
}

std::string ttf(const std::vector<std::string>& subsets) {
  Json normal = Json::object();
  for (const auto& subset : subsets) normal[subset] = {{"url", {{"ttf", "x"}, {"woff2", "y"}}}};
  return Json({{"normal", normal}}).dump();
}

TEST(FontCatalogTest, ReadsAFamilyDescription) {
  const FontFamilyDetail detail = FontFamilyDetail::parse(
      detailAnswer("{\"700\":" + ttf({"latin", "cyrillic"}) + ",\"400\":" + ttf({"latin", "Bad"}) +
                   R"(,"950":)" + ttf({"latin"}) + R"(,"bold":)" + ttf({"latin"}) +
                   R"(,"300":{"normal":{"latin":{"url":{"woff2":"only"}}}},"500":{"italic":{}}})"),
      "inter");
  EXPECT_EQ(detail.family, "Inter");
  EXPECT_EQ(detail.weights, (std::vector<int>{400, 700}));
  EXPECT_EQ(detail.defaultWeights(), (std::vector<int>{400, 700}));
  EXPECT_EQ(detail.subsetsOf({400, 700}), (std::vector<std::string>{"latin", "cyrillic"}));
  const auto files = detail.filesFor({400, 700});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].fileName(), "latin-400-normal.ttf");
  EXPECT_EQ(files[1].fileName(), "latin-700-normal.ttf");
  EXPECT_EQ(files[2].fileName(), "cyrillic-700-normal.ttf");

  auto weightsOf = [](std::vector<int> weights) {
    std::string variants = "{";
    for (const int w : weights)
      variants +=
          (variants.size() > 1 ? "," : "") + ("\"" + std::to_string(w) + "\":" + ttf({"latin"}));
    return FontFamilyDetail::parse(detailAnswer(variants + "}"), "inter").defaultWeights();
  };
  EXPECT_EQ(weightsOf({100, 200, 300, 400, 500, 600, 700, 800, 900}), (std::vector<int>{400, 700}));
  EXPECT_EQ(weightsOf({700}), std::vector<int>{700});
  EXPECT_EQ(weightsOf({400, 500}), std::vector<int>{400});

  struct Bad {
    Json answer;
    std::string message;
  };
  const std::string unreadable = "The font service sent an answer TOLVARA could not read.";
  for (
      const Bad& bad : std::vector<Bad>{
          {Json::array(), unreadable},
          {detailAnswer("[]"), unreadable},
          {Json::parse(
               R"({"id":"lora","family":"Lora","npmVersion":"5.0.0","category":"serif","license":"ofl-1.1","variants":{}})"),
           unreadable},
          {Json::parse(
               R"({"id":"inter","family":"Inter","npmVersion":"5.0","category":"serif","license":"ofl-1.1","variants":{}})"),
           unreadable},
          {Json::parse(
               R"({"id":"inter","family":"Inter","npmVersion":"5.0.0","category":"serif","license":"gpl","variants":{}})"),
           "TOLVARA does not offer Inter: its licence is not on the list it accepts."},
          {Json::parse(
               R"({"id":"inter","family":"Inter ","npmVersion":"5.0.0","category":"icons","license":"mit","variants":{}})"),
           "TOLVARA does not offer Inter."},
          {detailAnswer(R"({"400":{"normal":{"latin":{"url":{}}}}})"),
           "Inter is not offered as a file TOLVARA can use."}}) {
    try {
      (void)FontFamilyDetail::parse(bad.answer, "inter");
      ADD_FAILURE() << bad.message;
    } catch (const FontDownloadException& failure) {
      EXPECT_EQ(failure.what(), bad.message);
    }
  }
}

TEST(FontCatalogTest, PreviewStartsAreLimitedPerMinute) {
  testing::ManualClock clock(at("2026-01-01T00:00:00Z"));
  FontPreviewLimiter limiter(clock.clock());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(limiter.tryStart()) << i;
  EXPECT_FALSE(limiter.tryStart());
  clock.advance(std::chrono::seconds(59));
  EXPECT_FALSE(limiter.tryStart());
  clock.advance(std::chrono::seconds(1));  // the first twenty are exactly 60 seconds old
  EXPECT_TRUE(limiter.tryStart());
}

TEST(FontCatalogTest, SizesFromEtags) {
  for (const auto& [etag, size] : std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
           {"W/\"1a2b-xyz\"", 6699},
           {"\"ff-0\"", 255},
           {"\"-abc\"", std::nullopt},
           {"W/1a2b-x", std::nullopt},
           {"\"1A2B-x\"", std::nullopt},
           {"\"1a2b\"", std::nullopt},
           {"", std::nullopt}}) {
    EXPECT_EQ(sizeFromEtag(etag), size) << etag;
  }
}

class FontServiceTest : public ::testing::Test {
 protected:
  FontServiceTest() {
    client.allowLoopbackHttp = true;
    client.debugLog = [this](const std::string& line) { log.push_back(line); };
    client.chunkTimeout = std::chrono::milliseconds(500);
    client.headTimeout = std::chrono::milliseconds(2000);
    testing::FakeFontFamily family;
    family.id = "fixture-mono";
    family.family = "Fixture Mono";
    family.files[400]["latin"] = testing::fontFixture("fixture-regular.ttf");
    service.addFamily(family);
  }
  FontEndpoints endpoints() const {
    return {service.apiBase(), service.filesBase(), service.packagesBase()};
  }
  std::string fileUrl() const {
    return endpoints().file("fixture-mono", "5.0.0", "latin-400-normal.ttf");
  }

  FakeFontCatalogue service;
  FontHttpClient client;
  std::vector<std::string> log;
};

TEST_F(FontServiceTest, FetchesWithItsUserAgentAndTurnsFailuresIntoSentences) {
  std::vector<std::size_t> totals;
  const std::string bytes = fetchFontBytes(client, fileUrl(), kFontFileCap, nullptr,
                                           [&](std::size_t total) { totals.push_back(total); });
  EXPECT_EQ(bytes, testing::fontFixture("fixture-regular.ttf"));
  ASSERT_FALSE(totals.empty());
  EXPECT_EQ(totals.back(), bytes.size());

  struct Case {
    std::string path;
    int status;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{{"/gone.ttf", 404, kFontFileGone},
                                         {"/broken.ttf", 500, kFontServiceUnreachable},
                                         {"/limited.ttf", 429, kFontServiceUnreachable}}) {
    service.answerStatus(c.path, c.status, "error page");
    try {
      (void)fetchFontBytes(client, service.url(c.path), kFontFileCap);
      ADD_FAILURE() << c.path;
    } catch (const FontDownloadException& failure) {
      EXPECT_EQ(failure.what(), c.message);
    }
    EXPECT_EQ(log.back(),
              "Font request answered " + std::to_string(c.status) + ": " + service.url(c.path));
  }
  // A body that stops arriving.
  service.stallAfter("/fontsource/fonts/fixture-mono@5.0.0/latin-400-normal.ttf", 100);
  EXPECT_THROW((void)fetchFontBytes(client, fileUrl(), kFontFileCap), FontDownloadException);
  EXPECT_TRUE(log.back().starts_with("Font request failed for " + fileUrl() + ": ")) << log.back();
}

// A server that sends a byte now and then never trips the limit between chunks (500 ms here);
// the download as a whole has its own.
TEST_F(FontServiceTest, ADownloadThatDripsEndsAtItsDeadline) {
  client.downloadTimeout = std::chrono::milliseconds(1500);
  service.drip("/fontsource/fonts/fixture-mono@5.0.0/latin-400-normal.ttf",
               std::chrono::milliseconds(50));
  FontInstallCancel cancel;
  auto download = std::async(std::launch::async, [&] {
    try {
      (void)fetchFontBytes(client, fileUrl(), kFontFileCap, &cancel);
      return std::string("finished");
    } catch (const FontDownloadException& failure) {
      return std::string(failure.what());
    } catch (const FontInstallCancelled&) {
      return std::string("cancelled");
    }
  });
  // A guard against the hang itself: 6248 bytes would take over five minutes.
  if (download.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    cancel.cancelled = true;
  }
  EXPECT_EQ(download.get(),
            "The font service took too long to send this font, so it was not downloaded.");
  EXPECT_EQ(log.back(), "Font request failed for " + fileUrl() + ": the download took too long");
}

TEST_F(FontServiceTest, StopsAtTheCapAndOnCancel) {
  service.oversize("/big.ttf", 100000);
  std::vector<std::size_t> totals;
  try {
    (void)fetchFontBytes(client, service.url("/big.ttf"), 50000, nullptr,
                         [&](std::size_t total) { totals.push_back(total); });
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(), kFontTooLarge);
  }
  for (const std::size_t total : totals) EXPECT_LE(total, 50000u);
  EXPECT_EQ(fetchFontBytes(client, service.url("/big.ttf"), 100000).size(), 100000u);

  FontInstallCancel cancel;
  cancel.cancelled = true;
  EXPECT_THROW((void)fetchFontBytes(client, fileUrl(), kFontFileCap, &cancel),
               FontInstallCancelled);
}

TEST_F(FontServiceTest, FetchesOnlySecureAddressesAndRedirects) {
  // Without the loopback allowance, plain http is refused before anything is sent.
  FontHttpClient strict;
  EXPECT_THROW((void)fetchFontBytes(strict, fileUrl(), kFontFileCap), FontDownloadException);
  EXPECT_FALSE(fetchFontFileSize(strict, fileUrl()));
  EXPECT_EQ(service.requests().size(), 0u);
  EXPECT_TRUE(strict.allows("https://cdn.example/x"));
  for (const std::string uri : {"http://cdn.example/x", "ftp://127.0.0.1/x", "file:///etc/passwd",
                                "https:///x", "not a url"})
    EXPECT_FALSE(strict.allows(uri)) << uri;
  EXPECT_TRUE(client.allows("http://127.0.0.1:8080/x"));
  EXPECT_TRUE(client.allows("http://[::1]/x"));
  EXPECT_FALSE(client.allows("http://127.0.0.1.example/x"));
  EXPECT_FALSE(client.allows("http://10.0.0.1/x"));

  // A redirect is checked like the first address: to plain http elsewhere it goes nowhere.
  service.redirect("/moved.ttf", "http://fonts.invalid/latin-400-normal.ttf");
  EXPECT_THROW((void)fetchFontBytes(client, service.url("/moved.ttf"), kFontFileCap),
               FontDownloadException);
  EXPECT_EQ(service.requests(), std::vector<std::string>{"GET /moved.ttf"});
  service.redirect("/here.ttf", "/fontsource/fonts/fixture-mono@5.0.0/latin-400-normal.ttf");
  EXPECT_EQ(fetchFontBytes(client, service.url("/here.ttf"), kFontFileCap),
            testing::fontFixture("fixture-regular.ttf"));
  service.redirect("/loop", "/loop");
  EXPECT_THROW((void)fetchFontBytes(client, service.url("/loop"), kFontFileCap),
               FontDownloadException);
}

TEST_F(FontServiceTest, LearnsFileSizesFromTheEtagOfAHead) {
  EXPECT_EQ(fetchFontFileSize(client, fileUrl()),
            std::int64_t(testing::fontFixture("fixture-regular.ttf").size()));
  EXPECT_EQ(service.count("HEAD /fontsource/fonts/fixture-mono@5.0.0/latin-400-normal.ttf"), 1);
  EXPECT_FALSE(fetchFontFileSize(client, service.url("/fontsource/fonts/none@1.0.0/a.ttf")));
}

TEST_F(FontServiceTest, LoadsSavesAndFallsBackToTheSavedList) {
  TempFolder data;
  testing::ManualClock clock(at("2026-01-01T00:00:00Z"));
  const FontCatalogResult first =
      loadFontCatalog(data.path(), client, clock.clock(), endpoints(), false);
  EXPECT_FALSE(first.savedFallback);
  ASSERT_EQ(first.catalog.entries.size(), 1u);
  EXPECT_EQ(first.catalog.entries[0].family, "Fixture Mono");
  EXPECT_TRUE(fs::exists(data / "font-catalog.json"));

  // Fresh for 14 days: no request.
  clock.advance(std::chrono::days(14));
  EXPECT_FALSE(
      loadFontCatalog(data.path(), client, clock.clock(), endpoints(), false).savedFallback);
  EXPECT_EQ(service.count("GET /v1/fonts"), 1);

  // Service down: the saved list, even when refreshing or stale.
  service.answerStatus("/v1/fonts", 503);
  EXPECT_TRUE(loadFontCatalog(data.path(), client, clock.clock(), endpoints(), true).savedFallback);
  clock.advance(std::chrono::days(30));
  const auto fallback = loadFontCatalog(data.path(), client, clock.clock(), endpoints(), false);
  EXPECT_TRUE(fallback.savedFallback);
  EXPECT_EQ(fallback.catalog.fetchedAt, at("2026-01-01T00:00:00Z"));

  // Without a saved list the sentence reaches the caller.
  TempFolder empty;
  try {
    (void)loadFontCatalog(empty.path(), client, clock.clock(), endpoints(), false);
    ADD_FAILURE();
  } catch (const FontDownloadException& failure) {
    EXPECT_STREQ(failure.what(), kFontServiceUnreachable);
  }
}

TEST_F(FontServiceTest, AListWithoutUsableRowsIsUnreadableButOddRowsAreSkipped) {
  TempFolder data;
  const std::string unreadable = "The font service sent a list TOLVARA could not read.";
  for (
      const std::string body :
      {R"([{"id":"noto-emoji","family":"E","category":"display","license":"ofl-1.1","subsets":["emoji"],"weights":[400]}])",
       "{not json", "\xFF\xFE[]"}) {
    service.setListBody(body);
    try {
      (void)loadFontCatalog(data.path(), client, systemClock, endpoints(), true);
      ADD_FAILURE() << body;
    } catch (const FontDownloadException& failure) {
      EXPECT_EQ(failure.what(), unreadable);
    }
    EXPECT_TRUE(log.back().starts_with("The font list could not be read: ")) << log.back();
  }
  EXPECT_FALSE(fs::exists(data / "font-catalog.json"));

  service.setListBody(
      R"([{"id":"odd","family":"Odd","category":"serif","license":"ofl-1.1","subsets":"latin","weights":[400]},)"
      R"({"id":"fine","family":"Fine","category":"serif","license":"ofl-1.1","subsets":["latin"],"weights":[400]}])");
  const auto result = loadFontCatalog(data.path(), client, systemClock, endpoints(), true);
  ASSERT_EQ(result.catalog.entries.size(), 1u);
  EXPECT_EQ(result.catalog.entries[0].id, "fine");
}

}  // namespace
}  // namespace tolvara
