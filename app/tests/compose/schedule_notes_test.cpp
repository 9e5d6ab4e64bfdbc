// The schedule notes: which targets they speak of and how they are labelled, the sentences for
// turned-off accounts, night-time hand-offs, sign-ins that end before the post and networks that
// hold the post, their order, the rows shown in the schedule sheet of the application, and
// screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <cstdio>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_settings.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/compose/schedule_notes_view.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using namespace std::chrono;
using testing_support::ComposeFixture;
using testing_support::whenModal;

// 2026-12-14 00:00 UTC; the wording reads moments in UTC.
const Timestamp kDay = Timestamp{} + sys_days{year{2026} / 12 / 14}.time_since_epoch();
const Timestamp kNow = kDay + hours(8);

ScheduleNoteWording utcWording() {
  ScheduleNoteWording w;
  const auto hourOf = [](Timestamp t) {
    return static_cast<int>(duration_cast<hours>(t.time_since_epoch()).count() % 24);
  };
  w.hour = hourOf;
  w.clock = [hourOf](Timestamp t) {
    const auto minute = duration_cast<minutes>(t.time_since_epoch()).count() % 60;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hourOf(t), static_cast<int>(minute));
    return std::string(text);
  };
  w.date = [](Timestamp t) {
    return "day " + std::to_string(duration_cast<days>(t - kDay).count());
  };
  return w;
}

ScheduleNoteTarget target(const std::string& label, PlatformTier tier, Timestamp at,
                          bool held = false) {
  ScheduleNoteTarget t;
  t.account.id = label;
  t.account.platformId = label;
  t.account.tier = tier;
  t.label = label;
  t.at = at;
  if (!held) t.hold.refusal = ScheduleHoldRefusal::notOffered;
  return t;
}

std::vector<ScheduleNote> notesOf(const std::vector<ScheduleNoteTarget>& targets,
                                  bool tray = false) {
  return scheduleNotes(targets, utcWording(), tray, ScheduleDevice::desktop, kNow);
}

std::vector<ScheduleNoteKind> kindsOf(const std::vector<ScheduleNote>& notes) {
  std::vector<ScheduleNoteKind> kinds;
  for (const auto& n : notes) kinds.push_back(n.kind);
  return kinds;
}

TEST(ScheduleNotes, NoTargetsGiveTheDeviceSentenceAlone) {
  const auto notes = notesOf({});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], (ScheduleNote{ScheduleNoteKind::deviceOn, ScheduleNoteTone::info,
                                    "Keep TOLVARA running with its window open and it goes out "
                                    "on time.",
                                    0}));
}

TEST(ScheduleNotes, TurnedOffAccountsAreNamedTogether) {
  struct Case {
    std::vector<std::string> labels;
    std::string text;
  };
  const std::vector<Case> cases{
      {{"Mastodon"}, "Mastodon is turned off, so this post skips it."},
      {{"Mastodon", "Bluesky", "Threads"},
       "Mastodon, Bluesky and Threads are turned off, so this post skips them."},
  };
  for (const auto& c : cases) {
    std::vector<ScheduleNoteTarget> targets;
    for (const auto& label : c.labels) {
      targets.push_back(target(label, PlatformTier::openApi, kNow + hours(2)));
      targets.back().account.enabled = false;
    }
    const auto notes = notesOf(targets);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, ScheduleNoteKind::turnedOff);
    EXPECT_EQ(notes[0].text, c.text);
    EXPECT_EQ(notes[0].count, static_cast<int>(c.labels.size()));
  }
}

