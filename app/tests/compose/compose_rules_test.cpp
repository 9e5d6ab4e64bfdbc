// Rules of the compose screen that need no window: action bar wording, link and tag entry, the
// account grid's order, labels and columns, schedule quick picks and the preview panel width.
#include <gtest/gtest.h>

#include "state/composer/composer_state.h"
#include "ui/compose/account_grid.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/composer_action_bar.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/schedule_sheet.h"
#include "widgets/buttons.h"
#include "widgets/composer_budget.h"

#include <QAbstractButton>

namespace tolvara {
namespace {

TEST(ComposeRules, ActionBarHintsAndLabels) {
  ComposerState empty;
  ComposerState written;
  written.text = "Hello";
  struct Case {
    const char* name;
    const ComposerState* state;
    ComposerReadiness readiness;
    std::optional<QString> hint;
    QString label;
  };
  const std::vector<Case> cases = {
      {"empty", &empty, {2, 0, 0}, QString("Write something or add media first"), "Post to 2"},
      {"no account",
       &written,
       {0, 0, 0},
       QString("Pick at least one account under \"Post to\""),
       "Post"},
      {"one needs attention",
       &written,
       {2, 1, 0},
       QString("1 network needs attention; see the previews"),
       "Post to 3"},
      {"two need attention",
       &written,
       {0, 2, 0},
       QString("2 networks need attention; see the previews"),
       "Post to 2"},
      {"ready with hand-off", &written, {1, 0, 2}, std::nullopt, "Post to 3"},
  };
  for (const auto& c : cases) {
    const auto view = actionBarView(*c.state, c.readiness);
    EXPECT_EQ(view.blockingHint, c.hint) << c.name;
    EXPECT_EQ(view.postLabelLong, c.label) << c.name;
    EXPECT_EQ(view.postTooltip, c.hint.value_or("Ctrl+Enter")) << c.name;
  }
  ComposerState scheduled = written;
  scheduled.scheduledAt = Timestamp(std::chrono::hours(24 * 20000));
  const auto view = actionBarView(scheduled, {1, 0, 0});
  EXPECT_TRUE(view.postLabelLong.startsWith("Schedule for ")) << view.postLabelLong.toStdString();
  EXPECT_EQ(view.postLabelShort, "Schedule");
  EXPECT_EQ(view.postTooltip, "Adds it to the queue");
  EXPECT_FALSE(view.chipLabelShort->startsWith("From "));
  EXPECT_EQ(ComposerActionBar::formFor(600, false, true), ComposerActionBar::Form::tight);

  // The chip and the button read the time on the clock the user has, like every other time.
  const QDateTime evening(QDate(2031, 3, 4), QTime(21, 5));
  scheduled.scheduledAt = Timestamp(std::chrono::milliseconds(evening.toMSecsSinceEpoch()));
  const struct {
    bool use24Hour;
    const char* clock;
  } clocks[] = {{true, "21:05"}, {false, "9:05 PM"}};
  for (const auto& c : clocks) {
    const auto timed = actionBarView(scheduled, {1, 0, 0}, c.use24Hour);
    EXPECT_EQ(timed.chipLabelShort->toStdString(), std::string("Mar 4, ") + c.clock);
    EXPECT_EQ(timed.chipLabelLong->toStdString(), std::string("Tue, Mar 4, ") + c.clock);
    EXPECT_EQ(timed.postLabelLong.toStdString(), std::string("Schedule for Tue ") + c.clock);
  }
  EXPECT_EQ(ComposerActionBar::formFor(600, false, false), ComposerActionBar::Form::roomy);
  EXPECT_EQ(ComposerActionBar::formFor(900, true, false), ComposerActionBar::Form::compact);
}

TEST(ComposeRules, LinksAndTags) {
  EXPECT_EQ(prettyLink("https://www.example.com/"), "example.com");
  EXPECT_EQ(prettyLink("https://www.example.com/" + QString(40, 'a')),
            "example.com/" + QString(23, 'a') + "…");
  EXPECT_EQ(prettyLink("not a link"), "not a link");
  EXPECT_EQ(normalizedLinkEntry("example.com/page"), QString("https://example.com/page"));
  EXPECT_EQ(normalizedLinkEntry("  "), QString());
  EXPECT_FALSE(normalizedLinkEntry("localhost").has_value());
  EXPECT_FALSE(normalizedLinkEntry("ftp://example.com").has_value());
  EXPECT_FALSE(normalizedLinkEntry("javascript://example.com/%0Aalert(1)").has_value());
  EXPECT_EQ(committedTags({}, "#one,  ##two three"), (QStringList{"one", "two", "three"}));
  EXPECT_EQ(committedTags({"one"}, "ONE, four"), (QStringList{"one", "four"}));
}

ConnectedAccount account(const std::string& id, const std::string& platform,
                         const std::string& name, std::optional<std::string> handle) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.displayName = name;
  a.handle = std::move(handle);
  return a;
}

TEST(ComposeRules, AccountGridLabelsOrderAndColumns) {
  const auto fedi =
      std::vector<ConnectedAccount>{account("a", "mastodon", "Ada", "ada@social.example"),
                                    account("b", "mastodon", "Ada", "bob@social.example")};
  const auto handles = accountGridHandles(fedi);
  EXPECT_EQ(handles.at("a"), "ada");
  EXPECT_EQ(handles.at("b"), "bob");
  const auto blank = std::vector<ConnectedAccount>{account("x", "x", "", std::nullopt),
                                                   account("y", "x", "", std::nullopt)};
  EXPECT_EQ(accountGridIdentities(blank).at("x"), "Account 1");
  EXPECT_EQ(accountGridIdentities(blank).at("y"), "Account 2");
  EXPECT_TRUE(accountGridIdentities({fedi[0]}).empty());
  const auto longOnes =
      std::vector<ConnectedAccount>{account("p", "bluesky", "P", "abcdefghijklmnopqrstABC"),
                                    account("q", "bluesky", "Q", "abcdefghijklmnopqrstXYZ")};
  EXPECT_EQ(accountGridHandles(longOnes).at("p"), "…ABC");
  const auto shortShare = std::vector<ConnectedAccount>{
      account("p", "bluesky", "P", "abcdefghiJKL"), account("q", "bluesky", "Q", "abcdefghiXYZ")};
  EXPECT_EQ(accountGridHandles(shortShare).at("p"), "abcdefghiJKL");

  const auto ordered =
      orderedForAccountGrid({account("1", "art", "", {}), account("2", "x", "", {}),
                             account("3", "bsky", "", {}), account("4", "x", "", {})},
                            [](const ConnectedAccount& a) { return a.platformId == "art"; });
  std::vector<std::string> ids;
  for (const auto& a : ordered) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "4", "3", "1"}));

  EXPECT_EQ(accountGridColumns(AccountGridForm::tiles, 300, 0), 5);
  EXPECT_EQ(accountGridColumns(AccountGridForm::tiles, 100, 0), 2);
  EXPECT_EQ(accountGridColumns(AccountGridForm::names, 400, 80), 4);  // minimum 90
  EXPECT_EQ(accountGridColumns(AccountGridForm::names, 400, 20), 5);  // minimum 72
  EXPECT_DOUBLE_EQ(accountGridCellWidth(300, 5), (300 - 16) / 5.0);

  AccountEntry art;
  art.artSite = true;
  AccountEntry posting;
  posting.selected = true;
  AccountEntry idle;
  EXPECT_FALSE(accountCountLabel({art}).has_value());
  EXPECT_EQ(accountCountLabel({art, posting, idle}), QString("1 of 2"));
}

