// The composer as the composition root builds it: the draft file in the real workspace across a
// restart, none in the demo workspace, and previews of the demo accounts.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fonts/caption_font_reference.h"
#include "media/font_registration.h"
#include "state/composer/card_font_readiness.h"
#include "support/sfnt_builder.h"

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_draft.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

class ComposerWorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", previous); }

  std::unique_ptr<AppServices> open(WorkspaceMode mode) {
    std::unique_ptr<AppServices> result;
    AppServicesOptions options;
    options.keychain = keychain;
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        mode, storage, &guard, [&](std::unique_ptr<AppServices> s) { result = std::move(s); },
        [](const QString&) {}, options);
    EXPECT_TRUE(waitUntil([&] { return result != nullptr; }));
    return result;
  }

  QTemporaryDir home;
  QByteArray previous;
  QObject guard;
  std::shared_ptr<InMemoryKeychainBackend> keychain = std::make_shared<InMemoryKeychainBackend>();
};

TEST_F(ComposerWorkspaceTest, CharacterTabsGetTheShippedCatalogue) {
  auto services = open(WorkspaceMode::real);
  CharacterCatalogState* characters = services->composer()->characters();
  ASSERT_NE(characters, nullptr);
  characters->load();
  ASSERT_TRUE(waitUntil([&] { return characters->loaded() || characters->error(); }));
  EXPECT_TRUE(characters->loaded()) << characters->error().value_or("");
}

TEST_F(ComposerWorkspaceTest, RealWorkspaceKeepsTheDraftAcrossARestart) {
  {
    auto services = open(WorkspaceMode::real);
    auto* composer = services->composer();
    ASSERT_NE(composer->draftKeeper(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return composer->draftKeeper()->ready(); }));
    composer->notifier()->setText("Written before the restart");
    composer->notifier()->setTitle("Title");
    bool written = false;
    composer->draftKeeper()->flush([&] { written = true; });
    ASSERT_TRUE(waitUntil([&] { return written; }));
  }
  auto services = open(WorkspaceMode::real);
  auto* keeper = services->composer()->draftKeeper();
  ASSERT_TRUE(waitUntil([&] { return keeper->ready(); }));
  EXPECT_EQ(services->composer()->notifier()->state().text, "Written before the restart");
  EXPECT_EQ(services->composer()->notifier()->state().title, "Title");
}

TEST_F(ComposerWorkspaceTest, DemoWorkspaceHasNoDraftFileAndPreviewsItsAccounts) {
  auto services = open(WorkspaceMode::demo);
  auto* composer = services->composer();
  EXPECT_EQ(composer->draftKeeper(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return services->accounts()->state().loaded; }));
  ASSERT_TRUE(waitUntil([&] { return !composer->notifier()->state().selected.empty(); }))
      << "the first accounts select the default targets";
  composer->notifier()->setText("Hello from the demo");
  const auto& previews = composer->previews()->previews();
  EXPECT_EQ(previews.size(), composer->notifier()->state().selected.size());
  const auto readiness = composer->previews()->readiness();
  EXPECT_GT(readiness.ready + readiness.blocked + readiness.handoff, 0);
}

TEST_F(ComposerWorkspaceTest, ACardWhoseFontIsNotHereSaysSo) {
  auto services = open(WorkspaceMode::demo);
  auto* composer = services->composer();
  ASSERT_TRUE(waitUntil([&] { return !composer->notifier()->state().selected.empty(); }));
  composer->notifier()->setText("Words on a card");
  composer->notifier()->setTextCardEveryNetwork(true);
  composer->notifier()->setTextCardCustomFont(
      Json{{"family", "Nowhere Serif"}, {"path", (home.path() + "/none.ttf").toStdString()}});
  const auto noticed = [&] {
    for (const auto& preview : composer->previews()->previews()) {
      for (const auto& issue : preview.issues) {
        if (issue.code == "media.text_card_font_missing") return issue.message;
      }
    }
    return std::string();
  };
  ASSERT_TRUE(waitUntil([&] { return !noticed().empty(); }))
      << "the load fails off the window's thread and the previews are told";
  EXPECT_NE(noticed().find("The font Nowhere Serif is not on this device"), std::string::npos)
      << noticed();
}

// A font is loaded on first ask; one missing is asked again once some font registers, so a card
// takes back its notice when the user imports the file.
TEST(CardFontReadiness, LoadsOnFirstAskAndAsksAgainAfterARegistration) {
  QTemporaryDir data;
  CardFontReadiness readiness(data.path().toStdString());
  int changes = 0;
  QObject::connect(&readiness, &CardFontReadiness::changed, [&] { ++changes; });
  const QString path = data.path() + "/later.ttf";
  const Json font{{"family", "Readiness Later"}, {"path", path.toStdString()}};

  EXPECT_EQ(readiness.ready(font), std::nullopt) << "not known while it loads";
  ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
  EXPECT_EQ(readiness.ready(font), std::optional<bool>(false));
  EXPECT_EQ(readiness.ready(Json{{"nothing", true}}), std::optional<bool>(false));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = testing::fontFixture("fixture-regular.ttf");
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.close();
  FontRegistry::instance().forgetFamily(QStringLiteral("Some other family"));
  ASSERT_TRUE(waitUntil([&] { return changes == 2; })) << "a registration asks again";
  EXPECT_EQ(readiness.ready(font), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return readiness.ready(font) == std::optional<bool>(true); }));
}

}  // namespace
}  // namespace tolvara
