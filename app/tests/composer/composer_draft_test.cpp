#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "composer/composer_fixture.h"
#include "platform/app_storage.h"
#include "platform/desktop_integration.h"
#include "state/composer/composer_draft.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using testing_support::waitUntil;

const Timestamp kDraftNow = Timestamp{} + std::chrono::hours(24 * 20000);

class FakeDraftTimer : public ComposerDraftKeeper::Timer {
 public:
  struct Shared {
    int starts = 0;
    std::function<void()> fire;
  };
  explicit FakeDraftTimer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    EXPECT_EQ(delay, ComposerDraftKeeper::kDelay);
    ++shared_->starts;
    shared_->fire = std::move(fire);
  }
  void stop() override { shared_->fire = nullptr; }

 private:
  std::shared_ptr<Shared> shared_;
};

class ComposerDraftTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  std::shared_ptr<AppStorage> storage = std::make_shared<AppStorage>(folder.path().toStdString());
  ComposerWorld world;
  std::vector<std::string> logged;
  std::shared_ptr<FakeDraftTimer::Shared> timer = std::make_shared<FakeDraftTimer::Shared>();

  Logger log() {
    return Logger("draft", [this](LogLevel, std::string_view, std::string_view message,
                                  const std::exception*) { logged.emplace_back(message); });
  }
  std::unique_ptr<ComposerDraftKeeper> keeper(ComposerNotifier& composer, bool waitReady = true) {
    auto k = std::make_unique<ComposerDraftKeeper>(
        storage, composer, log(), [] { return kDraftNow; },
        std::make_unique<FakeDraftTimer>(timer));
    if (waitReady) {
      EXPECT_TRUE(waitUntil([&] { return k->ready(); }));
    }
    return k;
  }
  std::string file(const std::string& name = kComposerDraftFile) {
    std::ifstream in(folder.filePath(QString::fromStdString(name)).toStdString());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void writeFile(const std::string& text) {
    std::ofstream(folder.filePath(kComposerDraftFile).toStdString()) << text;
  }
  void flushed(ComposerDraftKeeper& k) {
    bool done = false;
    k.flush([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

TEST_F(ComposerDraftTest, TypingWritesOnceAfterTheLastKeystrokeAndClearingWritesAtOnce) {
  ComposerNotifier composer(world.inputs());
  auto k = keeper(composer);
  for (const char* text : {"H", "He", "Hel", "Hello"}) composer.setText(text);
  EXPECT_EQ(timer->starts, 4) << "every keystroke restarts the one timer";
  EXPECT_EQ(file(), "") << "nothing written before the timer fires";
  ASSERT_TRUE(timer->fire);
  timer->fire();
  flushed(*k);
  const auto written = Json::parse(file());
  EXPECT_EQ(written["v"], 1);
  EXPECT_EQ(written["post"]["text"], "Hello");
  EXPECT_EQ(written["post"]["id"], "composer");

  composer.setText("");
  EXPECT_FALSE(timer->fire) << "a blank composer is written without waiting";
  flushed(*k);
  EXPECT_EQ(Json::parse(file()), Json::object());
}

TEST_F(ComposerDraftTest, SurvivesACrashWithEveryChoice) {
  world.accounts = {account("f", "feedy"), account("c", "chatty"), account("x", "chatty")};
  {
    ComposerNotifier composer(world.inputs());
    auto k = keeper(composer);
    composer.fillThread({"Part one", " ", "Part three"}, {medium("m1"), medium("m2")}, {{"m2", 2}});
    composer.setVersionText("c", "Own words");
    composer.setDifferentiate(true);
    composer.setTextCardTheme(TextCardTheme::light);
    composer.setCaptionOnPhoto("instagram", true);
    composer.setTextCardStyle(TextCardStyle{}.copyWith({.textSize = 1.5}));
    composer.selectAutomatic();
    composer.toggleAccount("x");
    ASSERT_TRUE(timer->fire);
    timer->fire();
    flushed(*k);
  }  // the process ends here

  ComposerWorld fresh;
  fresh.accounts = world.accounts;
  ComposerNotifier composer(fresh.inputs());
  auto k = keeper(composer);
  const auto& s = composer.state();
  EXPECT_EQ(s.text, "Part one");
  EXPECT_EQ(s.additionalParts, (std::vector<std::string>{" ", "Part three"}))
      << "blank parts and their numbering survive";
  EXPECT_EQ(s.mediaParts, (std::map<std::string, std::int64_t>{{"m2", 2}}));
  EXPECT_EQ(s.overrides.at("c").text, "Own words");
  EXPECT_TRUE(s.differentiate);
  EXPECT_EQ(s.textCardTheme, TextCardTheme::light);
  EXPECT_EQ(s.captionOnPhoto, (ChoiceMap{{"instagram", true}}));
  EXPECT_EQ(s.textCardStyle.textSize, 1.5);
  EXPECT_TRUE(s.automaticTargets);
  EXPECT_EQ(s.targetChoices.at("x"), TargetChoice::unticked);
  EXPECT_EQ(s.selected, (std::vector<std::string>{"f", "c"}));
  EXPECT_TRUE(logged.empty());
}

TEST_F(ComposerDraftTest, DamagedDraftIsKeptAsideBeforeTheNextEditReplacesIt) {
  writeFile("{\"v\": 1, \"post\": {\"text\": ");
  ComposerNotifier composer(world.inputs());
  auto k = keeper(composer);
  EXPECT_TRUE(composer.state().text.empty());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Could not restore the post being written: ", 0), 0u);
  composer.setText("New words");
  timer->fire();
  flushed(*k);
  EXPECT_EQ(file("composer.json.bad"), "{\"v\": 1, \"post\": {\"text\": ");
  EXPECT_EQ(Json::parse(file())["post"]["text"], "New words");
}

TEST_F(ComposerDraftTest, EveryDamagedDraftIsKept) {
  const std::string damaged[] = {"{\"post\": 1", "{\"post\": 2", "{\"post\": 3"};
  for (const auto& text : damaged) {
    writeFile(text);
    ComposerNotifier composer(world.inputs());
    auto k = keeper(composer);
  }
  EXPECT_EQ(file("composer.json.bad.1"), damaged[0]);
  EXPECT_EQ(file("composer.json.bad.2"), damaged[1]);
  EXPECT_EQ(file("composer.json.bad"), damaged[2]) << "the newest keeps the plain name";
}

TEST_F(ComposerDraftTest, TheNewestEditIsWrittenWhenTheKeeperGoesDuringAWrite) {
  ComposerNotifier composer(world.inputs());
  auto k = keeper(composer);
  composer.setText("first");
  timer->fire();  // its write runs until the event loop hears back
  composer.setText("second");
  timer->fire();               // waits behind that write
  composer.setText("newest");  // still waits for its timer
  k.reset();
  EXPECT_TRUE(waitUntil([&] {
    const auto text = file();
    return !text.empty() && Json::parse(text)["post"]["text"] == "newest";
  })) << file();
}

TEST_F(ComposerDraftTest, QuittingWritesTheEditThatWaitsForItsTimer) {
  ComposerNotifier composer(world.inputs());
  auto k = keeper(composer);
  std::vector<int> exits;
  DesktopOptions options;
  options.trayAvailable = [] { return false; };
  options.exit = [&](int status) { exits.push_back(status); };
  DesktopIntegration desktop(options);
  keepDraftAtQuit(desktop, [&] { return k.get(); });
  composer.setText("last words");
  ASSERT_TRUE(timer->fire) << "not written yet";
  desktop.quit();
  EXPECT_EQ(exits, std::vector<int>{0});
  ASSERT_FALSE(file().empty());
  EXPECT_EQ(Json::parse(file())["post"]["text"], "last words");
}

TEST_F(ComposerDraftTest, VersionsSelectionAndTimesComeBackAsTheyWere) {
  world.accounts = {account("f", "feedy"), account("c", "chatty"), account("x", "chatty")};
  ComposerNotifier composer(world.inputs());
  composer.selectAccounts({"f", "c", "x"});
  composer.setText("Words");
  composer.setVersionText("x", "Only for x");
  composer.toggleAccount("x");  // unticked: its version waits in case it is ticked again
  const Timestamp postTime = kDraftNow + std::chrono::hours(5);
  const Timestamp ownTime = kDraftNow + std::chrono::hours(2);
  composer.setSchedule(postTime);
  composer.setOverride("f", PostOverrides{.scheduledAt = ownTime});

  const auto back = composerDraftFromJson(composerDraftToJson(composer.state(), kDraftNow));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->selected, (std::vector<std::string>{"f", "c"}));
  EXPECT_EQ(back->scheduledAt, postTime);
  EXPECT_EQ(back->overrides.size(), 2u);
  EXPECT_EQ(back->overrides.at("f").scheduledAt, ownTime);
  EXPECT_FALSE(back->overrides.contains("c")) << "a target without its own time keeps none";
  EXPECT_EQ(back->overrides.at("x").text, "Only for x");
}

TEST_F(ComposerDraftTest, DraftsWithoutTheComposersOwnChoicesStillOpen) {
  // Selection and versions come from the post's targets.
  const auto state = composerDraftFromJson(Json::parse(R"({"v":1,"post":{"id":"composer",
    "text":"old","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z",
    "targets":[{"accountId":"a","overrides":{"text":"Own"},"status":"pending","attempts":0},
               {"accountId":"b","overrides":{},"status":"pending","attempts":0}]}})"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->selected, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(state->overrides.size(), 1u);
  EXPECT_EQ(state->overrides.at("a").text, "Own");
}

TEST_F(ComposerDraftTest, ADraftHoldingControlCharactersOpensWithoutThem) {
  world.accounts = {account("f", "feedy")};
  writeFile(R"({"v":1,"post":{"id":"composer","text":"one\u0001two","title":"T\u001bitle",
    "additionalParts":["p\u0000art"],"createdAt":"2026-01-01T00:00:00.000Z",
    "updatedAt":"2026-01-01T00:00:00.000Z"},"selected":["f"],
    "overrides":{"f":{"text":"own\u0002words\tkept"}}})");
  ComposerNotifier composer(world.inputs());
  auto k = keeper(composer);
  const auto& s = composer.state();
  EXPECT_EQ(s.text, "onetwo");
  EXPECT_EQ(s.title, "Title");
  EXPECT_EQ(s.additionalParts, std::vector<std::string>{"part"});
  EXPECT_EQ(s.overrides.at("f").text, "ownwords\tkept");
}

