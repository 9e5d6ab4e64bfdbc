// The account grid's measured layout (columns, spans, rows, heights, header, form choice), the
// folded summary's groups and counts, and the quick choices' selections, with a fixed-width
// stand-in for text measurement so that every figure can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "state/composer/target_choices.h"
#include "ui/compose/account_grid.h"
#include "ui/compose/account_grid_summary.h"

namespace tolvara {
namespace {

// Names 7 pixels a character on 14-pixel lines, handles 6 on 12, every other style 6 on 16;
// text wraps at any character.
GridTextMeasure ruleMeasure() {
  GridTextMeasure m;
  m.size = [](const QString& text, GridTextStyle style, std::optional<int> maxLines,
              std::optional<double> maxWidth) {
    const double perChar = style == GridTextStyle::name ? 7 : 6;
    const double line = style == GridTextStyle::name     ? 14
                        : style == GridTextStyle::handle ? 12
                                                         : 16;
    const double natural = text.size() * perChar;
    int lines = maxWidth ? std::max(1, static_cast<int>(std::ceil(natural / *maxWidth))) : 1;
    if (maxLines) lines = std::min(lines, *maxLines);
    return QSizeF(maxWidth ? std::min(natural, *maxWidth) : natural, lines * line);
  };
  return m;
}

AccountEntry ruleEntry(const std::string& id, std::optional<QString> handle = std::nullopt,
                       QString name = "Mastodon") {
  AccountEntry e;
  e.account.id = id;
  e.account.platformId = "mastodon";
  e.network = name;
  e.name = name;
  e.handle = std::move(handle);
  return e;
}

AccountEntry ruleArt(const std::string& id) {
  AccountEntry e = ruleEntry(id, std::nullopt, "Pixelfed");
  e.artSite = true;
  return e;
}

std::vector<std::string> rulePlaced(const AccountGridLayout& layout,
                                    const std::vector<AccountEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& c : layout.cells)
    out.push_back(entries[c.entry].account.id + "@" + std::to_string(qRound(c.box.x())) + "," +
                  std::to_string(qRound(c.box.y())) + "/" + std::to_string(qRound(c.box.width())) +
                  "x" + std::to_string(qRound(c.box.height())));
  return out;
}

TEST(AccountGridRules, ColumnsFollowTheWidestNameWordOrTheTilePitch) {
  const auto m = ruleMeasure();
  struct Case {
    const char* what;
    QString name;
    AccountGridForm form;
    double width;
    int columns;
  };
  for (const auto& c : std::vector<Case>{
           // "Mastodon" is 56 wide: 66 with its margin, below the 72 minimum.
           {"names at the minimum", "Mastodon", AccountGridForm::names, 300, 4},
           {"names, the widest word counts, not the whole name", "Bluesky Social",
            AccountGridForm::names, 300, 4},
           // 17 × 7 = 119, ceil + 10 = 129: floor(304 / 133).
           {"names, a long word widens every cell", "Extraordinarylong", AccountGridForm::names,
            300, 2},
           {"names never below two", "Extraordinarylong", AccountGridForm::names, 100, 2},
           {"tiles at 300", "Mastodon", AccountGridForm::tiles, 300, 5},
           {"tiles at 100", "Mastodon", AccountGridForm::tiles, 100, 2},
           {"tiles without gaps share the pitch", "Mastodon", AccountGridForm::tilesNoGap, 152, 3},
       }) {
    const auto layout =
        accountGridLayout({ruleEntry("a", std::nullopt, c.name)}, c.form, c.width, m);
    EXPECT_EQ(layout.columns, c.columns) << c.what;
    EXPECT_DOUBLE_EQ(layout.cellWidth, (c.width - 4 * (c.columns - 1)) / c.columns) << c.what;
  }
}

TEST(AccountGridRules, TilesWithAHandleSpanTwoCellsAndRowsBreakBeforeAnOverflow) {
  const auto m = ruleMeasure();
  // Three tile columns of 48 at 152.
  const std::vector<AccountEntry> entries{ruleEntry("a"), ruleEntry("b", "ada"),
                                          ruleEntry("c", "bob"), ruleEntry("d"), ruleEntry("e")};
  struct Case {
    AccountGridForm form;
    std::vector<std::string> cells;
    double height;
  };
  for (const auto& c : std::vector<Case>{
           {AccountGridForm::tiles,
            {"a@0,0/48x48", "b@52,0/100x48", "c@0,52/100x48", "d@104,52/48x48", "e@0,104/48x48"},
            152},
           {AccountGridForm::tilesNoGap,
            {"a@0,0/48x48", "b@52,0/100x48", "c@0,48/100x48", "d@104,48/48x48", "e@0,96/48x48"},
            144},
           // Two name columns of 74: every entry takes one cell; a handle line makes a row 52
           // high (26 + 14 + 12).
           {AccountGridForm::names,
            {"a@0,0/74x52", "b@78,0/74x52", "c@0,56/74x52", "d@78,56/74x52", "e@0,112/74x48"},
            160},
       }) {
    const auto layout = accountGridLayout(entries, c.form, 152, m);
    EXPECT_EQ(rulePlaced(layout, entries), c.cells) << static_cast<int>(c.form);
    EXPECT_DOUBLE_EQ(layout.height, c.height) << static_cast<int>(c.form);
    EXPECT_DOUBLE_EQ(accountGridHeight(entries, c.form, 152, m), c.height);
  }
  // With two columns a wide tile fills its row.
  EXPECT_EQ(accountGridSpan(entries[1], AccountGridForm::tiles, 2), 2);
  EXPECT_EQ(accountGridSpan(entries[1], AccountGridForm::names, 5), 1);
  const auto rows = accountGridRows(entries, {0, 1, 2}, AccountGridForm::tiles, 2);
  EXPECT_EQ(rows, (std::vector<std::vector<std::size_t>>{{0}, {1}, {2}}));
  EXPECT_TRUE(accountGridLayout({}, AccountGridForm::tiles, 152, m).cells.empty());
  EXPECT_DOUBLE_EQ(accountGridHeight({}, AccountGridForm::names, 152, m), 0);
}

TEST(AccountGridRules, CellHeights) {
  const auto m = ruleMeasure();
  AccountEntry reasoned = ruleEntry("r", "ada");
  reasoned.leftOutReason = "Needs a photo or video";  // 132 wide: three lines, cut to two
  struct Case {
    const char* what;
    AccountEntry e;
    AccountGridForm form;
    double height;
  };
  for (const auto& c : std::vector<Case>{
           {"tile", ruleEntry("a"), AccountGridForm::tiles, 48},
           {"wide tile", ruleEntry("b", "ada"), AccountGridForm::tilesNoGap, 48},
           {"name alone", ruleEntry("a"), AccountGridForm::names, 48},
           {"name and handle", ruleEntry("b", "ada"), AccountGridForm::names, 52},
           // 196 wide over 64: two lines at most.
           {"long name", ruleEntry("c", std::nullopt, "Extraordinarily long network"),
            AccountGridForm::names, 26 + 28},
           {"handle and reason", reasoned, AccountGridForm::names, 26 + 14 + 12 + 24},
       })
    EXPECT_DOUBLE_EQ(accountCellHeight(c.e, c.form, 74, m), c.height) << c.what;
}

TEST(AccountGridRules, ArtSitesFollowUnderTheirHeadingInTheNamesForm) {
  const auto m = ruleMeasure();
  // The heading (240 wide in 135) takes two lines of 16.
  const std::vector<AccountEntry> mixed{ruleArt("z"), ruleEntry("a")};
  const auto layout = accountGridLayout(mixed, AccountGridForm::names, 152, m);
  EXPECT_EQ(rulePlaced(layout, mixed), (std::vector<std::string>{"z@0,92/74x48", "a@0,0/74x48"}));
  ASSERT_TRUE(layout.artHeading.has_value());
  EXPECT_EQ(*layout.artHeading, QRectF(0, 56, 152, 32));
  EXPECT_DOUBLE_EQ(layout.height, 48 + 8 + 32 + 4 + 48);
  // Without other networks there is no gap above the heading.
  EXPECT_DOUBLE_EQ(accountGridHeight({ruleArt("z")}, AccountGridForm::names, 152, m), 32 + 4 + 48);
  // The tile forms keep one block and no heading.
  const auto tiles = accountGridLayout(mixed, AccountGridForm::tiles, 152, m);
  EXPECT_FALSE(tiles.artHeading.has_value());
  EXPECT_DOUBLE_EQ(tiles.height, 48);
}

TEST(AccountGridRules, HeaderTightnessHeightsAndFormChoice) {
  const auto m = ruleMeasure();
  const std::vector<AccountEntry> three{ruleEntry("a"), ruleEntry("b"), ruleEntry("c")};
  // One row: "Post to" 42 + "3 of 3" 36 + 8 + 2 + 20 + choices 48 + 100 + 48 = 304.
  // Tight: 36 + 16 + choices without side space 48 + 84 + 48 + 4 = 236.
  struct Case {
    double width;
    bool tight;
    double height;
  };
  for (const auto& c :
       std::vector<Case>{{304, false, 48}, {303, true, 48}, {236, true, 48}, {235, true, 96}}) {
    EXPECT_EQ(accountGridHeaderIsTight(three, c.width, m), c.tight) << c.width;
    EXPECT_DOUBLE_EQ(accountGridHeaderHeight(three, c.width, m), c.height) << c.width;
  }
  // Only art sites: no count; the title stands in the tight header.
  const auto onlyArt = accountGridHeaderWidths({ruleArt("z")}, m);
  EXPECT_DOUBLE_EQ(onlyArt.oneRow, 42 + 2 + 20 + 196);
  EXPECT_DOUBLE_EQ(onlyArt.tight, 42 + 16 + 180 + 4);

  EXPECT_DOUBLE_EQ(accountGridArtworkSwitchHeight(400, m), 48);
  EXPECT_DOUBLE_EQ(accountGridOtherHeight(three, 400, true, true, m), 48 + 48 + 56);
  EXPECT_DOUBLE_EQ(accountGridOtherHeight(three, 400, false, false, m), 48);
  EXPECT_NEAR(composerTextRoom(m), 121.7, 1e-9);

  // At 152 the five entries need 160 in names and 152 in tiles.
  const std::vector<AccountEntry> five{ruleEntry("a"), ruleEntry("b", "ada"), ruleEntry("c", "bob"),
                                       ruleEntry("d"), ruleEntry("e")};
  struct Form {
    double available;
    AccountGridForm form;
  };
  for (const auto& c : std::vector<Form>{{100 + 160 + 121.7, AccountGridForm::names},
                                         {100 + 160 + 121.6, AccountGridForm::tiles},
                                         {100 + 152, AccountGridForm::tiles},
                                         {100 + 151.9, AccountGridForm::tilesNoGap},
                                         {0, AccountGridForm::tilesNoGap}})
    EXPECT_EQ(accountGridFormFor(five, 100, c.available, 152, m), c.form) << c.available;
}

AccountEntry summaryEntry(const std::string& id, PlatformTier tier, bool selected,
                          bool enabled = true, bool artSite = false) {
  AccountEntry e = ruleEntry(id, std::nullopt, QString::fromStdString("N" + id));
  e.account.tier = tier;
  e.selected = selected;
  e.enabled = enabled;
  e.artSite = artSite;
  return e;
}

std::vector<std::string> ruleGroups(const AccountSelectionSummaryView& view,
                                    const std::vector<AccountEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& g : view.groups) {
    std::string line = g.label.toStdString() + ":";
    for (const auto i : g.entries) line += " " + entries[i].account.id;
    out.push_back(line);
  }
  return out;
}

