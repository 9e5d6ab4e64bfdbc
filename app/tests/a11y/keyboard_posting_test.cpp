// A person without a mouse posts from the real window: Ctrl+N, the words, the emoji panel, the
// accounts, a sheet opened and closed, a scheduled post, a post published to the local fake
// Mastodon server, and that post opened in Activity. Every step is a key pressed on the control
// that has the focus. And where the keys must land at once: in the post's text after Ctrl+N, in
// the emoji panel, in the description of a photo, and on the time after the time window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <memory>

#include "compose/media_fixture.h"
#include "model/post.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "support/mastodon_workspace.h"
#include "support/shown_dialog.h"
#include "support/wait_until.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "util/clock.h"

namespace tolvara {
namespace {

using testing_support::importPicture;
using testing_support::MastodonWorkspace;
using testing_support::shownChild;
using testing_support::shownDialog;
using testing_support::waitUntil;

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Waits for what a key press leads to; what never comes fails the test instead of holding it up
// (the step printed last says where).
bool until(const std::function<bool()>& condition) {
  if (waitUntil(condition)) return true;
  ADD_FAILURE() << "what the last step waited for did not come";
  return false;
}

// Says which step runs, so a step that waits for ever is seen in the log.
void step(const char* what) {
  std::cerr << "step: " << what << std::endl;
}

QWidget* focused() {
  return QApplication::focusWidget();
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = focused() ? focused() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  settle();
}

// Presses Tab until the focused control is the one wanted; false once the focus came round.
bool tabTo(const std::function<bool(QWidget*)>& wanted) {
  QSet<QWidget*> seen;
  if (!focused() && QApplication::activeWindow()) {
    // Focus left nowhere (a closed dialog's button is gone): Tab starts at the window.
    QTest::keyClick(QApplication::activeWindow(), Qt::Key_Tab);
    settle();
  }
  for (;;) {
    QWidget* now = focused();
    if (now && wanted(now)) return true;
    if (!now || seen.contains(now)) {
      std::cerr << "Tab did not reach it; the focus is on "
                << (now ? now->objectName().toStdString() : std::string("nothing")) << std::endl;
      return false;
    }
    seen.insert(now);
    QTest::keyClick(now, Qt::Key_Tab);
    settle();
  }
}

bool tabTo(const QString& name) {
  return tabTo([&](QWidget* w) { return w->objectName() == name; });
}

// Presses `key` on the focused control, which opens a window and may not return until it is
// closed; `drive` gets the window once it is active and closes it with keys.
void throughWindow(int key, const std::function<void(QWidget*)>& drive,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QSet<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) before.insert(w);
  QObject context;
  bool done = false;
  auto* poll = new QTimer(&context);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, &context, [&] {
    for (QPointer<QWidget> w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || before.contains(w) || w->windowType() == Qt::ToolTip ||
          qobject_cast<QMenu*>(w))
        continue;
      poll->stop();
      until([&] { return QApplication::activeWindow() == w.data(); });
      settle();
      drive(w);
      until([&] { return !w || !w->isVisible(); });
      done = true;
      return;
    }
  });
  QWidget* main = QApplication::activeWindow();
  poll->start();
  press(key, modifiers);
  until([&] { return done; });
  // The window manager gives the window its activation back once the dialog is gone.
  if (main && QApplication::activeWindow() != main) main->activateWindow();
  until([&] { return !main || QApplication::activeWindow() == main; });
  settle();
}

