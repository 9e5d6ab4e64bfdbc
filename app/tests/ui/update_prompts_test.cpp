// The first-start question about update checks and the update banner, offscreen, over a real
// workspace whose release record comes from a function of the test (no server is asked).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "state/providers.h"
#include "state/update_checks.h"
#include "support/screen_workspace.h"
#include "support/screenshots.h"
#include "support/shown_dialog.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/shell/first_start_prompts.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/update_prompts.h"

namespace tolvara {
namespace {

using testing_support::ScreenWorkspace;
using testing_support::shownDialog;
using testing_support::waitUntil;

void saveShot(const QImage& shot, const QString& name) {
  const QString path = QDir(testing_support::screenshotFolder()).absoluteFilePath(name);
  EXPECT_TRUE(shot.save(path));
  std::printf("screenshot: %s\n", qPrintable(path));
}

void clickOn(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
}

// A real workspace with an update notifier whose download is the test's function and whose
// installation kind the test sets.
struct UpdatesFixture : ScreenWorkspace {
  explicit UpdatesFixture(bool demo = false, int width = 1180)
      : ScreenWorkspace(WorkspaceMode::real, width, 700, [](AppServicesOptions& options) {
          // The workspace's own notifier never reaches a real server either.
          options.updateSource = "https://127.0.0.1:9/latest.json";
        }) {
    UpdateCheckOptions options;
    options.fetch = [this]() -> LatestRelease {
      ++fetches;
      return release;
    };
    options.random = [](std::int64_t) -> std::int64_t { return 0; };
    options.installedByPackageManager = [this] { return packaged; };
    updates = std::make_unique<UpdateCheckNotifier>(*services->settingsNotifier(), demo, options);
  }
  ~UpdatesFixture() override {
    close();
    updates.reset();
  }

  // The answers of the question go to this notifier, as the shell's do to the workspace's.
  FirstStartEnvPtr env() {
    auto e = FirstStartEnv::forServices(*services, {});
    e->updateChecksApply = [this] { return updates->applies(); };
    e->setUpdateCheckMode = [this](UpdateCheckMode mode) { updates->setMode(mode); };
    return e;
  }

