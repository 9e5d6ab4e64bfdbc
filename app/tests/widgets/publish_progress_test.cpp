// The publishing progress widgets: the post's figure, one network's line with its once-a-second
// refresh, the run status over the real notifiers, and the background-run note over a journal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/app_storage.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "storage/publish_journal.h"
#include "state/app_settings.h"
#include "support/wait_until.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/publish_progress.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

const Timestamp kStart{std::chrono::seconds(1'780'000'000)};

TargetProgress targetAt(const std::string& account, std::optional<ProgressStage> stage,
                        std::optional<std::int64_t> permille = std::nullopt) {
  TargetProgress t;
  t.accountId = account;
  t.name = "Mastodon";
  t.stage = stage;
  t.permille = permille;
  t.stageStartedAt = kStart;
  return t;
}

TEST(PublishProgress, PostFigure) {
  PostProgress progress;
  progress.postId = "p1";
  progress.permille = 425;
  progress.posted = 1;
  progress.total = 3;
  PostProgressFigure figure(progress);
  EXPECT_EQ(figure.findChild<QLabel*>("post-progress-posted")->text(), "Posted to 1 of 3");
  EXPECT_EQ(figure.findChild<QLabel*>("post-progress-percent")->text(), "42%");
  auto* bar = figure.findChild<ProgressBarLine*>("post-progress-bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), 5);
  EXPECT_DOUBLE_EQ(*bar->fraction(), 0.425);
  EXPECT_EQ(figure.accessibleName(), "Post progress, 42%");
  progress.permille = 1000;
  progress.posted = 3;
  figure.setProgress(progress);
  EXPECT_EQ(figure.accessibleName(), "Post progress, 100%");
  EXPECT_DOUBLE_EQ(*bar->fraction(), 1.0);
}

TEST(PublishProgress, TargetLineFollowsTheStageAndItsClock) {
  Timestamp now = kStart + std::chrono::seconds(7);
  const Clock clock = [&] { return now; };
  TargetProgressLine line(targetAt("acc-1", ProgressStage::posting, 500), std::nullopt, clock);
  EXPECT_EQ(line.objectName(), "target-progress-acc-1");
  auto* bar = line.findChild<ProgressBarLine*>("target-progress-bar-acc-1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->height(), 3);
  EXPECT_TRUE(line.stageText().endsWith(" · 0:07")) << line.stageText().toStdString();
  EXPECT_TRUE(line.refreshing());
  EXPECT_TRUE(line.findChild<QWidget*>("progress-spinner")->isVisibleTo(&line));
  now = kStart + std::chrono::seconds(9);
  QTest::qWait(1100);
  EXPECT_TRUE(line.stageText().endsWith(" · 0:09")) << line.stageText().toStdString();

  // A hand-off has no running time; a finished target neither turns nor refreshes.
  line.setTarget(targetAt("acc-1", ProgressStage::handingOff), std::nullopt);
  EXPECT_EQ(line.stageText(), "Waiting for you");
  EXPECT_FALSE(line.refreshing());
  auto done = targetAt("acc-1", ProgressStage::posting, 1000);
  done.outcome = TargetOutcome::published;
  line.setTarget(done, std::nullopt);
  EXPECT_FALSE(line.refreshing());
  EXPECT_FALSE(line.findChild<QWidget*>("progress-spinner")->isVisibleTo(&line));

  const std::vector<std::pair<std::optional<ProgressStage>, bool>> runningTime = {
      {std::nullopt, false},
      {ProgressStage::reading, true},
      {ProgressStage::uploading, true},
      {ProgressStage::serverProcessing, true},
      {ProgressStage::handingOff, false},
  };
  for (const auto& [stage, shows] : runningTime)
    EXPECT_EQ(targetShowsRunningTime(targetAt("x", stage)), shows);
}

TEST(PublishProgress, BackgroundNoteReadsTheJournal) {
  Timestamp now = kStart;
  const Clock clock = [&] { return now; };
  std::shared_ptr<PublishJournal> journal = PublishJournal::inMemory(Logger("journal"), clock);
  journal->record("p1");
  {
    BackgroundRunNote note("p1", journal, clock);
    bool checked = false;
    QObject::connect(&note, &BackgroundRunNote::checked, [&] { checked = true; });
    ASSERT_TRUE(waitUntil([&] { return checked; }));
    EXPECT_TRUE(note.showing());
  }
  now = kStart + std::chrono::seconds(121);  // the run's heartbeat went quiet
  BackgroundRunNote stale("p1", journal, clock);
  bool checked = false;
  QObject::connect(&stale, &BackgroundRunNote::checked, [&] { checked = true; });
  ASSERT_TRUE(waitUntil([&] { return checked; }));
  EXPECT_FALSE(stale.showing());
  BackgroundRunNote other("p2", journal, clock);
  checked = false;
  QObject::connect(&other, &BackgroundRunNote::checked, [&] { checked = true; });
  ASSERT_TRUE(waitUntil([&] { return checked; }));
  EXPECT_FALSE(other.showing());
}

// The demo workspace's services, for the run status over the real notifiers.
struct DemoServices {
  QTemporaryDir home;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  QObject guard;
  std::unique_ptr<AppServices> services;
  DemoServices() {
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    AppServicesOptions options;
    options.keychain = std::make_shared<InMemoryKeychainBackend>();
    auto opened = openAppStorage();
    auto storage = std::make_shared<AppStorage>(opened->root(), [](std::chrono::milliseconds) {});
    AppServices::create(
        WorkspaceMode::demo, storage, &guard,
        [&](std::unique_ptr<AppServices> s) { services = std::move(s); }, [](const QString&) {},
        options);
    waitUntil([&] { return services != nullptr; });
  }
  ~DemoServices() {
    services.reset();
    qputenv("XDG_DATA_HOME", previous);
  }
};

TEST(PublishProgress, RunStatusFollowsTheRun) {
  DemoServices demo;
  ASSERT_NE(demo.services, nullptr);
  AppServices& services = *demo.services;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* status = new PublishRunStatus(services, "p1", &window);
  layout->addWidget(status);
  window.show();
  QApplication::processEvents();
  EXPECT_FALSE(status->isVisible());  // not being published

  auto signal = std::make_shared<CancellationSignal>();
  services.activePublishing()->begin("p1", signal);
  EXPECT_TRUE(status->isVisible());
  EXPECT_NE(status->findChild<PublishGettingReady*>(), nullptr);
  EXPECT_EQ(status->findChild<PostProgressFigure*>(), nullptr);

  auto tracker = services.publishProgress()->begin("p1");
  PlannedTarget target;
  target.accountId = "acc-1";
  target.name = "Mastodon";
  tracker->plan({target});
  ProgressEvent event;
  event.stage = ProgressStage::posting;
  event.at = services.clock()();
  tracker->event("acc-1", event);
  ASSERT_TRUE(waitUntil([&] { return status->findChild<PostProgressFigure*>() != nullptr; }));
  EXPECT_EQ(status->findChild<PublishGettingReady*>(), nullptr);
  auto* stage = status->findChild<QLabel*>("publish-run-stage");
  ASSERT_NE(stage, nullptr);
  EXPECT_FALSE(stage->text().isEmpty());
  EXPECT_NE(status->findChild<ProgressBarLine*>("post-progress-bar"), nullptr);

  services.activePublishing()->end("p1", signal);
  services.publishProgress()->end("p1", tracker);
  EXPECT_FALSE(status->isVisible());
  EXPECT_EQ(status->findChild<PostProgressFigure*>(), nullptr);
}

TEST(PublishProgress, Screenshots) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    PostProgress progress;
    progress.permille = 425;
    progress.posted = 1;
    progress.total = 3;
    column->addWidget(new PublishGettingReady(&page));
    column->addWidget(new PostProgressFigure(progress, &page));
    const Clock clock = [] { return kStart + std::chrono::seconds(74); };
    auto uploading = targetAt("a", ProgressStage::uploading, 310);
    uploading.name = "Bluesky";
    column->addWidget(new TargetProgressLine(uploading, std::nullopt, clock, &page));
    column->addWidget(new TargetProgressLine(targetAt("b", ProgressStage::posting, 800),
                                             std::nullopt, clock, &page));
    column->addWidget(new TargetProgressLine(targetAt("c", ProgressStage::handingOff), std::nullopt,
                                             clock, &page));
    page.resize(420, page.sizeHint().height());
    page.show();
    QApplication::processEvents();
    const QString name = QString("%1/publish-progress-%2.png").arg(folder, dark ? "dark" : "light");
    EXPECT_TRUE(page.grab().save(name)) << name.toStdString();
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