TEST(ScheduleNotes, HandOffsAtNightNeedATap) {
  const auto notes =
      notesOf({target("Instagram", PlatformTier::handoff, kDay + hours(23) + minutes(30)),
               target("TikTok", PlatformTier::handoff, kDay + days(1) + hours(6) + minutes(10)),
               target("YouTube", PlatformTier::handoff, kDay + days(1) + hours(7))});
  std::vector<std::string> night;
  for (const auto& n : notes)
    if (n.kind == ScheduleNoteKind::nightTimeTap) night.push_back(n.text);
  EXPECT_EQ(night,
            (std::vector<std::string>{"Instagram: this lands at 23:30 and needs you to click.",
                                      "TikTok: this lands at 06:10 and needs you to click."}));
  EXPECT_EQ(notes.back().text, "Instagram, TikTok and YouTube: you get a reminder to click Post.");
}

TEST(ScheduleNotes, ASignInThatEndsBeforeThePostIsNamed) {
  const auto withSignIn = [](Timestamp at, Timestamp expires) {
    auto t = target("Threads", PlatformTier::byokApi, at);
    SignInStatus status;
    status.expiresAt = expires;
    t.signIn = status;
    return t;
  };
  struct Case {
    const char* name;
    ScheduleNoteTarget target;
    std::vector<ScheduleNoteKind> kinds;
  };
  const std::vector<Case> cases{
      {"ends first",
       withSignIn(kDay + days(2) + hours(10), kDay + days(2) + hours(9)),
       {ScheduleNoteKind::signInEndsFirst, ScheduleNoteKind::deviceOn}},
      {"ends after",
       withSignIn(kDay + days(2) + hours(8), kDay + days(2) + hours(9)),
       {ScheduleNoteKind::deviceOn}},
      {"ended yesterday",
       withSignIn(kDay + days(2), kDay - hours(10)),
       {ScheduleNoteKind::signInEnded, ScheduleNoteKind::deviceOn}},
  };
  for (const auto& c : cases) EXPECT_EQ(kindsOf(notesOf({c.target})), c.kinds) << c.name;
  const auto first = notesOf({cases[0].target})[0];
  EXPECT_EQ(first.text,
            "Threads's sign-in ends day 2, before this post. Reconnect it first or this post "
            "fails there.");
  EXPECT_EQ(first.tone, ScheduleNoteTone::danger);
  EXPECT_EQ(notesOf({cases[2].target})[0].text,
            "Threads needs reconnecting now, or this post fails there.");

  // The network's own deadline comes before the sign-in's end.
  auto deadline = withSignIn(kDay + days(9), kDay + days(20));
  deadline.policy.hardDeadline = kDay + days(5);
  deadline.policy.earlyRevocationPossible = true;
  EXPECT_EQ(notesOf({deadline})[0].text,
            "Threads stops accepting this way of signing in on day 5 at the latest, before this "
            "post. Reconnect it first or this post fails there.");
}

TEST(ScheduleNotes, HeldPostsAreNamedOnlyAsHeldAndNotesAreSorted) {
  auto off = target("Reddit", PlatformTier::openApi, kNow + hours(3));
  off.account.enabled = false;
  const auto notes = notesOf({target("Mastodon", PlatformTier::openApi, kNow + hours(3), true),
                              target("Bluesky", PlatformTier::openApi, kNow + hours(3)),
                              target("Nostr", PlatformTier::openApi, kNow + hours(3)),
                              target("Telegram", PlatformTier::openApi, kNow + hours(3)),
                              target("Instagram", PlatformTier::handoff, kNow + hours(3)), off},
                             true);
  EXPECT_EQ(kindsOf(notes), (std::vector<ScheduleNoteKind>{
                                ScheduleNoteKind::turnedOff, ScheduleNoteKind::deviceOn,
                                ScheduleNoteKind::heldByPlatform, ScheduleNoteKind::handoff}));
  EXPECT_EQ(notes[1].text,
            "Bluesky, Nostr and Telegram: keep TOLVARA running (it stays in the tray when you "
            "close the window) and it goes out on time.");
  EXPECT_EQ(notes[2].text,
            "TOLVARA hands this post to Mastodon, which publishes it even if this device is off. "
            "If it refuses, the post stays on this device.");
}

