// The target picker's account grid on screen: cells with faces, handles, skip reasons and the
// art sites' heading; folding into the summary and back; forms and columns that follow the
// room without rebuilding the cells; the search; a light/dark switch; and screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "brand/platform_tile.h"
#include "compose/compose_fixture.h"
#include "state/app_settings.h"
#include "theme/theme.h"
#include "ui/compose/account_grid_cells.h"
#include "ui/compose/account_grid_summary.h"
#include "ui/compose/target_picker.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/account_avatar.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

ConnectedAccount extraAccount(const std::string& id, const std::string& platform,
                              const std::string& name, const std::string& handle,
                              PlatformTier tier = PlatformTier::openApi) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.displayName = name;
  a.handle = handle;
  a.tier = tier;
  return a;
}

void addAccounts(ComposeFixture& f, const std::vector<ConnectedAccount>& accounts) {
  ASSERT_TRUE(f.addAccounts(accounts));
}

std::vector<ConnectedAccount> mixedAccounts() {
  auto withPicture = extraAccount("m2", "mastodon", "Ada", "@ada@maker.social");
  withPicture.avatarUrl = "http://127.0.0.1:9/ada.png";
  auto off = extraAccount("b2", "bluesky", "Rin's shop", "@rinshop.bsky.social");
  off.enabled = false;
  return {withPicture, extraAccount("m3", "mastodon", "Bo", "@bo@maker.social"), off,
          extraAccount("b3", "bluesky", "Rin's studio", "@rinbuilds-studio.bsky.social")};
}

// A picker of its own in grid mode, in a window of the given width.
struct GridPicker {
  explicit GridPicker(ComposeFixture& f, int width, double available = 2000) {
    window.resize(width, 900);
    picker = new TargetPicker(*f.services, {}, &window);
    picker->setGrid(true);
    picker->setAvailableHeight(available);
    picker->setGeometry(0, 0, width, 900);
    window.show();
    f.settle();
  }
  QWidget window;
  TargetPicker* picker;
};

AccountEntry gridEntry(const std::string& id, const QString& name, std::optional<QString> handle,
                       bool selected) {
  AccountEntry e;
  e.account.id = id;
  e.account.platformId = "mastodon";
  e.account.displayName = name.toStdString();
  e.network = name;
  e.name = name;
  e.handle = std::move(handle);
  e.selected = selected;
  return e;
}

TEST(AccountSelectionGrid, CellsCarryFacesReasonsAndTheArtSitesHeading) {
  ComposeFixture f({}, 700, 900);
  addAccounts(f, mixedAccounts());
  auto* grid = f.screen->targetPicker()->accountGrid();
  ASSERT_NE(grid, nullptr) << "compact windows show the grid";
  EXPECT_EQ(grid->form(), AccountGridForm::names);
  // A picture address shows the account's face; otherwise the network's tile.
  EXPECT_NE(qobject_cast<AccountAvatar*>(grid->cellFor("m2")->face()), nullptr);
  EXPECT_NE(qobject_cast<PlatformTile*>(grid->cellFor("demo-mastodon")->face()), nullptr);
  // Accounts of one network are told apart by their user names.
  EXPECT_EQ(grid->cellFor("m2")->entry().handle, QString("@ada"));
  EXPECT_EQ(grid->cellFor("m3")->entry().handle, QString("@bo"));
  // Handles that share a long beginning keep only what tells them apart.
  EXPECT_EQ(grid->cellFor("b3")->entry().handle, QString("…-studio.bsky.social"));
  EXPECT_FALSE(grid->artHeading()->isVisible()) << "no art site here";
  // Disabled accounts take no tap.
  const auto before = f.composer().state().selected;
  QTest::mouseClick(grid->cellFor("b2"), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().selected, before);
  EXPECT_EQ(grid->cellFor("b2")->cursor().shape(), Qt::ForbiddenCursor);
  // Tapping a network's cell toggles it and keeps the cell (and its focus).
  QPointer<AccountCell> cell = grid->cellFor("m3");
  const bool was = cell->entry().selected;
  cell->setFocus();
  QTest::keyClick(cell, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return cell && cell->entry().selected != was; }));
  EXPECT_TRUE(cell->hasFocus());
  EXPECT_EQ(cell->isChecked(), !was);
}

