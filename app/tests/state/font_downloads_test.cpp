// Downloadable fonts as the screens see them: consent, the catalogue and its loading flag,
// installs one per font with cancellation, and deleting everything while an install runs.
#include "state/font_downloads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "fonts/font_storage.h"
#include "support/fake_font_catalogue.h"
#include "support/manual_clock.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

namespace fs = std::filesystem;
using testing::FakeFontCatalogue;
using testing::FakeFontFamily;
using testing_support::waitUntil;

template <typename T>
T await(QFuture<T> future) {
  EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// Holds the install just after its last test of the token, when armed.
class GateClock {
 public:
  Timestamp now() {
    std::unique_lock lock(mutex_);
    if (armed_) {
      armed_ = false;
      reached_ = true;
      cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }
    return *parseTimestamp("2026-02-01T10:00:00Z") + offset_;
  }
  void advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    offset_ += by;
  }
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  bool reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool armed_ = false, reached_ = false, released_ = false;
  std::chrono::seconds offset_{0};
};

class FontDownloadsTest : public ::testing::Test {
 protected:
  FontDownloadsTest() {
    FakeFontFamily family;
    family.id = "fixture-mono";
    family.family = "Fixture Mono";
    family.files[400]["latin"] = testing::fontFixture("fixture-regular.ttf");
    family.files[700]["latin"] = testing::fontFixture("fixture-bold.ttf");
    service.addFamily(family);
  }

  FontDownloadsServices services(fs::path dataDir) {
    FontDownloadsServices s;
    s.dataDir = std::move(dataDir);
    s.client.allowLoopbackHttp = true;
    s.endpoints = {service.apiBase(), service.filesBase(), service.packagesBase()};
    s.clock = [this] { return clock.now(); };
    s.drawCheck = [](const std::string&) { return true; };
    s.mode = [this] { return mode; };
    s.storeMode = [this](FontDownloadMode m) { mode = m; };
    s.fontArrived = [this](const DownloadedFont& font) { arrived.push_back(font.family); };
    s.forgetFamily = [this](const QString& family) { forgotten.push_back(family); };
    return s;
  }

  bool folderExists() const {
    return fs::exists(catalogFontsDirectory(data.path()) / "fixture-mono@5.0.0");
  }

  FakeFontCatalogue service;
  testing::TempFolder data;
  GateClock clock;
  FontDownloadMode mode = FontDownloadMode::on;
  std::vector<std::string> arrived;
  std::vector<QString> forgotten;
};