TEST(KeyboardPosting, FromNewPostToThePostInActivityWithKeysAlone) {
  MastodonWorkspace workspace;
  // Published posts are kept, so the one posted here is there to open; the first-start
  // questions were answered on an earlier start.
  bool saved = false;
  workspace.services->saveSettings(
      workspace.services->settings().copyWith(
          {.publishedPostRetention = PublishedPostRetention::retainSevenDays,
           .updateCheck = UpdateCheckMode::off,
           .notificationPromptAt = std::optional<Timestamp>(systemClock())}),
      [&](const std::optional<QString>& error) { saved = !error; });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  ComposerNotifier& composer = workspace.composer();
  TolvaraApp app(*workspace.services);
  app.resize(1180, 860);
  app.show();
  app.activateWindow();
  until([&] { return QApplication::activeWindow() == &app; });
  Router* router = app.router();
  router->go(QStringLiteral("/queue"));
  until([&] { return router->location() == QStringLiteral("/queue"); });
  settle();

  step("new post");
  // Ctrl+N from anywhere opens the composer; Tab leads to the post's text.
  press(Qt::Key_N, Qt::ControlModifier);
  until([&] { return router->location() == QStringLiteral("/compose"); });
  settle();
  if (!focused()) {
    press(Qt::Key_Tab);
  }
  ASSERT_TRUE(tabTo(QStringLiteral("editor-text")));
  QTest::keyClicks(focused(), QStringLiteral("Scheduled with keys"));
  until([&] { return composer.state().text == "Scheduled with keys"; });

  step("emoji");
  // The emoji panel opens from its tool and Escape closes it again.
  ASSERT_TRUE(tabTo(QStringLiteral("emoji-button")));
  press(Qt::Key_Space);
  const auto panelShown = [&] {
    for (auto* panel : app.findChildren<EmojiPanel*>())
      if (panel->isVisible()) return true;
    return false;
  };
  until(panelShown);
  // Tab leads into the emoji grid; Right moves to the second emoji and Return inserts it.
  ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<CharacterGrid*>(w) != nullptr; }));
  press(Qt::Key_Right);
  press(Qt::Key_Return);
  until([&] { return composer.state().text != "Scheduled with keys"; });
  EXPECT_TRUE(composer.state().text.starts_with("Scheduled with keys"));
  EXPECT_GT(composer.state().text.size(), std::string("Scheduled with keys").size());
  const std::string written = composer.state().text;
  press(Qt::Key_Escape);
  until([&] { return !panelShown(); });

  step("account");
  // The account: Space takes it out of the post and puts it back.
  const auto isAccount = [](QWidget* w) {
    return w->objectName() == QStringLiteral("target-chip-m") ||
           w->objectName() == QStringLiteral("account-cell-box-m");
  };
  ASSERT_EQ(composer.state().selected, std::vector<std::string>{"m"});
  ASSERT_TRUE(tabTo(isAccount));
  press(Qt::Key_Space);
  until([&] { return composer.state().selected.empty(); });
  if (!isAccount(focused())) {
    ASSERT_TRUE(tabTo(isAccount));
  }
  press(Qt::Key_Space);
  until([&] { return composer.state().selected == std::vector<std::string>{"m"}; });

  step("sheet");
  // A sheet opened from its tool and closed with Escape leaves the post as it was.
  ASSERT_TRUE(tabTo(QStringLiteral("editor-link")));
  throughWindow(Qt::Key_Space, [](QWidget*) { press(Qt::Key_Escape); });
  EXPECT_EQ(composer.state().text, written);

  step("schedule");
  // Schedule: a quick pick, then "Schedule" in the sheet.
  ASSERT_TRUE(tabTo([](QWidget* w) {
    return w->objectName() == QStringLiteral("composer-schedule") ||
           w->objectName() == QStringLiteral("composer-schedule-icon");
  }));
  throughWindow(Qt::Key_Space, [](QWidget*) {
    ASSERT_TRUE(tabTo(QStringLiteral("schedule-pick-1")));
    press(Qt::Key_Space);
    ASSERT_TRUE(tabTo(QStringLiteral("schedule-confirm")));
    press(Qt::Key_Space);
  });
  // "Schedule" in the sheet schedules the post at once, and Mastodon is then asked to hold it
  // until its time; the post is in the queue once the server holds it.
  until([&] {
    for (const auto& post : workspace.services->posts()->state().items) {
      const auto target = post.targetFor("m");
      if (post.status == PostStatus::scheduled && post.text == written && target &&
          target->status == TargetStatus::heldByPlatform)
        return true;
    }
    return false;
  });
  ASSERT_EQ(workspace.server.statuses().size(), 1U);
  EXPECT_TRUE(workspace.server.statuses().front().scheduled);

  step("publish");
  // Published now, to the local fake server; the result sheet is closed with keys.
  until([&] { return composer.state().text.empty(); });
  ASSERT_TRUE(tabTo(QStringLiteral("editor-text")));
  QTest::keyClicks(focused(), QStringLiteral("Posted with keys"));
  until([&] { return composer.state().text == "Posted with keys"; });
  throughWindow(
      Qt::Key_Return,
      [&](QWidget* sheet) {
        // The run is over when the sheet shows "Done"; what it shows is read, not the content an
        // earlier rebuild let go of, which may wait for its deletion while this step runs.
        until([&] {
          auto* done = shownChild(sheet, QStringLiteral("publish-done"));
          return done && done->isEnabled() &&
                 shownChild<QLabel>(sheet, QStringLiteral("publish-title"));
        });
        auto* title = shownChild<QLabel>(sheet, QStringLiteral("publish-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Posted everywhere"));
        // Escape presses "Done" once the run is over.
        press(Qt::Key_Escape);
      },
      Qt::ControlModifier);
  // The server holds the scheduled post and shows the one posted now.
  ASSERT_EQ(workspace.server.statuses().size(), 2U);
  std::string posted;
  until([&] {
    for (const auto& post : workspace.services->posts()->state().items)
      if (post.status == PostStatus::published && post.text == "Posted with keys") posted = post.id;
    return !posted.empty();
  });

  step("activity");
  // Activity from the navigation, and the post opened from its card.
  ASSERT_TRUE(tabTo(QStringLiteral("shell-nav-activity")));
  press(Qt::Key_Return);
  until([&] { return router->location() == QStringLiteral("/activity"); });
  settle();
  const QString card = QStringLiteral("post-card-") + QString::fromStdString(posted);
  ASSERT_TRUE(tabTo(card));
  press(Qt::Key_Return);
  until([&] {
    return router->location() == QStringLiteral("/activity/post/") + QString::fromStdString(posted);
  });
}