TEST(AccountSelectionGrid, SkipReasonsShowUnderTheNameOnlyInTheNamesForm) {
  AccountEntry reasoned = gridEntry("r", "Mastodon", QString("@ada"), false);
  reasoned.leftOutReason = QString("Needs a photo");
  AccountEntry art = gridEntry("z", "Pixelfed", std::nullopt, false);
  art.artSite = true;
  AccountSelectionGrid grid({reasoned, gridEntry("s", "Mastodon", QString("@bo"), true), art},
                            AccountGridForm::names);
  grid.resize(320, 200);
  grid.show();
  auto* reason = grid.findChild<QLabel*>("account-cell-reason-r");
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->text().replace('\n', ' '), "Needs a photo");
  // The art site stands under its heading, below the other networks.
  ASSERT_TRUE(grid.artHeading()->isVisible());
  auto* heading = grid.artHeading()->findChild<QLabel*>("account-grid-art-heading-text");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(), "Art sites: choosing one turns on Artwork");
  EXPECT_GT(grid.cellFor("z")->y(), grid.artHeading()->y());
  EXPECT_GT(grid.artHeading()->y(), grid.cellFor("s")->y());
  EXPECT_EQ(grid.findChild<QLabel*>("account-cell-reason-s"), nullptr);
  EXPECT_TRUE(grid.cellFor("r")->toolTip().endsWith("Left out by Automatic only: Needs a photo"));
  // Tiles leave the reason to the tooltip, and a handle makes a wide tile.
  QPointer<AccountCell> kept = grid.cellFor("r");
  grid.setForm(AccountGridForm::tiles);
  EXPECT_EQ(kept.data(), grid.cellFor("r")) << "the cells stay";
  EXPECT_EQ(grid.findChild<QLabel*>("account-cell-reason-r"), nullptr);
  const double cell = accountGridCellWidth(320, grid.columns());
  EXPECT_NEAR(grid.cellFor("r")->width(), 2 * cell + 4, 1);
  EXPECT_EQ(grid.cellFor("r")->height(), 48);
}

TEST(TargetPickerGrid, FoldsIntoASummaryAndOpensAgain) {
  ComposeFixture f({}, 700, 900);
  addAccounts(f, mixedAccounts());
  auto* picker = f.screen->targetPicker();
  ASSERT_FALSE(picker->folded());
  auto* fold = f.find<QAbstractButton>("target-picker-fold");
  ASSERT_NE(fold, nullptr);
  EXPECT_TRUE(fold->accessibleName().endsWith(". Fold the accounts"));
  QTest::mouseClick(fold, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("target-picker-summary") != nullptr; }));
  EXPECT_TRUE(f.services->settingsNotifier()->state().targetPickerFolded);
  EXPECT_NE(f.find<QWidget>("target-picker-no-grid"), nullptr);
  EXPECT_EQ(f.find<QWidget>("target-picker-grid"), nullptr);
  EXPECT_EQ(picker->accountGrid(), nullptr);
  auto* summary = f.find<AccountSelectionSummary>("target-picker-summary");
  const auto& view = summary->view();
  QStringList groups;
  for (const auto& g : view.groups) groups << g.label;
  EXPECT_TRUE(groups.contains("Disabled"));
  EXPECT_TRUE(summary->well()->accessibleName().endsWith("Show all accounts"));
  EXPECT_TRUE(summary->well()->accessibleName().startsWith("Post to, " +
                                                           *accountCountLabel(picker->entries())));
  // Choosing fewer accounts names them in the summary at once.
  f.composer().selectAccounts({"demo-mastodon"});
  ASSERT_TRUE(waitUntil([&] {
    auto* s = f.find<AccountSelectionSummary>("target-picker-summary");
    return s && !s->view().groups.empty() && s->view().groups.front().label == "Only";
  }));
  EXPECT_NE(f.find<QWidget>("target-picker-summary-item-demo-mastodon"), nullptr);
  QTest::mouseClick(f.find<QAbstractButton>("target-picker-fold"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return picker->accountGrid() != nullptr; }));
  EXPECT_FALSE(f.services->settingsNotifier()->state().targetPickerFolded);
  EXPECT_EQ(f.find<QWidget>("target-picker-summary"), nullptr);
  EXPECT_NE(f.find<QWidget>("target-picker-open"), nullptr);
}

TEST(TargetPickerGrid, TransientFoldingLeavesTheSettingAlone) {
  ComposeFixture f({}, 700, 900);
  GridPicker g(f, 500);
  g.picker->setTransientFold(true);
  f.settle();
  EXPECT_TRUE(g.picker->folded()) << "a transient fold starts folded";
  auto* well = g.window.findChild<QAbstractButton*>("target-picker-fold");
  ASSERT_NE(well, nullptr);
  QTest::mouseClick(well, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return g.picker->accountGrid() != nullptr; }));
  EXPECT_FALSE(f.services->settingsNotifier()->state().targetPickerFolded);
  EXPECT_FALSE(g.picker->folded());
}