TEST_F(ComposerDraftTest, FormatVersions) {
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> restored;
  } cases[] = {
      {"v 1",
       R"({"v":1,"post":{"id":"composer","text":"one","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z"}})",
       "one"},
      {"no v",
       R"({"post":{"id":"composer","text":"old","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z"}})",
       "old"},
      {"v 2",
       R"({"v":2,"post":{"id":"composer","text":"new","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z"}})",
       std::nullopt},
      {"blank", "{}", std::nullopt},
  };
  for (const auto& c : cases) {
    writeFile(c.file);
    ComposerNotifier composer(world.inputs());
    auto k = keeper(composer);
    EXPECT_EQ(composer.state().text, c.restored.value_or("")) << c.name;
  }
}

TEST_F(ComposerDraftTest, UnknownChoicesAndNonIntegerPartsAreDropped) {
  const auto state = composerDraftFromJson(Json::parse(R"({
    "post": {"id":"composer","text":"x","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z"},
    "targetChoices": {"a": "automatic", "b": "sometimes"},
    "mediaParts": {"m": 1, "n": 1.5, "o": "2"},
    "textCardBranded": {"x": true, "y": "true"}
  })"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->targetChoices,
            (std::map<std::string, TargetChoice>{{"a", TargetChoice::automatic}}));
  EXPECT_EQ(state->mediaParts, (std::map<std::string, std::int64_t>{{"m", 1}}));
  EXPECT_EQ(state->textCardBranded, (ChoiceMap{{"x", true}, {"y", false}}));
  EXPECT_THROW((void)composerDraftFromJson(Json::parse(R"({"v":"1","post":{}})")), JsonReadError);
}

TEST_F(ComposerDraftTest, WritingBeforeTheFileIsReadWinsOverTheFile) {
  writeFile(
      R"({"v":1,"post":{"id":"composer","text":"from file","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z"}})");
  ComposerNotifier composer(world.inputs());
  auto k = keeper(composer, false);
  composer.setText("typed first");  // before the read finished: not written, not overwritten
  EXPECT_EQ(timer->starts, 0);
  ASSERT_TRUE(waitUntil([&] { return k->ready(); }));
  EXPECT_EQ(composer.state().text, "typed first");
  EXPECT_NE(file().find("from file"), std::string::npos);
  // Quitting now keeps the words typed first, with no edit after the read.
  flushed(*k);
  EXPECT_EQ(Json::parse(file())["post"]["text"], "typed first");
}

}  // namespace
}  // namespace tolvara
