// The activity page and its parts: chip states, tooltips and taps, the error advice, the error
// dialog, the week's figures and trend line, filters, the footer's buttons, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "post_screens_fixture.h"
#include "post_screens_posts.h"
#include "state/providers.h"
#include "support/screenshots.h"
#include "ui/posts/activity_screen.h"
#include "ui/posts/target_chip.h"
#include "ui/settings/settings_links.h"
#include "widgets/failure_text.h"
#include "widgets/page_layout.h"
#include "widgets/surfaces.h"
#include "widgets/target_status_look.h"
#include "widgets/time_formatting.h"

namespace tolvara {
namespace {

using testing_support::applyLook;
using testing_support::PostScreensFixture;
using testing_support::postWith;
using testing_support::waitUntil;
using TS = TargetStatus;

PublishError errorOf(PublishErrorKind kind, std::string message = "It went wrong.") {
  PublishError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

TEST(TargetChipRules, StatesHaveTheirLabelAndTone) {
  struct Case {
    TS status;
    const char* label;
    Tone tone;
  };
  for (const Case& c :
       {Case{TS::pending, "Queued", Tone::neutral}, Case{TS::publishing, "Posting", Tone::info},
        Case{TS::published, "Live", Tone::success}, Case{TS::failed, "Failed", Tone::danger},
        Case{TS::awaitingHandoff, "Click to post", Tone::warning},
        Case{TS::handedOff, "Handed off", Tone::success},
        Case{TS::skipped, "Skipped", Tone::neutral},
        Case{TS::heldByPlatform, "Held by platform", Tone::accent},
        Case{TS::cancelled, "Cancelled", Tone::neutral}}) {
    EXPECT_EQ(targetStatusLook(c.status).label, c.label);
    EXPECT_EQ(targetStatusLook(c.status).tone, c.tone) << c.label;
  }
}

TEST(TargetChipRules, AdviceFollowsTheFirstMatchingRule) {
  using K = PublishErrorKind;
  auto with = [](PublishError e, auto change) {
    change(e);
    return e;
  };
  struct Case {
    std::optional<PublishError> error;
    const char* starts;
  };
  const std::vector<Case> cases{
      {with(errorOf(K::auth), [](auto& e) { e.notAllowed = true; }), "The network does not allow"},
      {with(errorOf(K::network),
            [](auto& e) {
              e.uploadInterrupted = true;
              e.retryable = true;
            }),
       "A slow connection or the server"},
      {with(errorOf(K::network), [](auto& e) { e.uploadInterrupted = true; }),
       "Look on the site first"},
      {errorOf(K::auth), "The sign-in expired or was revoked"},
      {errorOf(K::quota), "A posting limit was reached."},
      {errorOf(K::validation), "The platform rejected the content."},
      {with(errorOf(K::network), [](auto& e) { e.uploadInterrupted = false; }),
       "This is usually temporary"},
      {errorOf(K::configuration), "Something needs setting up first"},
      {errorOf(K::unsupported), "This account type cannot do that."},
      {errorOf(K::cancelled), "Publishing was cancelled before"},
      {errorOf(K::platform), "Retry, and if it keeps failing"},
      {std::nullopt, "Retry, and if it keeps failing"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(targetErrorAdvice(c.error).startsWith(c.starts))
        << c.starts << " / " << targetErrorAdvice(c.error).toStdString();
}

PostTarget targetWith(TS status, std::optional<PublishResult> result = std::nullopt) {
  PostTarget t;
  t.accountId = "demo-mastodon";
  t.status = status;
  t.result = std::move(result);
  return t;
}

TEST(TargetChipRules, TooltipsAndTaps) {
  const TimeFormatting time(false, true);
  const auto live = PublishResult::ok("1", {.remoteUrl = "https://social.example/@a/1"});
  const auto failed = PublishResult::failure(errorOf(PublishErrorKind::quota, "Cap reached."));
  PublishPartialDetails partial;
  partial.threadRemoteIds = {"1"};
  const auto partlyLive =
      PublishResult::partialFailure(errorOf(PublishErrorKind::network), "1", std::nullopt, partial);
  Post post = postWith("p", PostStatus::partial);
  struct Case {
    PostTarget target;
    QString tooltip;
    TargetChipTap tap;
  };
  const std::vector<Case> cases{
      {targetWith(TS::published, live), "Open on Mastodon", TargetChipTap::openLink},
      {targetWith(TS::published), "Mastodon: Live", TargetChipTap::none},
      {targetWith(TS::awaitingHandoff), "Finish on Mastodon", TargetChipTap::handoff},
      {targetWith(TS::failed, failed), "Cap reached.", TargetChipTap::error},
      {targetWith(TS::failed), "Failed", TargetChipTap::error},
      {targetWith(TS::cancelled), "You cancelled this before it reached Mastodon",
       TargetChipTap::error},
      {targetWith(TS::cancelled, partlyLive), "It went wrong.", TargetChipTap::none},
      {targetWith(TS::heldByPlatform), "Mastodon publishes this itself at the scheduled time",
       TargetChipTap::none},
      {targetWith(TS::skipped), "Mastodon: Skipped", TargetChipTap::none},
  };
  // A network's message is shown cleaned of addresses, ports and request echoes.
  const auto leaky = PublishResult::failure(errorOf(
      PublishErrorKind::network, "Refused by 10.0.0.7:8443 at https://api.example.com:8443/v1/x"));
  const QString leakyTip = targetChipTooltip(post, targetWith(TS::failed, leaky), "Mastodon", time);
  EXPECT_EQ(leakyTip, cleanFailureText(leaky.error->message));
  for (const char* hidden : {"10.0.0.7", "8443", "/v1/x"})
    EXPECT_FALSE(leakyTip.contains(hidden)) << leakyTip.toStdString();
  for (const auto& c : cases) {
    EXPECT_EQ(targetChipTooltip(post, c.target, "Mastodon", time), c.tooltip);
    EXPECT_EQ(targetChipTap(c.target), c.tap) << c.tooltip.toStdString();
  }
  // A pending target of a post with times per account says when it goes out.
  Post timed = postWith("t", PostStatus::scheduled, {}, testing_support::minutesFromNow(600));
  PostTarget own = targetWith(TS::pending);
  own.overrides.scheduledAt = testing_support::minutesFromNow(60 * 24 * 3);
  timed.targets = {own};
  EXPECT_TRUE(targetChipTooltip(timed, own, "Mastodon", time).startsWith("Mastodon goes out "));
}

TEST(ActivityRules, WeekFiguresAndSeries) {
  const QDateTime now = QDateTime::currentDateTime();
  const auto ago = [&](int hours) {
    return Timestamp(std::chrono::milliseconds(now.addSecs(-3600LL * hours).toMSecsSinceEpoch()));
  };
  Post a = postWith("a", PostStatus::published, {{"m", TS::published}, {"b", TS::handedOff}});
  a.updatedAt = ago(1);
  Post b = postWith("b", PostStatus::partial,
                    {{"m", TS::published}, {"b", TS::awaitingHandoff}, {"x", TS::failed}});
  b.updatedAt = ago(24 * 3);
  Post old = postWith("old", PostStatus::failed, {{"m", TS::failed}, {"b", TS::cancelled}});
  old.updatedAt = ago(24 * 10);
  const ActivityStats stats = activityStats({a, b, old}, now);
  EXPECT_EQ(stats.postsThisWeek, 2);
  EXPECT_EQ(stats.networksReached, 3);
  EXPECT_EQ(stats.waiting, 1);
  EXPECT_EQ(stats.failed, 3);  // over every history post, not only this week's
  EXPECT_EQ(stats.postsPerDay[6] + stats.postsPerDay[5], 1);  // a: today (or late yesterday)
  EXPECT_EQ(stats.postsPerDay[3] + stats.postsPerDay[2], 1);  // b: three days back
  EXPECT_EQ(stats.reachedPerDay[3] + stats.reachedPerDay[2], 1);
}

TEST(ActivityRules, TrendLineSpansTheBox) {
  EXPECT_TRUE(activitySparkPath({}, QSizeF(72, 26)).isEmpty());
  EXPECT_TRUE(activitySparkPath({3}, QSizeF(72, 26)).isEmpty());
  const QPainterPath line = activitySparkPath({0, 2, 4}, QSizeF(72, 26));
  EXPECT_EQ(line.elementAt(0).x, 0);
  EXPECT_DOUBLE_EQ(line.elementAt(0).y, 26 - 1.5);  // the smallest value on the bottom line
  const QPointF end = line.currentPosition();
  EXPECT_DOUBLE_EQ(end.x(), 72);
  EXPECT_DOUBLE_EQ(end.y(), 1.5);  // the largest at the top
  const QPainterPath flat = activitySparkPath({0, 0, 0}, QSizeF(72, 26));
  EXPECT_DOUBLE_EQ(flat.boundingRect().top(), 24.5);
}

TEST(ActivityRules, FiltersMatchTheirPosts) {
  const Post waiting = postWith("w", PostStatus::partial, {{"a", TS::awaitingHandoff}});
  const Post failed = postWith("f", PostStatus::failed, {{"a", TS::failed}});
  const Post live = postWith("l", PostStatus::published, {{"a", TS::published}});
  EXPECT_TRUE(activityFilterMatches(ActivityFilter::attention, waiting));
  EXPECT_FALSE(activityFilterMatches(ActivityFilter::attention, failed));
  EXPECT_TRUE(activityFilterMatches(ActivityFilter::failed, failed));
  EXPECT_FALSE(activityFilterMatches(ActivityFilter::failed, live));
  EXPECT_TRUE(activityFilterMatches(ActivityFilter::published, live));
  EXPECT_FALSE(activityFilterMatches(ActivityFilter::published, waiting));
}

struct ActivityFixture : PostScreensFixture {
  ActivityFixture() { clearPosts(); }
  ActivityScreen* open() {
    ActivityScreenHooks hooks;
    hooks.menu.go = [this](const QString& l) { locations.push_back(l); };
    hooks.menu.confirm = [this](QWidget*, const QString& t, const QString&, const QString&, bool) {
      asked.push_back(t);
      return true;
    };
    hooks.targets.openLink = [this](const QString& a) {
      opened.push_back(a);
      return true;
    };
    hooks.targets.reconnect = [this](QWidget*, const std::string& id,
                                     std::function<void(bool)> done) {
      reconnected.push_back(id);
      done(false);
    };
    hooks.notificationsPill = [] {
      auto* pill = new QLabel(QStringLiteral("Notifications off"));
      pill->setObjectName(QStringLiteral("test-notifications-pill"));
      return pill;
    };
    screen = new ActivityScreen(*services, std::move(hooks));
    show(screen);
    return screen;
  }
  ActivityScreen* screen = nullptr;
  std::vector<QString> asked;
  std::vector<QString> opened;
  std::vector<std::string> reconnected;
};

TEST(ActivityScreen, FooterOffersRetryForFailedAndCancelledButNotForAPartlyLiveThread) {
  ActivityFixture f;
  Post mixed = postWith("mixed", PostStatus::failed,
                        {{"demo-mastodon", TS::failed}, {"demo-bluesky", TS::cancelled}});
  Post failedOnly = postWith("failed-only", PostStatus::failed, {{"demo-mastodon", TS::failed}});
  Post partly = postWith("partly", PostStatus::partial, {{"demo-mastodon", TS::published}});
  PublishPartialDetails details;
  details.threadRemoteIds = {"1", "2"};
  PostTarget broken =
      targetWith(TS::cancelled, PublishResult::partialFailure(errorOf(PublishErrorKind::cancelled),
                                                              "1", std::nullopt, details));
  broken.accountId = "demo-bluesky";
  partly.targets.push_back(broken);
  Post handoffs =
      postWith("handoffs", PostStatus::partial,
               {{"demo-instagram", TS::awaitingHandoff}, {"demo-tiktok", TS::awaitingHandoff}});
  f.store({mixed, failedOnly, partly, handoffs});
  f.open();
  auto retryOf = [&](const char* id) {
    auto* card = f.find<QWidget>(QString("post-card-") + id);
    EXPECT_NE(card, nullptr) << id;
    auto* button = card ? card->findChild<QPushButton*>("activity-retry") : nullptr;
    return button ? button->text() : QString();
  };
  EXPECT_EQ(retryOf("mixed"), "Retry");
  EXPECT_EQ(retryOf("failed-only"), "Retry failed");
  EXPECT_EQ(retryOf("partly"), QString());
  auto* handoffCard = f.find<QWidget>("post-card-handoffs");
  ASSERT_NE(handoffCard, nullptr);
  auto* finish = handoffCard->findChild<QAbstractButton*>("activity-finish-handoffs");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->text(), "Finish 2 hand-offs");
  // Three targets need a retry; the partly live thread is not one of them.
  EXPECT_EQ(f.find<QWidget>("stat-failed")->findChild<QLabel*>("stat-value")->text(), "3");
}

TEST(ActivityScreen, ChipsFollowTheTargetsAndOnlySomeAreTappable) {
  ActivityFixture f;
  Post post = postWith("chips", PostStatus::partial,
                       {{"demo-bluesky", TS::heldByPlatform}, {"gone-account", TS::published}});
  PostTarget live = targetWith(
      TS::published, PublishResult::ok("1", {.remoteUrl = "https://social.example/@a/1"}));
  post.targets.push_back(live);
  f.store({post});
  f.open();
  auto* held = f.find<TargetChip>("target-chip-demo-bluesky");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->label(), "Held by platform");
  EXPECT_FALSE(held->tappable());
  EXPECT_EQ(f.find<TargetChip>("target-chip-gone-account"), nullptr);  // account removed
  auto* chip = f.find<TargetChip>("target-chip-demo-mastodon");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->label(), "Live");
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(f.opened, std::vector<QString>{"https://social.example/@a/1"});
}

TEST(ActivityScreen, FiguresFilterWhenTheyCountSomething) {
  ActivityFixture f;
  f.store({postWith("ok", PostStatus::published, {{"demo-mastodon", TS::published}}),
           postWith("wait", PostStatus::partial, {{"demo-instagram", TS::awaitingHandoff}})});
  f.open();
  auto* failedTile = f.find<ActivityStatTile>("stat-failed");
  ASSERT_NE(failedTile, nullptr);
  EXPECT_FALSE(failedTile->tappable());
  QTest::mouseClick(failedTile->findChild<QWidget*>(), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.screen->filter(), ActivityFilter::all);
  auto* waitingTile = f.find<ActivityStatTile>("stat-waiting");
  EXPECT_TRUE(waitingTile->tappable());
  QTest::mouseClick(waitingTile->findChild<TlCard*>(), Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.screen->filter(), ActivityFilter::attention);
  EXPECT_EQ(f.find<QWidget>("post-card-ok"), nullptr);
  EXPECT_NE(f.find<QWidget>("post-card-wait"), nullptr);
  EXPECT_EQ(f.find<QPushButton>("activity-filter-attention")->text(), "Needs you (1)");
  // Nothing published matches: the empty state offers to show all.
  f.screen->setFilter(ActivityFilter::failed);
  f.settle();
  EXPECT_EQ(f.find<QLabel>("empty-state-title")->text(), "Nothing here");
  f.find<QPushButton>("activity-show-all")->click();
  f.settle();
  EXPECT_EQ(f.screen->filter(), ActivityFilter::all);
}

TEST(ActivityScreen, ARunningPostOffersOnlyCancel) {
  ActivityFixture f;
  f.store({postWith("running", PostStatus::publishing,
                    {{"demo-mastodon", TS::publishing}, {"demo-bluesky", TS::failed}})});
  auto signal = std::make_shared<CancellationSignal>();
  f.services->activePublishing()->begin("running", signal);
  f.open();
  auto* card = f.find<QWidget>("post-card-running");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<QPushButton*>("activity-retry"), nullptr);
  auto* cancel = card->findChild<QPushButton*>("activity-cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  cancel->click();
  EXPECT_TRUE(signal->isCancelled());
  f.settle();
  cancel = f.find<QWidget>("post-card-running")->findChild<QPushButton*>("activity-cancel");
  EXPECT_EQ(cancel->text(), "Cancelling…");
  EXPECT_FALSE(cancel->isEnabled());
  f.services->activePublishing()->end("running", signal);
}

TEST(ActivityScreen, EmptyHistorySaysWhatRetentionDoes) {
  ActivityFixture f;
  f.open();
  // The header carries the notifications pill beside its menu.
  auto* header = f.find<PageHeader>("page-header");
  ASSERT_NE(header, nullptr);
  EXPECT_NE(header->findChild<QLabel*>("test-notifications-pill"), nullptr);
  EXPECT_EQ(f.find<QLabel>("empty-state-title")->text(), "No posts yet");
  EXPECT_TRUE(f.find<QLabel>("empty-state-message")->text().startsWith("Posts show up here while"));
  QTest::mouseClick(f.find<QAbstractButton>("activity-write-first"), Qt::LeftButton);
  EXPECT_EQ(f.locations, std::vector<QString>{"/compose"});
}

// Under the default retention a post every network has is deleted at once: with other posts
// listed, the Published filter is empty. It says why and links the setting; under a retention
// that keeps posts (the control) it says only that nothing matches.
TEST(ActivityScreen, AnEmptyFilterSaysWhatTheRetentionDoes) {
  const struct {
    PublishedPostRetention retention;
    QString message;
  } cases[] = {
      {PublishedPostRetention::retainSevenDays, "No posts match this filter."},
      {PublishedPostRetention::discardOnCompletion,
       "Published posts do not stay here: once every network has a post, TOLVARA deletes its "
       "copy (Settings > Activity and history)."},
  };
  for (const auto& c : cases) {
    ActivityFixture f;
    bool saved = false;
    f.services->settingsNotifier()->update(
        [&](const AppSettings& s) { return s.copyWith({.publishedPostRetention = c.retention}); },
        [&](const std::optional<QString>&) { saved = true; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    f.store({postWith("f", PostStatus::failed, {{"demo-mastodon", TS::failed}})});
    f.open();
    QTest::mouseClick(f.find<QPushButton>("activity-filter-published"), Qt::LeftButton);
    f.settle();
    ASSERT_EQ(f.screen->filter(), ActivityFilter::published);
    auto* message = f.find<QLabel>("empty-state-message");
    ASSERT_NE(message, nullptr);
    QTextDocument shown;
    shown.setHtml(message->text());
    EXPECT_EQ(shown.toPlainText(), c.message);
    if (c.retention == PublishedPostRetention::discardOnCompletion) {
      const QString href = message->text().section("href=\"", 1).section('"', 0, 0);
      ASSERT_FALSE(href.isEmpty());
      Q_EMIT message->linkActivated(href);
      EXPECT_EQ(f.locations.back(), settingsSectionLocation("Activity and history"));
      EXPECT_TRUE(f.screen->grab().save(testing_support::screenshotFolder() +
                                        "/activity-published-empty.png"));
    }
  }
}

TEST(ActivityScreen, ClearFailedAsksAndClears) {
  ActivityFixture f;
  f.store({postWith("f1", PostStatus::failed, {{"demo-mastodon", TS::failed}}),
           postWith("f2", PostStatus::failed, {{"demo-mastodon", TS::cancelled}})});
  f.open();
  f.screen->clearFailed();
  EXPECT_EQ(f.asked, std::vector<QString>{"Clear 2 failed posts?"});
  ASSERT_TRUE(waitUntil([&] { return f.toast() == "Cleared 2 failed posts"; }));
  EXPECT_TRUE(waitUntil([&] { return f.services->posts()->items().empty(); }));
}

TEST(TargetErrorDialog, ShowsCleanedPlainDetailsAndOffersReconnectForEndedSignIns) {
  ActivityFixture f;
  PublishError error = errorOf(PublishErrorKind::auth, "<b>Token</b> revoked.");
  error.raw = "{\"error\":\"see https://social.example:8443/oauth?token=abc\"}";
  Post post = postWith("auth", PostStatus::failed);
  post.targets = {targetWith(TS::failed, PublishResult::failure(error))};
  f.store({post});
  f.open();
  QTest::mouseClick(f.find<TargetChip>("target-chip-demo-mastodon"), Qt::LeftButton);
  auto* dialog = f.find<QDialog>("target-error-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("target-error-title")->text(), "Mastodon did not take it");
  auto* message = dialog->findChild<QLabel*>("target-error-message");
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_EQ(message->text(), "<b>Token</b> revoked.");
  EXPECT_TRUE(dialog->findChild<QLabel*>("target-error-advice")->text().startsWith("The sign-in"));
  const QString shown = dialog->findChild<QPlainTextEdit*>("target-error-raw")->toPlainText();
  EXPECT_FALSE(shown.contains("8443")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("token=abc")) << shown.toStdString();
  dialog->findChild<QPushButton*>("target-error-copy")->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), *error.raw);
  ASSERT_NE(dialog->findChild<QPushButton*>("target-error-retry"), nullptr);
  dialog->findChild<QPushButton*>("target-error-reconnect")->click();
  EXPECT_EQ(f.reconnected, std::vector<std::string>{"demo-mastodon"});
}

TEST(TargetErrorDialog, NotAllowedAndCancelledOfferOnlyRetry) {
  ActivityFixture f;
  PublishError refused = errorOf(PublishErrorKind::auth);
  refused.notAllowed = true;
  Post post = postWith("refused", PostStatus::failed);
  post.targets = {targetWith(TS::failed, PublishResult::failure(refused))};
  QDialog* dialog = showTargetError(&f.window, *f.services, post, post.targets[0], "Mastodon");
  EXPECT_EQ(dialog->findChild<QPushButton*>("target-error-reconnect"), nullptr);
  EXPECT_NE(dialog->findChild<QPushButton*>("target-error-retry"), nullptr);
  dialog->close();
  const PostTarget cancelled = targetWith(TS::cancelled);
  dialog = showTargetError(&f.window, *f.services, post, cancelled, "Mastodon");
  EXPECT_EQ(dialog->findChild<QLabel*>("target-error-title")->text(), "Not posted to Mastodon");
  EXPECT_EQ(dialog->findChild<QLabel*>("target-error-message")->text(), "Unknown error");
  EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("target-error-raw"), nullptr);
  dialog->close();
}

TEST(ActivityScreen, Screenshots) {
  for (const bool dark : {false, true}) {
    applyLook(dark);
    for (const int width : {720, 1180}) {
      PostScreensFixture f(width, 900);  // the demo's own posts
      auto* screen = new ActivityScreen(*f.services);
      f.show(screen);
      QTest::qWait(50);
      const QString name = QString("%1/activity-%2-%3.png")
                               .arg(PostScreensFixture::screenshotFolder(), dark ? "dark" : "light")
                               .arg(width);
      EXPECT_TRUE(f.window.grab().toImage().save(name)) << name.toStdString();
    }
  }
  applyLook(false);
}

}  // namespace
}  // namespace tolvara