TEST(TargetPickerGrid, ColumnsAndFormFollowTheRoomWithoutRebuildingCells) {
  ComposeFixture f({}, 700, 900);
  addAccounts(f, mixedAccounts());
  GridPicker g(f, 600);
  auto* grid = g.picker->accountGrid();
  ASSERT_NE(grid, nullptr);
  QPointer<AccountCell> cell = grid->cellFor("m2");
  const int wide = grid->columns();
  g.picker->resize(300, 900);
  f.settle();
  EXPECT_EQ(grid, g.picker->accountGrid());
  EXPECT_EQ(cell.data(), grid->cellFor("m2")) << "a resize moves the cells, never rebuilds them";
  EXPECT_LT(grid->columns(), wide);
  EXPECT_LE(cell->geometry().right(), 300);
  // Less height: tiles, then tiles without gaps; accounts that share a network get wide tiles.
  const auto measure = themeGridTextMeasure();
  const double other = accountGridOtherHeight(grid->entries(), 300, false, false, measure);
  const double tiles = accountGridHeight(grid->entries(), AccountGridForm::tiles, 300, measure);
  g.picker->setAvailableHeight(other + tiles);
  EXPECT_EQ(grid->form(), AccountGridForm::tiles);
  EXPECT_EQ(cell.data(), grid->cellFor("m2"));
  EXPECT_NEAR(cell->width(), 2 * accountGridCellWidth(300, grid->columns()) + 4, 1);
  g.picker->setAvailableHeight(other + tiles - 1);
  EXPECT_EQ(grid->form(), AccountGridForm::tilesNoGap);
  g.picker->setAvailableHeight(5000);
  EXPECT_EQ(grid->form(), AccountGridForm::names);
  // A narrow header drops the title, then takes two rows.
  g.picker->resize(220, 900);
  f.settle();
  auto* header = g.window.findChild<QWidget*>("target-picker-open");
  ASSERT_NE(header, nullptr);
  EXPECT_GE(header->height(), 96);
  EXPECT_FALSE(header->findChild<AccountCountLabel*>()->showsTitle());
}

TEST(TargetPickerGrid, SearchNarrowsTheGridAndTheQuickChoices) {
  ComposeFixture f({}, 700, 900);
  std::vector<ConnectedAccount> many;
  for (int i = 0; i < 24; ++i)
    many.push_back(extraAccount("many-" + std::to_string(i), "mastodon",
                                "Team " + std::to_string(i),
                                "@team" + std::to_string(i) + "@maker.social"));
  addAccounts(f, many);
  GridPicker g(f, 600);
  ASSERT_GT(g.picker->entries().size(), 24u);
  auto* filter = g.window.findChild<QLineEdit*>("target-picker-filter");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->placeholderText(), "Find an account");
  auto* hint = g.window.findChild<QLabel*>("target-picker-filter-hint");
  EXPECT_FALSE(hint->isVisible());
  f.composer().selectAccounts({"demo-bluesky", "many-1", "many-2"});
  f.settle();
  filter->setFocus();
  QTest::keyClicks(filter, "Team 1");
  QPointer<AccountCell> shownCell = g.picker->accountGrid()->cellFor("many-1");
  // "team 1", "team 10" … "team 19"
  ASSERT_EQ(g.picker->accountGrid()->entries().size(), 11u);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text(), "All, Automatic only and None act on the 11 shown");
  QTest::mouseClick(g.window.findChild<QPushButton*>("target-picker-none"), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().selected, (std::vector<std::string>{"demo-bluesky", "many-2"}));
  f.settle();
  EXPECT_EQ(g.window.findChild<QLineEdit*>("target-picker-filter"), filter)
      << "the field stays while the selection changes";
  EXPECT_FALSE(shownCell->entry().selected) << "the cells follow in place";
  QTest::mouseClick(g.window.findChild<QPushButton*>("target-picker-all"), Qt::LeftButton);
  EXPECT_EQ(f.composer().state().selected.size(), 2u + 11u);
  QTest::keyClicks(filter, "x");
  EXPECT_TRUE(g.window.findChild<QLabel*>("target-picker-no-match")->isVisible());
  EXPECT_FALSE(g.picker->accountGrid()->isVisible());
  auto* clear = filter->findChild<QAction*>("target-picker-filter-clear");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->toolTip(), "Clear");
  clear->trigger();
  EXPECT_EQ(g.picker->accountGrid()->entries().size(), g.picker->entries().size());
  EXPECT_FALSE(hint->isVisible());
}