TEST(ComposeRules, QuickPicksAndQuarterHours) {
  const QTimeZone berlin("Europe/Berlin");
  const auto at = [&](int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin);
  };
  EXPECT_EQ(roundUpToQuarter(at(2026, 6, 10, 10, 7, 30).addSecs(3600)), at(2026, 6, 10, 11, 15));
  EXPECT_EQ(roundUpToQuarter(at(2026, 6, 10, 11, 0)), at(2026, 6, 10, 11, 0));
  const auto labels = [&](const QDateTime& now) {
    QStringList out;
    for (const auto& p : scheduleQuickPicks(now, berlin)) out << p.label;
    return out;
  };
  EXPECT_FALSE(labels(at(2026, 6, 10, 18, 56)).contains("This evening"));
  EXPECT_TRUE(labels(at(2026, 6, 10, 18, 54)).contains("This evening"));
  // 15 June 2026 is a Monday: next Monday is a week later; on Sunday it is tomorrow.
  const auto nextMonday = [&](const QDateTime& now) {
    for (const auto& p : scheduleQuickPicks(now, berlin))
      if (p.label == "Next Monday") return p.moment;
    return QDateTime();
  };
  EXPECT_EQ(nextMonday(at(2026, 6, 15, 10, 0)), at(2026, 6, 22, 9, 0));
  EXPECT_EQ(nextMonday(at(2026, 6, 14, 10, 0)), at(2026, 6, 15, 9, 0));
  EXPECT_FALSE(scheduleTimeAccepted(at(2026, 6, 10, 10, 0, 59), at(2026, 6, 10, 10, 0)));
  EXPECT_TRUE(scheduleTimeAccepted(at(2026, 6, 10, 10, 1), at(2026, 6, 10, 10, 0)));
}