  void storeMode(UpdateCheckMode mode) {
    bool done = false;
    services->settingsNotifier()->update(
        [mode](const AppSettings& s) {
          AppSettings next = s;
          next.updateCheck = mode;
          return next;
        },
        [&](const std::optional<QString>&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }

  // Runs a check (as the timer or "Check now" does) and waits for its end.
  void check() {
    bool done = false;
    updates->checkNow([&](std::optional<LatestRelease>, std::optional<QString>) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    settle();
  }

  // Shows a banner above a stand-in page, as the shell places it.
  UpdateBanner* showBanner() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* banner = new UpdateBanner(updates.get(), services->settingsNotifier(),
                                    [this](const QString& address) {
                                      opened << address;
                                      return true;
                                    });
    layout->addWidget(banner);
    auto* page = new QLabel(QStringLiteral("Page"));
    page->setAlignment(Qt::AlignCenter);
    layout->addWidget(page, 1);
    show(column);
    return banner;
  }

  LatestRelease release{.version = "1.5.0", .notes = "Faster publishing.\nFixes the queue."};
  bool packaged = false;
  int fetches = 0;
  QStringList opened;
  std::unique_ptr<UpdateCheckNotifier> updates;
};

// ---- First-start question ----------------------------------------------------------------------

TEST(UpdateCheckQuestion, TheAnswerIsStoredAndYesStartsTheDailyCheck) {
  struct Case {
    const char* answer;  // the button pressed, or "escape"
    UpdateCheckMode stored;
  };
  const Case cases[] = {
      {"update-check-yes", UpdateCheckMode::automatic},
      {"update-check-no", UpdateCheckMode::off},
      // Closing without choosing is a no, so the question is not asked again.
      {"escape", UpdateCheckMode::off},
  };
  for (const Case& c : cases) {
    UpdatesFixture f;
    f.window.show();
    ASSERT_EQ(f.services->settings().updateCheck, UpdateCheckMode::ask);
    f.updates->schedule();
    EXPECT_FALSE(f.updates->plannedDelay()) << "no automatic check before the answer";
    bool done = false;
    askAboutUpdateChecks(&f.window, f.env(), [&] { done = true; });
    auto* question = shownDialog<UpdateCheckQuestion>("update-check-question");
    ASSERT_NE(question, nullptr) << c.answer;
    EXPECT_FALSE(done);
    EXPECT_EQ(question->findChild<QLabel*>("update-check-question-title")->text(),
              "Check for updates?");
    const QString text = question->findChild<QLabel*>("update-check-question-text")->text();
    EXPECT_TRUE(
        text.startsWith("TOLVARA can look for a newer version once a day, at a random "
                        "time while it runs.\n\nTOLVARA downloads one small file from "
                        "tolvara.app (latest.json)"))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(
        "Nothing is downloaded or installed by itself.\n\nYou can change this any time in "
        "Settings > Updates."));
    if (std::string(c.answer) == "escape")
      QTest::keyClick(question, Qt::Key_Escape);
    else
      clickOn(question->findChild<QPushButton*>(c.answer));
    ASSERT_TRUE(waitUntil([&] { return done; })) << c.answer;
    ASSERT_TRUE(waitUntil([&] { return f.services->settings().updateCheck == c.stored; }))
        << c.answer;
    // A yes plans the first check (10 minutes at the soonest with this draw); a no plans none.
    EXPECT_EQ(f.updates->plannedDelay().has_value(), c.stored == UpdateCheckMode::automatic)
        << c.answer;
    if (c.stored == UpdateCheckMode::automatic) {
      EXPECT_EQ(*f.updates->plannedDelay(), std::chrono::minutes(10));
    }
    EXPECT_EQ(f.fetches, 0);

    // Asked once: the stored answer keeps it from showing again.
    done = false;
    askAboutUpdateChecks(&f.window, f.env(), [&] { done = true; });
    EXPECT_TRUE(done) << c.answer;
    EXPECT_EQ(shownDialog("update-check-question"), nullptr) << c.answer;
  }
}

TEST(UpdateCheckQuestion, IsNotAskedWhenAnsweredOrWhereTolvaraDoesNotCheck) {
  struct Case {
    const char* name;
    bool demo;
    bool packaged;
    UpdateCheckMode mode;
  };
  const Case cases[] = {
      {"already automatic", false, false, UpdateCheckMode::automatic},
      {"already off", false, false, UpdateCheckMode::off},
      {"Flatpak or Snap", false, true, UpdateCheckMode::ask},
      {"the demo", true, false, UpdateCheckMode::ask},
  };
  for (const Case& c : cases) {
    UpdatesFixture f(c.demo);
    f.packaged = c.packaged;
    f.storeMode(c.mode);
    f.window.show();
    bool done = false;
    askAboutUpdateChecks(&f.window, f.env(), [&] { done = true; });
    QApplication::processEvents();
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(shownDialog("update-check-question"), nullptr) << c.name;
    EXPECT_EQ(f.services->settings().updateCheck, c.mode) << c.name;
  }
}

// The shell's series reaches the question after the sync offer and the notification question,
// wired to the workspace's own notifier.
TEST(UpdateCheckQuestion, IsPartOfTheFirstStartSeries) {
  UpdatesFixture f;
  f.window.show();
  auto env = FirstStartEnv::forServices(*f.services, {});
  // Neither of the earlier questions is asked here.
  env->openSyncSetup = nullptr;
  env->access = nullptr;
  bool done = false;
  runFirstStartQuestions(&f.window, env, [&] { done = true; });
  UpdateCheckQuestion* question = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    return (question = shownDialog<UpdateCheckQuestion>("update-check-question")) != nullptr;
  }));
  EXPECT_FALSE(done);
  clickOn(question->findChild<QPushButton*>("update-check-no"));
  EXPECT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(
      waitUntil([&] { return f.services->settings().updateCheck == UpdateCheckMode::off; }));
  EXPECT_FALSE(f.services->updateCheck()->plannedDelay());
}