TEST(TargetPickerGrid, FollowsALightDarkSwitch) {
  AppSettings light;
  light.themeMode = ThemeModeSetting::light;
  TolvaraApp::applyTheme(light);
  ComposeFixture f({}, 700, 900);
  AccountEntry reasoned = gridEntry("r", "Mastodon", QString("@ada"), false);
  reasoned.leftOutReason = QString("Needs a photo");
  AccountSelectionGrid grid({reasoned}, AccountGridForm::names);
  grid.resize(300, 120);
  grid.show();
  const auto cellPixel = [&] {
    auto* cell = grid.cellFor("r");
    return cell->grab().toImage().pixelColor(cell->width() - 3, cell->height() / 2);
  };
  const QColor before = cellPixel();
  ASSERT_GT(before.lightness(), 240);
  const QString reasonLight = grid.findChild<QLabel*>("account-cell-reason-r")->styleSheet();
  const QString pickerLight = f.find<QLabel>("target-picker-no-match")->styleSheet();
  AppSettings dark;
  dark.themeMode = ThemeModeSetting::dark;
  TolvaraApp::applyTheme(dark);
  f.settle();
  EXPECT_LT(cellPixel().lightness(), before.lightness() - 60);
  EXPECT_NE(grid.findChild<QLabel*>("account-cell-reason-r")->styleSheet(), reasonLight);
  // The picker builds its pieces again in the new colours.
  EXPECT_NE(f.find<QLabel>("target-picker-no-match")->styleSheet(), pickerLight);
  TolvaraApp::applyTheme(light);
  f.settle();
  EXPECT_GT(cellPixel().lightness(), 240);
}

int naturalHeight(QWidget* w, int width) {
  const int h = w->heightForWidth(width);
  return h > 0 ? h : w->sizeHint().height();
}

// Screenshots of the grid (open in each form, and folded) and of the compose screen's chips.
TEST(TargetPickerGrid, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    const QString theme = dark ? "dark" : "light";
    for (const int width : {720, 1180}) {
      ComposeFixture f({}, width, 900);
      addAccounts(f, mixedAccounts());
      f.composer().selectAutomatic();
      f.settle();
      EXPECT_TRUE(f.window.grab().save(
          QString("%1/target-picker-chips-%2-%3.png").arg(folder, theme).arg(width)));
      for (const auto& [form, available] :
           std::vector<std::pair<QString, double>>{{"names", 5000}, {"tiles", 150}}) {
        GridPicker g(f, width, available);
        g.picker->setGeometry(24, 16, width - 48, 900);
        f.settle();
        g.picker->resize(width - 48, naturalHeight(g.picker, width - 48));
        g.window.resize(width, g.picker->height() + 32);
        QTest::mouseMove(&g.window, QPoint(width - 2, g.window.height() - 2));
        g.window.setFocus();
        f.settle();
        EXPECT_TRUE(g.window.grab().save(
            QString("%1/target-picker-grid-%2-%3-%4.png").arg(folder, form, theme).arg(width)));
      }
      // Folded with a few accounts chosen: they are named, the rest counted as left out.
      f.composer().selectAccounts({"demo-mastodon", "m2"});
      f.settle();
      GridPicker folded(f, width);
      folded.picker->setTransientFold(true);
      folded.picker->setGeometry(24, 16, width - 48, 900);
      f.settle();
      folded.picker->resize(width - 48, naturalHeight(folded.picker, width - 48));
      folded.window.resize(width, folded.picker->height() + 32);
      QTest::mouseMove(&folded.window, QPoint(width - 2, folded.window.height() - 2));
      f.settle();
      EXPECT_TRUE(folded.window.grab().save(
          QString("%1/target-picker-summary-%2-%3.png").arg(folder, theme).arg(width)));

      // Cells of every kind: a skip reason, a disabled account, an art site under its heading.
      AccountEntry reasoned = gridEntry("r", "Mastodon", QString("@ada"), false);
      reasoned.leftOutReason = QString("Needs a photo or video");
      AccountEntry off = gridEntry("d", "Bluesky", std::nullopt, false);
      off.account.platformId = "bluesky";
      off.enabled = false;
      AccountEntry art = gridEntry("z", "Pixelfed", std::nullopt, false);
      art.account.platformId = "pixelfed";
      art.artSite = true;
      QWidget frame;
      frame.setAutoFillBackground(true);
      auto* cells =
          new AccountSelectionGrid({gridEntry("p", "Mastodon", QString("@rin"), true), reasoned,
                                    off, gridEntry("t", "Telegram", std::nullopt, true), art},
                                   AccountGridForm::names, &frame);
      cells->setGeometry(24, 16, width - 48, 400);
      frame.resize(width, 400);
      frame.show();
      f.settle();
      frame.resize(width, cells->heightForWidth(width - 48) + 32);
      cells->resize(width - 48, cells->heightForWidth(width - 48));
      f.settle();
      EXPECT_TRUE(frame.grab().save(
          QString("%1/account-grid-cells-%2-%3.png").arg(folder, theme).arg(width)));
    }
  }
  AppSettings light;
  light.themeMode = ThemeModeSetting::light;
  TolvaraApp::applyTheme(light);
}

}  // namespace
}  // namespace tolvara