TEST_F(FontDownloadsTest, WithoutConsentNothingAsksTheService) {
  for (const FontDownloadMode m : {FontDownloadMode::ask, FontDownloadMode::off}) {
    mode = m;
    FontDownloadsNotifier notifier(services(data.path()));
    int changes = 0;
    QObject::connect(&notifier, &FontDownloadsNotifier::changed, [&] { ++changes; });
    await(notifier.openCatalog());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(notifier.state().catalog);
    try {
      await(notifier.plan("fixture-mono"));
      ADD_FAILURE() << "planned without consent";
    } catch (const FontDownloadException& e) {
      EXPECT_STREQ(e.what(), kFontDownloadsNotAllowed);
    }
    EXPECT_THROW(await(notifier.install(FontInstallPlan{})), FontDownloadException);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(FontDownloadsTest, CatalogueLoadsAndFallsBackToTheSavedList) {
  FontDownloadsNotifier notifier(services(data.path()));
  await(notifier.openCatalog());
  ASSERT_TRUE(notifier.state().catalog);
  EXPECT_EQ(notifier.state().catalog->entries.size(), 1u);
  EXPECT_FALSE(notifier.state().loadingCatalog);
  EXPECT_FALSE(notifier.state().catalogProblem);

  service.answerStatus("/v1/fonts", 500);
  await(notifier.openCatalog(true));
  ASSERT_TRUE(notifier.state().catalog);
  EXPECT_EQ(notifier.state().catalog->entries.size(), 1u);
  EXPECT_EQ(notifier.state().catalogProblem, std::string(kSavedFontListShown));
  EXPECT_FALSE(notifier.state().loadingCatalog);
}

TEST_F(FontDownloadsTest, LoadingFlagIsClearedWhenTheLoadFails) {
  // The service's sentence: shown above the list.
  {
    service.answerStatus("/v1/fonts", 500);
    FontDownloadsNotifier notifier(services(data.path()));
    await(notifier.openCatalog());
    EXPECT_TRUE(notifier.state().catalogProblem);
    EXPECT_FALSE(notifier.state().loadingCatalog);
  }
  // Any other failure (the list cannot be saved under a file): it reaches the caller, and the
  // next load can still start.
  {
    FakeFontCatalogue fresh;
    FakeFontFamily family;
    family.id = "fixture-mono";
    family.family = "Fixture Mono";
    family.files[400]["latin"] = testing::fontFixture("fixture-regular.ttf");
    fresh.addFamily(family);
    const fs::path blocker = data.path() / "blocker";
    { std::ofstream(blocker) << "x"; }
    FontDownloadsServices s = services(blocker / "data");
    s.endpoints = {fresh.apiBase(), fresh.filesBase(), fresh.packagesBase()};
    FontDownloadsNotifier notifier(std::move(s));
    EXPECT_ANY_THROW(await(notifier.openCatalog()));
    EXPECT_FALSE(notifier.state().loadingCatalog);
    const int before = fresh.count("GET /v1/fonts");
    EXPECT_ANY_THROW(await(notifier.openCatalog()));
    EXPECT_EQ(fresh.count("GET /v1/fonts"), before + 1) << "a second load started";
  }
}

TEST_F(FontDownloadsTest, OneInstallPerFontAndItsEntryEndsWithIt) {
  FontDownloadsNotifier notifier(services(data.path()));
  const FontInstallPlan plan = await(notifier.plan("fixture-mono"));
  auto first = notifier.install(plan);
  auto second = notifier.install(plan);
  EXPECT_TRUE(second.isFinished());
  EXPECT_FALSE(second.result());
  EXPECT_EQ(notifier.state().installs.size(), 1u);
  const auto font = await(first);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->family, "Fixture Mono");
  EXPECT_TRUE(notifier.state().installs.empty());
  EXPECT_TRUE(folderExists());
  EXPECT_EQ(arrived, std::vector<std::string>{"Fixture Mono"});
  EXPECT_FALSE(notifier.cancelInstall("fixture-mono")) << "nothing runs any more";
}

TEST_F(FontDownloadsTest, AnInstalledFontRemakesThePicturesDrawnWithoutIt) {
  FontDownloadsServices s = services(data.path());
  std::mutex remadeMutex;
  std::vector<std::string> remade;
  s.remakePictures = [&](const std::string& family) {
    std::lock_guard lock(remadeMutex);
    remade.push_back(family);
    return 2;
  };
  FontDownloadsNotifier notifier(std::move(s));
  ASSERT_TRUE(await(notifier.install(await(notifier.plan("fixture-mono")))));
  EXPECT_TRUE(waitUntil([&] {
    std::lock_guard lock(remadeMutex);
    return remade == std::vector<std::string>{"Fixture Mono"};
  }));
  EXPECT_EQ(await(notifier.remakePicturesDrawnWithout("Lora")), 2);
}

FontCatalogEntry catalogueEntry(const std::string& id) {
  return FontCatalogEntry{id, "Fixture Mono", "monospace", "ofl-1.1", "latin", {"latin"}, {400}};
}

TEST_F(FontDownloadsTest, PreviewsAreFetchedOnceAndTwentyAMinute) {
  const auto gets = [&](const std::string& id) {
    return service.count("GET /fontsource/fonts/" + id + "@latest/latin-400-normal.ttf");
  };
  mode = FontDownloadMode::off;
  FontDownloadsNotifier notifier(services(data.path()));
  await(notifier.requestPreview(catalogueEntry("fixture-mono")));
  EXPECT_TRUE(service.requests().empty());

  mode = FontDownloadMode::on;
  await(notifier.requestPreview(catalogueEntry("fixture-mono")));
  EXPECT_EQ(notifier.state().previews.at("fixture-mono"), fontPreviewFamily("fixture-mono"));
  EXPECT_TRUE(readFontPreview(data.path(), "fixture-mono"));
  await(notifier.requestPreview(catalogueEntry("fixture-mono")));
  EXPECT_EQ(gets("fixture-mono"), 1);

  // 19 more fetches (the service knows none of them) use up the minute's 20.
  for (int i = 0; i < 19; ++i)
    await(notifier.requestPreview(catalogueEntry("gone-" + std::to_string(i))));
  EXPECT_EQ(gets("gone-0"), 1);
  await(notifier.requestPreview(catalogueEntry("late")));
  EXPECT_EQ(gets("late"), 0) << "the 21st within the minute is refused";

  clock.advance(std::chrono::seconds(61));
  await(notifier.requestPreview(catalogueEntry("late")));
  EXPECT_EQ(gets("late"), 1) << "refused by the limit, so asked again later";
  await(notifier.requestPreview(catalogueEntry("gone-0")));
  EXPECT_EQ(gets("gone-0"), 1) << "a failed preview is not asked for again";
  EXPECT_EQ(notifier.state().previews.size(), 1u);

  await(notifier.deleteAll());
  mode = FontDownloadMode::on;
  await(notifier.requestPreview(catalogueEntry("gone-0")));
  EXPECT_EQ(gets("gone-0"), 2) << "until everything was deleted";
}

TEST_F(FontDownloadsTest, AddedWeightsAreWrittenAndRegistered) {
  int registered = 0;
  FontDownloadsServices s = services(data.path());
  s.weightsAdded = [&](const DownloadedFont&, const AddedFontFiles& files) {
    registered += int(files.size());
  };
  FontDownloadsNotifier notifier(std::move(s));
  FontInstallPlan plan = await(notifier.plan("fixture-mono"));
  plan.files = {FontFilePlan{"latin", 400}};
  const auto font = await(notifier.install(plan));
  ASSERT_TRUE(font);
  const auto detail = await(notifier.detail("fixture-mono"));
  const auto wider = await(notifier.addWeights(*font, detail, {700}));
  ASSERT_TRUE(wider);
  EXPECT_EQ(wider->weights(), (std::vector<int>{400, 700}));
  EXPECT_EQ(registered, 1);
  EXPECT_TRUE(notifier.state().installs.empty());
  EXPECT_EQ(listDownloadedFonts(data.path()).front().weights(), (std::vector<int>{400, 700}));

  mode = FontDownloadMode::off;
  EXPECT_THROW(await(notifier.addWeights(*font, detail, {700})), FontDownloadException);
}

TEST_F(FontDownloadsTest, CancelledInstallEndsQuietlyAndWritesNothing) {
  service.stallAfter("/fontsource/fonts/fixture-mono@5.0.0/latin-700-normal.ttf", 10);
  FontDownloadsNotifier notifier(services(data.path()));
  const FontInstallPlan plan = await(notifier.plan("fixture-mono"));
  auto install = notifier.install(plan);
  ASSERT_TRUE(waitUntil([&] {
    return service.count("GET /fontsource/fonts/fixture-mono@5.0.0/latin-700-normal.ttf") > 0;
  }));
  EXPECT_TRUE(notifier.cancelInstall("fixture-mono"));
  EXPECT_FALSE(await(install));
  EXPECT_TRUE(notifier.state().installs.empty());
  EXPECT_FALSE(folderExists());
  EXPECT_TRUE(arrived.empty());
}

TEST_F(FontDownloadsTest, DeleteAllWaitsForAnInstallPastItsLastCheck) {
  FontDownloadsNotifier notifier(services(data.path()));
  await(notifier.openCatalog());
  const FontInstallPlan plan = await(notifier.plan("fixture-mono"));
  clock.arm();  // the install reads the clock only once its files and licence are in
  auto install = notifier.install(plan);
  ASSERT_TRUE(waitUntil([&] { return clock.reached(); }));

  auto deleting = notifier.deleteAll();
  clock.release();
  await(deleting);

  EXPECT_FALSE(await(install));
  EXPECT_FALSE(folderExists()) << "the install wrote its folder after everything was deleted";
  EXPECT_TRUE(arrived.empty());
  EXPECT_EQ(mode, FontDownloadMode::ask);
  EXPECT_FALSE(notifier.state().catalog);
  EXPECT_TRUE(notifier.state().installs.empty());
  EXPECT_FALSE(fs::exists(data.path() / "font-catalog.json"));
}

TEST(FontDrawnWithout, ReadsTheFallbackMarksOfEachPicture) {
  struct Case {
    const char* what;
    const char* parameters;
    bool drawnWithout;
  };
  const Case cases[] = {
      {"card, family in another case",
       R"({"kind":"textCard","customFontFallback":true,"customFont":{"family":"fixture MONO"}})",
       true},
      {"card drawn with its font",
       R"({"kind":"textCard","customFontFallback":false,"customFont":{"family":"Fixture Mono"}})",
       false},
      {"card missing another family",
       R"({"kind":"textCard","customFontFallback":true,"customFont":{"family":"Other"}})", false},
      {"designed card, any family", R"({"kind":"textCard","designFontFallback":true})", true},
      {"caption missing the family",
       R"({"kind":"caption","fontFallback":true,"style":{"customFont":{"family":"Fixture Mono"}}})",
       true},
      {"caption without a style", R"({"kind":"caption","fontFallback":true})", false},
      {"marks of the wrong type", R"({"customFontFallback":"true","customFont":"Fixture Mono"})",
       false},
  };
  for (const auto& c : cases) {
    MediaAttachment a;
    a.generated = true;
    a.renderParameters = Json::parse(c.parameters);
    EXPECT_EQ(FontDownloadsNotifier::drawnWithout(a, "Fixture Mono"), c.drawnWithout) << c.what;
  }
  EXPECT_FALSE(FontDownloadsNotifier::drawnWithout(MediaAttachment{}, "Fixture Mono"));
}

}  // namespace
}  // namespace tolvara