// The real window over the fake Mastodon workspace, on the composer, past the first-start
// questions.
struct KeyWindow {
  MastodonWorkspace workspace;
  std::unique_ptr<TolvaraApp> app;

  KeyWindow() {
    bool saved = false;
    workspace.services->saveSettings(
        workspace.services->settings().copyWith(
            {.updateCheck = UpdateCheckMode::off,
             .notificationPromptAt = std::optional<Timestamp>(systemClock())}),
        [&](const std::optional<QString>& error) { saved = !error; });
    EXPECT_TRUE(waitUntil([&] { return saved; }));
    app = std::make_unique<TolvaraApp>(*workspace.services);
    app->resize(1180, 860);
    app->show();
    app->activateWindow();
    EXPECT_TRUE(until([&] { return QApplication::activeWindow() == app.get(); }));
    go(QStringLiteral("/compose"));
  }
  void go(const QString& location) {
    app->router()->go(location);
    EXPECT_TRUE(until([&] { return app->router()->location() == location; }));
    settle();
  }
  QWidget* named(const QString& name) const { return app->findChild<QWidget*>(name); }
};

QString focusName() {
  return focused() ? focused()->objectName() : QStringLiteral("nothing");
}

TEST(KeyboardFocus, CtrlNPutsTheFocusInThePostsText) {
  KeyWindow window;
  // The composer was last left with the focus on a tool: shown again, its page would hand the
  // focus back there.
  ASSERT_TRUE(tabTo(QStringLiteral("emoji-button")));
  window.go(QStringLiteral("/queue"));
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(
      until([&] { return window.app->router()->location() == QStringLiteral("/compose"); }));
  settle();
  EXPECT_EQ(focusName().toStdString(), "editor-text");
  // What is typed next is the post.
  QTest::keyClicks(focused() ? focused() : window.app.get(), QStringLiteral("Straight in"));
  EXPECT_TRUE(until([&] { return window.workspace.composer().state().text == "Straight in"; }));
}