TEST(UpdateCheckQuestion, Screenshots) {
  for (bool dark : {false, true}) {
    for (int width : {600, 1180}) {
      testing_support::applyLightOrDark(dark);
      UpdatesFixture f(false, width);
      f.window.show();
      askAboutUpdateChecks(&f.window, f.env(), {});
      auto* question = shownDialog<UpdateCheckQuestion>("update-check-question");
      ASSERT_NE(question, nullptr);
      QApplication::processEvents();
      auto* yes = question->findChild<QPushButton*>("update-check-yes");
      auto* no = question->findChild<QPushButton*>("update-check-no");
      // Both answers are on the sheet, side by side, the filled one last.
      EXPECT_TRUE(question->rect().contains(question->mapFromGlobal(yes->mapToGlobal(QPoint()))));
      EXPECT_LT(no->mapToGlobal(QPoint()).x(), yes->mapToGlobal(QPoint()).x());
      if (question->compact()) {
        EXPECT_EQ(question->width(), width);
      } else {
        EXPECT_LE(question->width(), 480);
      }
      saveShot(question->grab().toImage(),
               QStringLiteral("update-question-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      question->reject();
    }
  }
  testing_support::applyLightOrDark(false);
}

// ---- Banner ------------------------------------------------------------------------------------

TEST(UpdateBanner, TakesNoRoomUntilANewerReleaseIsFound) {
  UpdatesFixture f;
  f.release.version = "1.4.4";  // this version
  auto* banner = f.showBanner();
  EXPECT_FALSE(banner->isVisible());
  f.check();
  EXPECT_FALSE(banner->isVisible());
  f.release.version = "1.5.0";
  f.check();
  ASSERT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->findChild<QLabel*>("update-banner-title")->text(),
            "TOLVARA 1.5.0 is available");
  EXPECT_EQ(banner->findChild<QToolButton*>("update-banner-close")->toolTip(),
            "Hide for this version");
}

TEST(UpdateBanner, ShowsTheNotesOnOneLineAndInTheirDialog) {
  UpdatesFixture f;
  auto* banner = f.showBanner();
  f.check();
  ASSERT_TRUE(banner->isVisible());
  auto* notes = banner->findChild<QLabel*>("update-banner-notes");
  ASSERT_TRUE(notes->isVisible());
  EXPECT_EQ(notes->toolTip(), "Faster publishing. Fixes the queue.");
  EXPECT_TRUE(notes->text() == notes->toolTip() || notes->text().endsWith(QChar(0x2026)));

  clickOn(banner->findChild<QPushButton*>("update-banner-notes-button"));
  auto* dialog = shownDialog<UpdateNotesDialog>("update-notes");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("update-notes-title")->text(), "TOLVARA 1.5.0");
  auto* text = dialog->findChild<QPlainTextEdit*>("update-notes-text");
  EXPECT_EQ(text->toPlainText(), "Faster publishing.\nFixes the queue.");
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  // "Download" closes the notes, then opens the download page.
  clickOn(dialog->findChild<QPushButton*>("update-notes-download"));
  EXPECT_TRUE(waitUntil([&] { return shownDialog("update-notes") == nullptr; }));
  EXPECT_EQ(f.opened, QStringList{"https://tolvara.app/download"});

  clickOn(banner->findChild<QPushButton*>("update-banner-notes-button"));
  dialog = shownDialog<UpdateNotesDialog>("update-notes");
  ASSERT_NE(dialog, nullptr);
  clickOn(dialog->findChild<QPushButton*>("update-notes-close"));
  EXPECT_TRUE(waitUntil([&] { return shownDialog("update-notes") == nullptr; }));
  EXPECT_EQ(f.opened.size(), 1);
}

TEST(UpdateBanner, DownloadOpensTheDownloadPage) {
  UpdatesFixture f;
  auto* banner = f.showBanner();
  f.check();
  clickOn(banner->findChild<QPushButton*>("update-banner-download"));
  EXPECT_EQ(f.opened, QStringList{"https://tolvara.app/download"});
  EXPECT_TRUE(banner->isVisible());
}

TEST(UpdateBanner, AReleaseWithoutNotesHasNeitherLineNorButton) {
  UpdatesFixture f;
  f.release.notes = "  ";
  auto* banner = f.showBanner();
  f.check();
  ASSERT_TRUE(banner->isVisible());
  EXPECT_FALSE(banner->findChild<QLabel*>("update-banner-notes")->isVisible());
  EXPECT_FALSE(banner->findChild<QPushButton*>("update-banner-notes-button")->isVisible());
  EXPECT_TRUE(banner->findChild<QPushButton*>("update-banner-download")->isVisible());
}