TEST(AccountGridSummary, GroupsHeadlineAndCounts) {
  constexpr auto open = PlatformTier::openApi;
  constexpr auto keys = PlatformTier::byokApi;
  constexpr auto handoff = PlatformTier::handoff;
  struct Case {
    const char* what;
    std::vector<AccountEntry> entries;
    bool transient;
    QString headline;
    std::vector<std::string> groups;
    bool showsLeftOut;
    bool compact;
  };
  for (const auto& c : std::vector<Case>{
           {"all chosen: no named group",
            {summaryEntry("a", open, true), summaryEntry("b", keys, true)},
            false,
            "2 of 2",
            {},
            false,
            false},
           {"the few chosen are named",
            {summaryEntry("a", open, true), summaryEntry("b", open, false),
             summaryEntry("c", keys, false)},
            false,
            "1 of 3",
            {"Only: a"},
            true,
            false},
           {"the few left out are named; a tie names them too",
            {summaryEntry("a", open, true), summaryEntry("b", open, false)},
            false,
            "1 of 2",
            {"Left out: b"},
            false,
            false},
           {"none chosen: nothing named, the left out counted",
            {summaryEntry("a", open, false), summaryEntry("b", handoff, false)},
            false,
            "0 of 2",
            {},
            true,
            false},
           {"disabled and art sites have their own groups",
            {summaryEntry("a", open, true), summaryEntry("d", open, false, false),
             summaryEntry("z", open, false, true, true),
             summaryEntry("y", open, false, false, true)},
            false,
            "1 of 2",
            {"Disabled: d y", "Art sites: z"},
            false,
            false},
           {"only art sites",
            {summaryEntry("z", open, false, true, true)},
            false,
            "Only art sites connected",
            {"Art sites: z"},
            false,
            false},
           {"nothing listed", {}, false, "No art sites connected", {}, false, false},
           {"a transient fold with few named stays roomy",
            {summaryEntry("a", open, true), summaryEntry("b", open, false),
             summaryEntry("c", open, false), summaryEntry("d", open, false),
             summaryEntry("e", open, false), summaryEntry("f", open, false),
             summaryEntry("g", open, false)},
            true,
            "1 of 7",
            {"Only: a"},
            true,
            false},
           {"five named in a transient fold turn compact",
            {summaryEntry("a", open, true), summaryEntry("b", open, true),
             summaryEntry("c", open, true), summaryEntry("d", open, false),
             summaryEntry("h", open, false), summaryEntry("e", open, false, false),
             summaryEntry("f", open, false, false), summaryEntry("g", open, false, false)},
            true,
            "3 of 8",
            {"Left out: d h", "Disabled: e f g"},
            false,
            true},
       }) {
    const auto view = accountSelectionSummaryOf(c.entries, c.transient);
    EXPECT_EQ(view.headline, c.headline) << c.what;
    EXPECT_EQ(ruleGroups(view, c.entries), c.groups) << c.what;
    EXPECT_EQ(view.showsLeftOut, c.showsLeftOut) << c.what;
    EXPECT_EQ(view.compact, c.compact) << c.what;
  }

  // Counts per tier in tier order; art sites and disabled accounts are never counted.
  const std::vector<AccountEntry> mix{
      summaryEntry("h", handoff, true),     summaryEntry("a", open, true),
      summaryEntry("b", open, true),        summaryEntry("k", keys, false),
      summaryEntry("d", keys, true, false), summaryEntry("z", open, true, true, true)};
  EXPECT_EQ(accountTierCountsOf(mix), (std::vector<AccountTierCount>{{open, 2}, {handoff, 1}}));
  EXPECT_EQ(accountTierCountsOf(mix, true), (std::vector<AccountTierCount>{{keys, 1}}));
  EXPECT_EQ(accountSelectionSummaryOf(mix, false).spokenLabel,
            "Post to, 3 of 5. 2 Auto, 1 Hand-off. Left out: Nk. Disabled: Nd. Art sites: Nz. "
            "Show all accounts");
  const std::vector<AccountEntry> few{summaryEntry("a", open, true), summaryEntry("b", open, false),
                                      summaryEntry("c", keys, false)};
  EXPECT_EQ(accountSelectionSummaryOf(few, false).spokenLabel,
            "Post to, 1 of 3. 1 Auto. Left out 1 Auto, 1 Your keys. Only: Na. Show all accounts");
  EXPECT_EQ(accountGridFoldLabel(few), "Post to, 1 of 3. Fold the accounts");
  EXPECT_EQ(accountGridFoldLabel({ruleArt("z")}), "Post to. Fold the accounts");

  const AccountEntry named = ruleEntry("m", "ada", "Mastodon");
  EXPECT_EQ(accountSummaryItemText(named, false), "Mastodon ada");
  EXPECT_EQ(accountSummaryItemText(named, true), "ada");
  EXPECT_EQ(accountSummaryItemText(ruleEntry("n"), false), "Mastodon");
  EXPECT_EQ(accountSummaryItemText(ruleEntry("n"), true), "");
}

TEST(TargetChoices, QuickChoicesActOnTheShownAccountsWhileSearching) {
  using Ids = std::vector<std::string>;
  const Ids selected{"a", "b", "z"};
  const TargetSearchScope search{{"a", "c"}, {"z"}};
  struct Case {
    const char* what;
    Ids picked;
    std::optional<TargetSearchScope> search;
    Ids next;
  };
  for (const auto& c : std::vector<Case>{
           {"None without a search clears everything", {}, std::nullopt, {}},
           {"All without a search is the pick", {"a", "c"}, std::nullopt, {"a", "c"}},
           {"None with a search keeps the accounts not shown", {}, search, {"b"}},
           {"All with a search adds the shown ones", {"a", "c"}, search, {"b", "a", "c"}},
           {"a pick already kept is not doubled", {"b"}, search, {"b"}},
       })
    EXPECT_EQ(quickChoiceSelection(selected, c.picked, c.search), c.next) << c.what;
}

}  // namespace
}  // namespace tolvara