TEST(KeyboardFocus, TheEmojiPanelTakesTheKeysWhileItIsOpen) {
  KeyWindow window;
  ASSERT_TRUE(tabTo(QStringLiteral("editor-text")));
  QTest::keyClicks(focused(), QStringLiteral("Hello "));
  ASSERT_TRUE(tabTo(QStringLiteral("emoji-button")));
  press(Qt::Key_Space);
  EmojiPanel* panel = nullptr;
  ASSERT_TRUE(until([&] { return (panel = openEmojiPanel()) && panel->isVisible(); }));
  settle();
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(panel->isAncestorOf(focused())) << "the focus is on " << focusName().toStdString();
  // Typing searches; the post behind keeps its words.
  QTest::keyClicks(focused(), QStringLiteral("heart"));
  EXPECT_EQ(panel->searchField()->text().toStdString(), "heart");
  EXPECT_EQ(window.workspace.composer().state().text, "Hello ");
  // Escape closes the panel and gives the text back its focus.
  press(Qt::Key_Escape);
  ASSERT_TRUE(until([] { return openEmojiPanel() == nullptr; }));
  settle();
  EXPECT_EQ(focusName().toStdString(), "editor-text");
}

TEST(KeyboardFocus, ThePhotoDescriptionOpensWithTheFocusInItsField) {
  KeyWindow window;
  // A description written earlier: what is typed now goes on at its end.
  auto photo = importPicture(*window.workspace.services, "photo.png");
  photo.altText = "A lathe";
  window.workspace.composer().addMedia({photo});
  const QString alt = QStringLiteral("media-alt-") + QString::fromStdString(photo.id);
  ASSERT_TRUE(until([&] {
    auto* button = window.named(alt);
    return button && button->isVisible();
  }));
  settle();
  ASSERT_TRUE(tabTo(alt));
  throughWindow(Qt::Key_Space, [](QWidget* dialog) {
    EXPECT_EQ(dialog->objectName().toStdString(), "alt-text-dialog");
    EXPECT_EQ(focusName().toStdString(), "alt-text-field");
    // Typed at once, as a person does when the dialog appears.
    if (focused()) QTest::keyClicks(focused(), QStringLiteral(" on a bench"));
    // Tab is typed into the description; Save is pressed on its own button.
    auto* save = dialog->findChild<QWidget*>(QStringLiteral("alt-text-save"));
    ASSERT_NE(save, nullptr);
    QTest::keyClick(save, Qt::Key_Space);
  });
  EXPECT_TRUE(until([&] {
    return window.workspace.composer().state().media.front().altText.value_or("") ==
           "A lathe on a bench";
  }));
}

TEST(KeyboardFocus, TheTimeKeepsTheFocusWhenItIsTaken) {
  KeyWindow window;
  ASSERT_TRUE(tabTo(QStringLiteral("editor-text")));
  QTest::keyClicks(focused(), QStringLiteral("Later today"));
  ASSERT_TRUE(until([&] { return window.workspace.composer().state().text == "Later today"; }));
  ASSERT_TRUE(tabTo([](QWidget* w) {
    return w->objectName() == QStringLiteral("composer-schedule") ||
           w->objectName() == QStringLiteral("composer-schedule-icon");
  }));
  throughWindow(Qt::Key_Space, [](QWidget* sheet) {
    ASSERT_TRUE(tabTo(QStringLiteral("schedule-time")));
    auto* field = qobject_cast<QAbstractSpinBox*>(focused());
    ASSERT_NE(field, nullptr) << "the time is edited in the sheet";
    const QString before = field->text();
    // A step of the time in its field, taken with Return.
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    settle();
    // The sheet is still open and the focus is on the time, which shows the new time: the
    // next key acts on it, not on the first quick pick at the top of the sheet.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(focusName().toStdString(), "schedule-time");
    if (auto* time = qobject_cast<QAbstractSpinBox*>(focused())) {
      EXPECT_NE(time->text(), before);
    }
    press(Qt::Key_Escape);
  });
}