TEST(UpdateBanner, ClosingHidesTheVersionForGoodUnlessItIsCritical) {
  for (bool critical : {false, true}) {
    UpdatesFixture f;
    f.release.critical = critical;
    auto* banner = f.showBanner();
    f.check();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>("update-banner-title")->text(),
              critical ? "Important update: TOLVARA 1.5.0 fixes a serious problem"
                       : "TOLVARA 1.5.0 is available");
    auto* close = banner->findChild<QToolButton*>("update-banner-close");
    EXPECT_EQ(close->toolTip(), critical ? "Hide until the next start" : "Hide for this version");
    EXPECT_EQ(close->accessibleName(), close->toolTip());
    clickOn(close);
    EXPECT_FALSE(banner->isVisible()) << critical;
    if (critical) {
      EXPECT_FALSE(f.services->settings().updateDismissedVersion) << "hidden for this run only";
    } else {
      ASSERT_TRUE(waitUntil([&] {
        return f.services->settings().updateDismissedVersion == std::optional<std::string>("1.5.0");
      }));
    }
    // The next run: a critical release comes back; a closed ordinary one stays hidden.
    f.updates = nullptr;
    UpdateCheckOptions options;
    options.fetch = [&f] { return f.release; };
    options.installedByPackageManager = [] { return false; };
    f.updates =
        std::make_unique<UpdateCheckNotifier>(*f.services->settingsNotifier(), false, options);
    UpdateBanner next(f.updates.get(), f.services->settingsNotifier(), {});
    EXPECT_EQ(next.isVisibleTo(nullptr), critical) << critical;
  }
}

TEST(UpdateBanner, NeverShowsInTheDemoOrUnderAPackageManager) {
  for (bool demo : {false, true}) {
    UpdatesFixture f(demo);
    f.packaged = !demo;
    // A newer release already known from an earlier run.
    bool stored = false;
    f.services->settingsNotifier()->update(
        [&f](const AppSettings& s) {
          AppSettings next = s;
          next.updateLatestRelease = f.release.toJson();
          return next;
        },
        [&](const std::optional<QString>&) { stored = true; });
    ASSERT_TRUE(waitUntil([&] { return stored; }));
    UpdateCheckOptions options;
    options.fetch = [&f] { return f.release; };
    options.installedByPackageManager = [&f] { return f.packaged; };
    f.updates =
        std::make_unique<UpdateCheckNotifier>(*f.services->settingsNotifier(), demo, options);
    ASSERT_TRUE(f.updates->state().available());
    auto* banner = f.showBanner();
    EXPECT_FALSE(banner->isVisible()) << (demo ? "demo" : "packaged");
  }
}

// The frame puts the banner under the notifications banner and above the sign-in banner.
TEST(UpdateBanner, TheFrameHoldsItAboveTheSignInBanner) {
  UpdatesFixture f;
  TolvaraApp app(*f.services);
  app.resize(1180, 700);
  auto* banner = app.findChild<UpdateBanner*>("update-banner");
  ASSERT_NE(banner, nullptr);
  QWidget* column = banner->parentWidget();
  auto* layout = qobject_cast<QVBoxLayout*>(column->layout());
  ASSERT_NE(layout, nullptr);
  const int at = layout->indexOf(banner);
  EXPECT_EQ(layout->indexOf(column->findChild<QWidget*>("shell-notifications-banner")), at - 1);
  EXPECT_EQ(layout->indexOf(column->findChild<QWidget*>("sign-in-banner")), at + 1);
}

TEST(UpdateBanner, Screenshots) {
  for (bool dark : {false, true}) {
    for (bool critical : {false, true}) {
      for (int width : {600, 1180}) {
        testing_support::applyLightOrDark(dark);
        UpdatesFixture f(false, width);
        f.release.critical = critical;
        f.release.notes =
            "Faster publishing, a calmer queue and a fix for pictures that came out too dark on "
            "some networks. Also much more that does not fit on one line.";
        auto* banner = f.showBanner();
        f.check();
        ASSERT_TRUE(banner->isVisible());
        // Everything fits the strip: the actions at its end, the notes cut to the room left.
        auto* close = banner->findChild<QToolButton*>("update-banner-close");
        EXPECT_LE(close->geometry().right(), banner->width());
        auto* notes = banner->findChild<QLabel*>("update-banner-notes");
        EXPECT_TRUE(notes->text().endsWith(QChar(0x2026))) << qPrintable(notes->text());
        EXPECT_LE(notes->fontMetrics().horizontalAdvance(notes->text()), notes->width());
        EXPECT_LT(banner->height(), 120);
        const QImage shot = f.window.grab().toImage();
        saveShot(shot.copy(0, 0, shot.width(), static_cast<int>(200 * shot.devicePixelRatio())),
                 QStringLiteral("update-banner-%1-%2-%3.png")
                     .arg(dark ? "dark" : "light", critical ? "critical" : "ordinary")
                     .arg(width));
      }
    }
  }
  testing_support::applyLightOrDark(false);
}

}  // namespace
}  // namespace tolvara