TEST(ComposeRules, PreviewPanelWidthAndBudget) {
  EXPECT_EQ(ComposeScreen::previewPanelWidthFor(2000), 580);
  EXPECT_EQ(ComposeScreen::previewPanelWidthFor(1200), 408);
  EXPECT_EQ(ComposeScreen::previewPanelWidthFor(1000), 380);
  const auto view =
      budgetView({{"X", 280, 100, 1}, {"Bluesky", 300, 290, 1}, {"Mastodon", 500, 10, 1}});
  EXPECT_EQ(view.summary, "Bluesky · 10 left");
  EXPECT_EQ(view.used, 290);
  const auto thread = budgetView({{"X", 280, 600, 3}, {"Bluesky", 300, 290, 1}});
  EXPECT_EQ(thread.summary, "X → 3-part thread");
  EXPECT_EQ(thread.parts, 3);
  EXPECT_FALSE(budgetView({}).visible);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST(ScheduleSheet, RefusesTimesUnderAMinuteAheadAndAnswersTheChoice) {
  const QDateTime now = QDateTime::currentDateTime();
  ScheduleSheet sheet(now.addSecs(30), now, true);
  EXPECT_TRUE(sheet.tooClose());
  EXPECT_FALSE(sheet.confirmButton()->isEnabled());
  EXPECT_EQ(sheet.confirmButton()->text(), "Pick a future time");
  sheet.setNow(now.addSecs(-3600));
  EXPECT_FALSE(sheet.tooClose());
  EXPECT_TRUE(sheet.confirmButton()->text().startsWith("Schedule for "));
  sheet.confirmButton()->click();
  EXPECT_EQ(sheet.choice().kind, ScheduleChoice::Kind::moment);
  EXPECT_EQ(sheet.choice().moment, now.addSecs(30));

  ScheduleSheet fresh(std::nullopt, now, true);
  EXPECT_EQ(fresh.picked(), roundUpToQuarter(now.addSecs(3600)));
  EXPECT_EQ(fresh.findChild<QWidget*>("schedule-remove"), nullptr);
  ScheduleSheet existing(now.addDays(1), now, true);
  auto* remove = existing.findChild<QAbstractButton*>("schedule-remove");
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_EQ(existing.choice().kind, ScheduleChoice::Kind::cleared);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST(ComposeBudget, CountsEachTextOnceAmongNetworksThatCountAlike) {
  const auto preview = [](const std::string& id, const std::string& name, int max,
                          CountingRule rule, const std::string& text) {
    TargetPreview p;
    p.account.id = id;
    p.descriptor.displayName = name;
    p.descriptor.text.maxLength = max;
    p.descriptor.text.counting = rule;
    p.variant.text = text;
    return p;
  };
  BudgetCounter counter;
  const std::vector<TargetPreview> previews = {
      preview("a", "One", 300, CountingRule::graphemes, "héllo 👋🏽"),
      preview("b", "Two", 500, CountingRule::graphemes, "héllo 👋🏽"),
      preview("c", "Three", 280, CountingRule::utf16, "héllo 👋🏽")};
  const auto first = counter.records(previews);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(counter.counted(), 2);
  EXPECT_EQ(first[0].used, 7);
  EXPECT_EQ(first[1].used, 7);
  EXPECT_EQ(first[2].used, 10);
  counter.records(previews);  // nothing changed: nothing is counted again
  EXPECT_EQ(counter.counted(), 2);
}

}  // namespace
}  // namespace tolvara
