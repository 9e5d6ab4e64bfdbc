#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>

#include "composer/composer_fixture.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/publishing_order.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using testing_support::waitUntil;

std::vector<ConnectedAccount> named(std::initializer_list<const char*> ids) {
  std::vector<ConnectedAccount> accounts;
  for (const char* id : ids) accounts.push_back(account(id, "feedy"));
  return accounts;
}

TEST(PublishingOrderAfterMove, MovesInsideOneGroupAndKeepsHiddenSavedIds) {
  struct Case {
    const char* name;
    bool inSecond;
    int from;
    int to;
    std::vector<std::string> saved;
    std::vector<std::string> expected;
  } cases[] = {
      {"first to past the end", false, 0, 5, {}, {"b", "c", "a", "x", "y"}},
      {"in the second group", true, 1, 0, {}, {"a", "b", "c", "y", "x"}},
      {"old position outside", false, -1, 0, {"h"}, {"a", "b", "c", "x", "y", "h"}},
      {"past the end too", false, 3, 0, {}, {"a", "b", "c", "x", "y"}},
      {"hidden twice, shown once",
       false,
       2,
       0,
       {"h", "a", "h", "g"},
       {"c", "a", "b", "x", "y", "h", "g"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(publishingOrderAfterMove(named({"a", "b", "c"}), named({"x", "y"}), c.inSecond,
                                       c.from, c.to, c.saved),
              c.expected)
        << c.name;
  }
}

TEST(PublishingSequence, FollowsTheEnginesRule) {
  auto accounts = named({"old", "new", "hand"});
  accounts[0].createdAt = Timestamp{} + std::chrono::hours(1);
  accounts[1].createdAt = Timestamp{} + std::chrono::hours(2);
  accounts[2].tier = PlatformTier::handoff;
  const PublishingSequence sequence(accounts, {"new"});
  EXPECT_EQ(sequence.accountIds({"hand", "ghost", "old", "new"}),
            (std::vector<std::string>{"new", "old", "ghost", "hand"}))
      << "saved order first, then by date, unknown ids undated, hand-offs last";
  ASSERT_EQ(sequence.accounts().size(), 3u);
  EXPECT_EQ(sequence.accounts()[0].id, "new");
  const auto targets =
      sequence.targets({PostTarget{.accountId = "hand"}, PostTarget{.accountId = "old"}});
  EXPECT_EQ(targets[0].accountId, "old");
}

TEST(CharacterFavourites, ToggleRemovesEveryCopyAndCapsAtOneHundredTwenty) {
  EXPECT_EQ(withFavouriteToggled({"★", "☂", "★"}, "★"), (std::vector<std::string>{"☂"}));
  std::vector<std::string> full;
  for (int i = 0; i < 120; ++i) full.push_back(std::to_string(i));
  const auto next = withFavouriteToggled(full, "new");
  ASSERT_EQ(next.size(), 120u);
  EXPECT_EQ(next.front(), "new");
  EXPECT_EQ(next.back(), "118") << "the 121st distinct favourite drops the oldest";
}

TEST(CharacterCatalogState, DataSitsAtTheInstalledPlaceBesideTheExecutable) {
  // Installed as <prefix>/bin/TOLVARA and <prefix>/share/tolvara/characters.
  EXPECT_EQ(characterDataFolder("/opt/tolvara/bin"),
            std::filesystem::path("/opt/tolvara/share/tolvara/characters"));
  // The build tree has the same layout: these tests run one folder below it.
  const std::filesystem::path folder = installedCharacterDataFolder();
  for (const char* file :
       {"symbols.json", "text_styles.json", "keywords.json", kCharacterDataNoticeFile}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << (folder / file);
  }
}

TEST(CharacterCatalogState, LoadsTheShippedCatalogueOnceAskedFromItsInstalledPlace) {
  CharacterCatalogState state(installedCharacterDataFolder());
  int changes = 0;
  QObject::connect(&state, &CharacterCatalogState::changed, [&] { ++changes; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(state.loaded() || state.error()) << "nothing is read before it is asked for";
  state.load();
  state.load();  // a second ask while the first runs starts no second read
  ASSERT_TRUE(waitUntil([&] { return state.loaded() || state.error(); }));
  ASSERT_TRUE(state.loaded()) << state.error().value_or("");
  EXPECT_FALSE(state.catalog()->symbolGroups().empty());
  const auto first = state.catalog();
  state.load();
  QCoreApplication::processEvents();
  EXPECT_EQ(state.catalog(), first) << "a later ask keeps the catalogue read";
  EXPECT_EQ(changes, 1);
}

TEST(CharacterCatalogState, LoadFailureReachesReaders) {
  QTemporaryDir empty;
  CharacterCatalogState state(empty.path().toStdString());
  state.load();
  ASSERT_TRUE(waitUntil([&] { return state.loaded() || state.error(); }));
  EXPECT_FALSE(state.loaded());
  EXPECT_TRUE(state.error());
}

TEST(CharacterDataLicense, RegisteredOnceAndReadOnlyWhenShown) {
  QTemporaryDir folder;
  const auto notice = std::filesystem::path(folder.path().toStdString()) / "LICENSE-Unicode.txt";
  const auto before = registeredLicenses().size();
  registerCharacterDataLicense(notice);
  registerCharacterDataLicense(notice);
  const auto entries = registeredLicenses();
  ASSERT_EQ(entries.size(), before + 1);
  const auto& entry = entries.back();
  EXPECT_EQ(entry.packages,
            (std::vector<std::string>{"Unicode Character Database", "Unicode CLDR"}));
  EXPECT_THROW((void)entry.text(), std::runtime_error) << "the missing file shows when read";
  std::ofstream(notice) << "UNICODE LICENSE V3\n";
  const auto text = entry.text();
  EXPECT_NE(text.find("Unicode License v3"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 21), "\n\nUNICODE LICENSE V3\n");
}

}  // namespace
}  // namespace tolvara