TEST(ScheduleNotes, TargetsAreLabelledByNetworkAndHandleWhenShared) {
  ComposeFixture f;
  const auto make = [](const std::string& id, const std::string& platform,
                       const std::string& handle) {
    ConnectedAccount a;
    a.id = id;
    a.platformId = platform;
    a.handle = handle;
    a.displayName = id;
    return a;
  };
  ScheduleNoteSources sources;
  sources.accounts = {make("a", "mastodon", "@a@one.social"),
                      make("b", "mastodon", "@b@two.social"),
                      make("c", "bluesky", "@c.bsky.social"), make("d", "telegram", "@d")};
  sources.registry = f.services->registry();
  sources.now = kNow;
  sources.delegateSchedules = false;
  Post post;
  post.scheduledAt = kNow + hours(5);
  for (const auto& account : sources.accounts) {
    PostTarget t;
    t.accountId = account.id;
    post.targets.push_back(t);
  }
  post.targets[3].status = TargetStatus::published;
  const auto targets = scheduleNoteTargets(post, sources);
  std::vector<std::string> labels;
  for (const auto& t : targets) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Mastodon (@a@one.social)",
                                              "Mastodon (@b@two.social)", "Bluesky"}));
  EXPECT_EQ(targets[0].hold.refusal, ScheduleHoldRefusal::notOffered);

  post.scheduledAt.reset();
  post.targets[2].overrides.scheduledAt = kNow + hours(1);
  const auto timed = scheduleNoteTargets(post, sources);
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_EQ(timed[0].label, "Bluesky");
  EXPECT_EQ(timed[0].at, kNow + hours(1));
}

TEST(ScheduleNotes, TheScheduleSheetOfTheApplicationListsThem) {
  ComposeFixture f;
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  f.composer().setText("Later today");
  f.settle();
  QAbstractButton* schedule = nullptr;
  for (auto* b : app->findChildren<QAbstractButton*>("composer-schedule"))
    if (b->isVisible()) schedule = b;
  ASSERT_NE(schedule, nullptr);
  QStringList shown;
  whenModal<SheetDialog>([&](SheetDialog* dialog) {
    if (auto* notes = dialog->findChild<QWidget*>("schedule-notes"))
      for (auto* text : notes->findChildren<QLabel*>("schedule-note-text")) shown << text->text();
    dialog->reject();
  });
  QTest::mouseClick(schedule, Qt::LeftButton);
  ASSERT_FALSE(shown.isEmpty());
  // The last note is about this desktop or the hand-offs; every note is a whole sentence.
  for (const auto& text : shown) EXPECT_TRUE(text.endsWith('.')) << text.toStdString();
  delete app;
}

TEST(ScheduleNotes, Screenshots) {
  auto ending = target("Threads", PlatformTier::byokApi, kDay + days(2) + hours(10));
  SignInStatus status;
  status.expiresAt = kDay + days(2);
  ending.signIn = status;
  auto off = target("Reddit", PlatformTier::openApi, kNow + hours(3));
  off.account.enabled = false;
  const auto notes =
      notesOf({ending, off, target("Mastodon", PlatformTier::openApi, kNow + hours(3), true),
               target("Bluesky", PlatformTier::openApi, kNow + hours(3)),
               target("Instagram", PlatformTier::handoff, kDay + hours(23))});
  testing_support::forEachScreenshotSetting([&](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    QWidget frame;
    frame.setStyleSheet(QStringLiteral("background: %1;").arg(currentTheme().tl.surface.name()));
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(new ScheduleNotesView(notes, &frame));
    layout->addStretch(1);
    const QImage shot = renderZoomed(&frame, QSize(std::min(width, 640), 420), zoom);
    testing_support::saveScreenshot(shot, "schedule-notes", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    for (const char* network : {"Threads", "Reddit", "Instagram"})
      testing_support::expectShowsText(&frame, QString::fromUtf8(network));
    testing_support::expectNothingPastTheRightEdge(&frame);
  });
}

}  // namespace
}  // namespace tolvara