// A step that reads the publishing sheet from inside an event handler, as a window's step does,
// begun in the turn of the event loop that rebuilt the sheet for the run's start: what that rebuild
// let go of is still there, hidden, while the step waits, and the step sees the run's end anyway.
TEST(KeyboardPosting, AStepBegunRightAfterTheSheetWasRebuiltSeesTheRunsEnd) {
  KeyWindow window;
  ASSERT_TRUE(tabTo(QStringLiteral("editor-text")));
  QTest::keyClicks(focused(), QStringLiteral("Read as it shows"));
  ASSERT_TRUE(
      until([&] { return window.workspace.composer().state().text == "Read as it shows"; }));
  // Ctrl+Return opens the sheet at once, getting the post ready; nothing has run since.
  QTest::keyClick(focused(), Qt::Key_Return, Qt::ControlModifier);
  QPointer<QDialog> sheet = shownDialog(QStringLiteral("publish-progress-dialog"));
  ASSERT_TRUE(sheet);
  // Connected after the sheet's own: the step is queued right behind the sheet's rebuild.
  QObject context;
  bool queued = false;
  bool read = false;
  bool letGoThere = false;
  QString title;
  QObject::connect(
      window.workspace.services->publishRun(), &PublishRunNotifier::changed, &context, [&] {
        if (queued) return;
        queued = true;
        QTimer::singleShot(0, &context, [&] {
          const auto said = [&] {
            return shownChild<QLabel>(sheet, QStringLiteral("publish-title"));
          };
          until([&] {
            auto* done = shownChild(sheet, QStringLiteral("publish-done"));
            return done && done->isEnabled() && said() &&
                   said()->text() != QStringLiteral("Getting your post ready…");
          });
          if (said()) title = said()->text();
          letGoThere = sheet->findChildren<QLabel*>(QStringLiteral("publish-title")).size() > 1;
          until([&] { return QApplication::activeWindow() == sheet.data(); });
          press(Qt::Key_Escape);
          read = true;
        });
      });
  ASSERT_TRUE(until([&] { return read; }));
  EXPECT_TRUE(letGoThere) << "the step did not begin in the turn of the sheet's rebuild";
  EXPECT_EQ(title, QStringLiteral("Posted everywhere"));
  EXPECT_TRUE(until([&] { return !sheet || !sheet->isVisible(); }));
  EXPECT_EQ(window.workspace.server.statuses().size(), 1U);
}

// Once a post is scheduled from the sheet, or posted from the Post button and its sheet closed
// with a click on "Done", the composer is empty and the focus waits in its text for the next post.
TEST(KeyboardFocus, AfterSchedulingOrPostingTheFocusIsInTheTextAgain) {
  for (const bool schedule : {true, false}) {
    SCOPED_TRACE(schedule ? "scheduled" : "posted");
    KeyWindow window;
    ASSERT_TRUE(tabTo(QStringLiteral("editor-text")));
    QTest::keyClicks(focused(), QStringLiteral("One for the queue"));
    ASSERT_TRUE(
        until([&] { return window.workspace.composer().state().text == "One for the queue"; }));
    if (schedule) {
      ASSERT_TRUE(tabTo([](QWidget* w) {
        return w->objectName() == QStringLiteral("composer-schedule") ||
               w->objectName() == QStringLiteral("composer-schedule-icon");
      }));
      throughWindow(Qt::Key_Space, [](QWidget*) {
        ASSERT_TRUE(tabTo(QStringLiteral("schedule-pick-0")));
        press(Qt::Key_Space);
        ASSERT_TRUE(tabTo(QStringLiteral("schedule-confirm")));
        press(Qt::Key_Space);
      });
    } else {
      ASSERT_TRUE(tabTo(QStringLiteral("composer-post")));
      throughWindow(Qt::Key_Space, [](QWidget* sheet) {
        QAbstractButton* done = nullptr;
        until([&] {
          done = shownChild<QAbstractButton>(sheet, QStringLiteral("publish-done"));
          return done && done->isEnabled();
        });
        ASSERT_NE(done, nullptr);
        QTest::mouseClick(done, Qt::LeftButton);
      });
    }
    ASSERT_TRUE(until([&] { return window.workspace.composer().state().text.empty(); }));
    EXPECT_TRUE(until([] { return focusName() == QStringLiteral("editor-text"); }))
        << "the focus is on " << focusName().toStdString();
  }
}

}  // namespace
}  // namespace tolvara
