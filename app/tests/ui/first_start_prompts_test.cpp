// The first-start questions, the notification controls and the paste dialog, offscreen, against
// a fake workspace: what is recorded, when, and what opens after each answer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <thread>

#include "platform/app_auth_broker.h"
#include "platform/ui_bridge.h"
#include "state/app_settings.h"
#include "state/notification_access_state.h"
#include "state/providers.h"
#include "support/screen_workspace.h"
#include "support/screenshots.h"
#include "support/shown_dialog.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/settings/sync_setup_dialog.h"
#include "ui/shell/first_start_prompts.h"
#include "ui/shell/notification_controls.h"
#include "ui/shell/shell_ui_bridge.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/update_prompts.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::shownDialog;
using testing_support::waitUntil;

Timestamp atMs(long long ms) {
  return Timestamp(std::chrono::milliseconds(ms));
}

// The workspace the questions see: settings, accounts, unseen results and what was opened.
struct FakeWorkspace {
  AppSettings settings;
  bool demo = false;
  bool hasAccounts = false;
  std::vector<UnseenResult> unseen;
  int unseenTakes = 0;
  std::vector<QString> locations;
  std::vector<QString> syncSetups;
  int imports = 0;
  // Ends the joining or importing flow the offer opened, as its last dialog closing does.
  std::function<void()> flowEnded;
  // Whether the workspace has the sync set-up and the transfer-file import the offer opens.
  bool syncExists = true;
  bool transferExists = true;
  int systemSettings = 0;
  bool settingsOpen = true;  // whether the desktop has notification settings to open
  // The desktop's answer before and after asking for permission.
  std::string status = "notDetermined";
  std::string statusAfterAsk = "authorized";
  int asks = 0;
  // The settings as they were when a dialog first showed.
  std::optional<AppSettings> settingsWhenShown;

  FirstStartEnvPtr env() {
    auto e = std::make_shared<FirstStartEnv>();
    e->demo = [this] { return demo; };
    e->settings = [this] { return settings; };
    e->updateSettings = [this](std::function<AppSettings(const AppSettings&)> change) {
      settings = change(settings);
    };
    e->whenAccountsKnown = [this](std::function<void(bool)> known) { known(hasAccounts); };
    e->takeUnseenResults = [this](std::function<void(std::vector<UnseenResult>)> done) {
      ++unseenTakes;
      auto entries = unseen;
      unseen.clear();
      done(entries);
    };
    e->notificationClock = [] { return atMs(2'000'000); };
    e->wallClock = [] { return atMs(1'000'000); };
    e->access = &NotificationAccessNotifier::instance();
    e->openSystemNotificationSettings = [this] {
      ++systemSettings;
      return settingsOpen;
    };
    if (syncExists)
      e->openSyncSetup = [this](QWidget*, const QString& kind, std::function<void()> ended) {
        syncSetups.push_back(kind);
        flowEnded = std::move(ended);
      };
    if (transferExists)
      e->importDeviceBackup = [this](QWidget*, std::function<void()> ended) {
        ++imports;
        flowEnded = std::move(ended);
      };
    e->go = [this](const QString& location) { locations.push_back(location); };
    NotificationAccessNotifier::instance().setPlatform(
        [this] { return NotificationFacts{DarwinNotificationFacts{status}}; },
        [this] {
          ++asks;
          status = statusAfterAsk;
          return status == "authorized";
        });
    NotificationAccessNotifier::instance().refresh();
    return e;
  }
};

struct PromptWindow {
  explicit PromptWindow(int width = 1180, int height = 800) {
    widget.resize(width, height);
    new ToastHost(&widget);
    widget.show();
    QApplication::processEvents();
  }
  ~PromptWindow() { NotificationAccessNotifier::instance().setPlatform({}, {}); }
  QWidget widget;
};

QString toastText(QWidget* window) {
  ToastHost* host = ToastHost::of(window);
  return host && host->showing() ? host->message() : QString();
}

// ---- Sync offer
// ----------------------------------------------------------------------------------

TEST(SyncOfferOnFirstStart, IsNotOfferedWhenAnyReasonSaysSo) {
  struct Case {
    const char* name;
    std::function<void(FakeWorkspace&)> setUp;
  };
  const Case cases[] = {
      {"a connected account", [](FakeWorkspace& w) { w.hasAccounts = true; }},
      {"a sync provider", [](FakeWorkspace& w) { w.settings.syncProviderId = "folder"; }},
      {"answered before", [](FakeWorkspace& w) { w.settings.syncOfferAnsweredAt = atMs(5); }},
      {"the demo", [](FakeWorkspace& w) { w.demo = true; }},
      {"no sync to join", [](FakeWorkspace& w) { w.syncExists = false; }},
      {"no transfer file to import", [](FakeWorkspace& w) { w.transferExists = false; }},
  };
  for (const Case& c : cases) {
    PromptWindow window;
    FakeWorkspace workspace;
    c.setUp(workspace);
    const AppSettings before = workspace.settings;
    bool done = false;
    offerSyncOnFirstStart(&window.widget, workspace.env(), [&] { done = true; });
    QApplication::processEvents();
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(shownDialog("sync-offer"), nullptr) << c.name;
    EXPECT_EQ(workspace.settings.syncOfferAnsweredAt, before.syncOfferAnsweredAt) << c.name;
  }
}

// In a real workspace a storage choice leads to the Sync section, with the set-up of that kind of
// storage open over it.
TEST(SyncOfferOnFirstStart, AStorageChoiceOpensTheSyncSetUpOverTheSyncSection) {
  testing_support::applyLightOrDark(false);
  testing_support::ScreenWorkspace workspace(WorkspaceMode::real);
  ASSERT_TRUE(workspace.services->accounts()->items().empty());
  workspace.window.show();
  std::vector<QString> locations;
  auto env = FirstStartEnv::forServices(*workspace.services,
                                        [&](const QString& to) { locations.push_back(to); });
  bool done = false;
  offerSyncOnFirstStart(&workspace.window, env, [&] { done = true; });
  SyncOffer* offer = nullptr;
  ASSERT_TRUE(testing_support::waitUntil(
      [&] { return (offer = shownDialog<SyncOffer>("sync-offer")) != nullptr; }));
  Q_EMIT offer->findChild<TlCard*>("sync-offer-webdav")->tapped();
  // The answer is written in the background.
  EXPECT_TRUE(testing_support::waitUntil(
      [&] { return workspace.services->settings().syncOfferAnsweredAt.has_value(); }));
  EXPECT_EQ(locations, std::vector<QString>{"/settings?section=Sync"});
  auto* setup = workspace.window.findChild<SyncSetupDialog*>();
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->preset(), SyncBackendKind::webdav);
  EXPECT_NE(setup->findChild<QPushButton*>("sync-provider-nextcloud"), nullptr);
  EXPECT_EQ(setup->findChild<QPushButton*>("sync-provider-dropbox"), nullptr);
  // The next first-start question waits until the set-up is over.
  EXPECT_FALSE(done);
  setup->close();
  EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
}

// On a new device that joins a sync or opens a transfer file, the whole series of first-start
// questions waits: "Check for updates?" does not open over the set-up or the import, only once
// they are over.
TEST(SyncOfferOnFirstStart, LaterQuestionsWaitUntilJoiningOrImportingEnds) {
  testing_support::applyLightOrDark(false);
  for (const char* choice : {"sync-offer-webdav", "sync-offer-transferFile"}) {
    SCOPED_TRACE(choice);
    testing_support::ScreenWorkspace workspace(WorkspaceMode::real);
    workspace.window.show();
    auto env = FirstStartEnv::forServices(*workspace.services, {});
    env->updateChecksApply = [] { return true; };
    env->access = nullptr;  // the notification question is not asked here
    int picks = 0;
    bool done = false;
    runFirstStartQuestions(&workspace.window, env, [&] { done = true; });
    SyncOffer* offer = nullptr;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (offer = shownDialog<SyncOffer>("sync-offer")) != nullptr; }));
    if (std::string(choice) == "sync-offer-transferFile") {
      // The picker opens on top; while it is open no question may show.
      // The transfer file's picker, given up as a person closing it would.
      auto* poll = new QTimer(&workspace.window);
      poll->setInterval(10);
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!picker) return;
        poll->stop();
        ++picks;
        EXPECT_EQ(shownDialog("update-check-question"), nullptr);
        picker->reject();
      });
      poll->start();
    }
    Q_EMIT offer->findChild<TlCard*>(choice)->tapped();
    QDialog* setup = nullptr;
    if (std::string(choice) == "sync-offer-webdav") {
      ASSERT_TRUE(testing_support::waitUntil(
          [&] { return (setup = workspace.window.findChild<SyncSetupDialog*>()) != nullptr; }));
      // A while later the set-up is still alone on the screen.
      testing_support::waitUntil([] { return false; }, 300);
      EXPECT_EQ(shownDialog("update-check-question"), nullptr);
      setup->close();
    }
    UpdateCheckQuestion* question = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] {
      return (question = shownDialog<UpdateCheckQuestion>("update-check-question")) != nullptr;
    }));
    if (std::string(choice) == "sync-offer-transferFile") {
      EXPECT_EQ(picks, 1);
    }
    question->reject();
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
  }
}

TEST(SyncOfferOnFirstStart, ShowsTheChoicesAndRecordsAnyAnswer) {
  testing_support::applyLightOrDark(false);
  struct Case {
    const char* key;  // object name of what is pressed; empty dismisses the offer
    std::vector<QString> setups;
    int imports;
  };
  const Case cases[] = {
      {"sync-offer-googleDrive", {"googleDrive"}, 0},
      {"sync-offer-folder", {"folder"}, 0},
      {"sync-offer-webdav", {"webdav"}, 0},
      {"sync-offer-s3", {"s3"}, 0},
      {"sync-offer-transferFile", {}, 1},
      {"sync-offer-new", {}, 0},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    PromptWindow window;
    FakeWorkspace workspace;
    bool done = false;
    offerSyncOnFirstStart(&window.widget, workspace.env(), [&] { done = true; });
    auto* offer = shownDialog<SyncOffer>("sync-offer");
    ASSERT_NE(offer, nullptr) << c.key;
    EXPECT_FALSE(done);
    EXPECT_EQ(offer->findChildren<TlCard*>().size(), 5u);
    EXPECT_EQ(offer->findChild<QLabel*>("sync-offer-title")->text(),
              "Do you already use TOLVARA on another device?");
    EXPECT_EQ(offer->findChild<QLabel*>("sync-offer-note")->text(),
              "You can join later in Settings > Sync.");
    EXPECT_LE(offer->width(), 520);
    if (std::string(c.key).empty()) {
      offer->reject();  // a tap outside
    } else if (auto* card = offer->findChild<TlCard*>(c.key)) {
      Q_EMIT card->tapped();
    } else {
      offer->findChild<QPushButton*>(c.key)->click();
    }
    QApplication::processEvents();
    // Joining or importing goes on after the offer: what comes next waits for it to end.
    const bool opened = !c.setups.empty() || c.imports > 0;
    EXPECT_EQ(done, !opened) << c.key;
    if (opened) {
      ASSERT_TRUE(workspace.flowEnded) << c.key;
      workspace.flowEnded();
      EXPECT_TRUE(done) << c.key;
    }
    EXPECT_EQ(workspace.settings.syncOfferAnsweredAt, atMs(1'000'000)) << c.key;
    EXPECT_EQ(workspace.syncSetups, c.setups) << c.key;
    EXPECT_EQ(workspace.imports, c.imports) << c.key;
  }
}

TEST(SyncOfferOnFirstStart, IsABottomSheetInACompactWindow) {
  PromptWindow window(600, 800);
  FakeWorkspace workspace;
  offerSyncOnFirstStart(&window.widget, workspace.env(), {});
  auto* offer = shownDialog<SyncOffer>("sync-offer");
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->compact());
  EXPECT_EQ(offer->width(), 600);
  EXPECT_EQ(offer->geometry().bottom(), window.widget.geometry().bottom())
      << offer->height() << " min " << offer->minimumSizeHint().height() << " "
      << offer->minimumHeight() << " top " << window.widget.geometry().top();
  offer->reject();
}

// ---- Notification question
// -----------------------------------------------------------------------

TEST(NotificationQuestion, IsRecordedBeforeItShowsAndAskedOnce) {
  PromptWindow window;
  FakeWorkspace workspace;
  auto env = workspace.env();
  bool done = false;
  askAboutNotificationsOnFirstLaunch(&window.widget, env, [&] { done = true; });
  auto* explanation = shownDialog("notification-explanation");
  ASSERT_NE(explanation, nullptr);
  // Closing the window now would leave it recorded as asked.
  EXPECT_EQ(workspace.settings.notificationPromptAt, atMs(2'000'000));
  EXPECT_EQ(explanation->findChild<QLabel*>("notification-explanation-title")->text(),
            "Know how your post went");
  explanation->findChild<QPushButton*>("notification-not-now")->click();
  QApplication::processEvents();
  EXPECT_TRUE(done);
  EXPECT_EQ(workspace.asks, 0);

  done = false;
  askAboutNotificationsOnFirstLaunch(&window.widget, env, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(shownDialog("notification-explanation"), nullptr);
}

TEST(NotificationQuestion, TurnOnAsksAndTellsTheOutcome) {
  PromptWindow window;
  FakeWorkspace workspace;
  auto env = workspace.env();
  askAboutNotificationsOnFirstLaunch(&window.widget, env, {});
  auto* explanation = shownDialog("notification-explanation");
  ASSERT_NE(explanation, nullptr);
  explanation->findChild<QPushButton*>("notification-turn-on")->click();
  QApplication::processEvents();
  EXPECT_EQ(workspace.asks, 1);
  EXPECT_EQ(toastText(&window.widget), "Notifications are on");
}

TEST(NotificationQuestion, IsNotAskedUnlessTheDesktopHasNotAskedYet) {
  for (const char* status : {"authorized", "denied", "provisional"}) {
    PromptWindow window;
    FakeWorkspace workspace;
    workspace.status = status;
    bool done = false;
    askAboutNotificationsOnFirstLaunch(&window.widget, workspace.env(), [&] { done = true; });
    EXPECT_TRUE(done) << status;
    EXPECT_EQ(shownDialog("notification-explanation"), nullptr) << status;
    EXPECT_FALSE(workspace.settings.notificationPromptAt) << status;
  }
}

TEST(TurnOnNotifications, ToastFollowsTheNewStatus) {
  struct Case {
    std::string before;
    std::string after;
    int asks;
    int systemSettings;
    QString toastStart;
  };
  const Case cases[] = {
      {"notDetermined", "authorized", 1, 0, "Notifications are on"},
      {"notDetermined", "denied", 1, 0, "Notifications are still off. If "},
      {"provisional", "provisional", 1, 0,
       "Posting still works. Open Activity to see how it went."},
      // Blocked: the desktop's settings open and nothing is asked.
      {"denied", "denied", 0, 1, ""},
      // Already on: "Manage" opens the desktop's settings, where they can be tuned.
      {"authorized", "authorized", 0, 1, ""},
  };
  for (const Case& c : cases) {
    PromptWindow window;
    FakeWorkspace workspace;
    workspace.status = c.before;
    workspace.statusAfterAsk = c.after;
    turnOnNotifications(&window.widget, workspace.env());
    EXPECT_EQ(workspace.asks, c.asks) << c.before;
    EXPECT_EQ(workspace.systemSettings, c.systemSettings) << c.before;
    const QString toast = toastText(&window.widget);
    if (c.toastStart.isEmpty())
      EXPECT_TRUE(toast.isEmpty()) << c.before;
    else
      EXPECT_TRUE(toast.startsWith(c.toastStart)) << c.before << " " << qPrintable(toast);
  }
  // "Open settings" on the still-off toast opens the desktop's settings.
  PromptWindow window;
  FakeWorkspace workspace;
  workspace.statusAfterAsk = "denied";
  turnOnNotifications(&window.widget, workspace.env());
  EXPECT_TRUE(toastText(&window.widget).endsWith(" did not ask, turn them on in its settings."));
  QPushButton* action = ToastHost::of(&window.widget)->actionButton();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Open settings");
  action->click();
  EXPECT_EQ(workspace.systemSettings, 1);
}

// ---- Unseen results
// --------------------------------------------------------------------------------

std::vector<UnseenResult> twoResults() {
  return {{"p1", atMs(10), "Posted to 2 of 3", {"Bluesky: rejected"}},
          {"p2", atMs(20), "Posted everywhere", {}}};
}

TEST(UnseenResults, AreClearedWithoutADialogWhenNotificationsWork) {
  PromptWindow window;
  FakeWorkspace workspace;
  workspace.status = "authorized";
  workspace.unseen = twoResults();
  bool done = false;
  showUnseenResultsIfAny(&window.widget, workspace.env(), [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(workspace.unseenTakes, 1);
  EXPECT_TRUE(workspace.unseen.empty());
  EXPECT_EQ(shownDialog("unseen-results"), nullptr);
}

TEST(UnseenResults, ListNewestFirstWhenNotificationsAreOff) {
  PromptWindow window;
  FakeWorkspace workspace;
  workspace.status = "denied";
  workspace.unseen = twoResults();
  bool done = false;
  showUnseenResultsIfAny(&window.widget, workspace.env(), [&] { done = true; });
  auto* dialog = shownDialog("unseen-results");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("unseen-results-title")->text(), "While you were away");
  const auto titles = dialog->findChildren<QLabel*>("unseen-result-title");
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0]->text(), "Posted everywhere");
  EXPECT_EQ(titles[1]->text(), "Posted to 2 of 3");
  const auto details = dialog->findChildren<QLabel*>("unseen-result-detail");
  ASSERT_EQ(details.size(), 1);
  EXPECT_EQ(details[0]->text(), "Bluesky: rejected");
  EXPECT_TRUE(workspace.unseen.empty());
  dialog->findChild<QPushButton*>("unseen-results-activity")->click();
  QApplication::processEvents();
  EXPECT_TRUE(done);
  EXPECT_EQ(workspace.locations, std::vector<QString>{"/activity"});
}

// Five results, some with details, show together in a window with room for them; in a short
// window the list scrolls inside the sheet, which stays within the window.
TEST(UnseenResults, SeveralShowTogetherAndTheSheetGrowsWithThemUpToTheWindow) {
  std::vector<UnseenResult> five;
  for (int i = 0; i < 5; ++i)
    five.push_back({"p" + std::to_string(i),
                    atMs(10 * (i + 1)),
                    "Posted to " + std::to_string(i + 2) + " of 7",
                    {"Bluesky: the server refused the picture as too large for its limit",
                     "Mastodon: rate limited, tried again later"}});
  for (const int height : {900, 420}) {
    SCOPED_TRACE(height);
    PromptWindow window(1180, height);
    FakeWorkspace workspace;
    workspace.status = "denied";
    workspace.unseen = five;
    showUnseenResultsIfAny(&window.widget, workspace.env(), [] {});
    auto* dialog = shownDialog("unseen-results");
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    auto* list = dialog->findChild<QScrollArea*>("unseen-results-list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog->findChildren<QLabel*>("unseen-result-title").size(), 5);
    EXPECT_LE(dialog->height(), height);
    if (height == 900)
      EXPECT_EQ(list->verticalScrollBar()->maximum(), 0)
          << "list " << list->height() << " of " << list->widget()->height();
    else
      EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    dialog->reject();
    QApplication::processEvents();
  }
}

TEST(UnseenResults, WaitForTheAccessToBeCheckedAndSkipTheDemo) {
  PromptWindow window;
  FakeWorkspace workspace;
  workspace.status = "denied";
  workspace.unseen = twoResults();
  auto env = workspace.env();
  NotificationAccessNotifier::instance().setView({});  // not checked yet
  showUnseenResultsIfAny(&window.widget, env, {});
  EXPECT_EQ(workspace.unseenTakes, 0);
  NotificationAccessNotifier::instance().refresh();
  workspace.demo = true;
  showUnseenResultsIfAny(&window.widget, env, {});
  EXPECT_EQ(workspace.unseenTakes, 0);
  EXPECT_EQ(workspace.unseen.size(), 2u);
}

// ---- Notification controls
// -------------------------------------------------------------------------

TEST(NotificationHintLine, ShowsInOnePlaceOnce) {
  PromptWindow window;
  FakeWorkspace workspace;
  auto env = workspace.env();
  auto* first = new NotificationHintLine(env, &window.widget);
  first->show();
  QApplication::processEvents();
  EXPECT_TRUE(first->decidedToShow());
  EXPECT_TRUE(first->findChild<QLabel*>("notification-hint-text")->isVisibleTo(&window.widget));
  EXPECT_EQ(workspace.settings.notificationHintShownAt, atMs(2'000'000));
  auto* second = new NotificationHintLine(env, &window.widget);
  second->show();
  EXPECT_FALSE(second->decidedToShow());
  EXPECT_FALSE(second->findChild<QLabel*>("notification-hint-text")->isVisibleTo(&window.widget));
  // Turned on from the line: it goes away with the status.
  first->findChild<QPushButton*>("notification-hint-turn-on")->click();
  EXPECT_EQ(workspace.asks, 1);
  EXPECT_FALSE(first->findChild<QLabel*>("notification-hint-text")->isVisibleTo(&window.widget));
}

TEST(NotificationsOffPill, ShowsWhileNotificationsNeedAttention) {
  PromptWindow window;
  FakeWorkspace workspace;
  workspace.status = "provisional";
  auto* pill = new NotificationsOffPill(workspace.env(), &window.widget);
  pill->show();
  auto* button = pill->findChild<QPushButton*>("notifications-off-button");
  EXPECT_TRUE(button->isVisibleTo(&window.widget));
  EXPECT_EQ(button->height(), 48);
  EXPECT_EQ(button->accessibleName(), "Notifications off");
  button->click();
  EXPECT_EQ(workspace.asks, 1);
  EXPECT_FALSE(button->isVisibleTo(&window.widget));
}

TEST(NotificationsBanner, ClosingRecordsTheTimeAndHidesIt) {
  PromptWindow window;
  FakeWorkspace workspace;
  workspace.status = "denied";
  auto* banner = new NotificationsBanner(workspace.env(), &window.widget);
  EXPECT_TRUE(banner->isVisibleTo(&window.widget));
  EXPECT_EQ(banner->findChild<QPushButton*>("shell-notifications-turn-on")->text(),
            "Open settings");
  auto* hide = banner->findChild<QToolButton*>("shell-notifications-hide");
  EXPECT_EQ(hide->toolTip(), "Hide this");
  hide->click();
  EXPECT_EQ(workspace.settings.notificationBannerClosedAt, atMs(2'000'000));
  banner->refresh();
  EXPECT_FALSE(banner->isVisibleTo(&window.widget));
}

// ---- Paste code
// --------------------------------------------------------------------------------------

TEST(PasteCodeDialog, ContinueFollowsTheTrimmedText) {
  PromptWindow window;
  PasteCodeDialog dialog(&window.widget, "http://127.0.0.1:8421/callback");
  EXPECT_EQ(dialog.findChild<QLabel*>("paste-code-prefix")->text(),
            "http://127.0.0.1:8421/callback?code=…");
  EXPECT_EQ(dialog.field()->placeholderText(), "http://127.0.0.1:8421/callback?code=…");
  EXPECT_EQ(dialog.findChild<QToolButton*>("paste-code-paste")->toolTip(), "Paste");
  EXPECT_FALSE(dialog.continueButton()->isEnabled());
  dialog.field()->setPlainText("   \n  ");
  EXPECT_FALSE(dialog.continueButton()->isEnabled());
  QGuiApplication::clipboard()->setText("  http://127.0.0.1:8421/callback?code=abc \n");
  dialog.findChild<QToolButton*>("paste-code-paste")->click();
  EXPECT_TRUE(dialog.continueButton()->isEnabled());
  EXPECT_EQ(dialog.answer(), "http://127.0.0.1:8421/callback?code=abc");
  // An empty clipboard leaves the field alone.
  QGuiApplication::clipboard()->setText("");
  dialog.findChild<QToolButton*>("paste-code-paste")->click();
  EXPECT_EQ(dialog.answer(), "http://127.0.0.1:8421/callback?code=abc");
}

TEST(PasteCodeDialog, TheBridgeAsksFromAWorkerAndAnswersTrimmed) {
  PromptWindow window;
  auto bridge = std::make_shared<ShellUiBridge>(&window.widget);
  EXPECT_TRUE(bridge->interactive());
  // The dialog runs its own loop on the UI thread: answer it from a timer inside that loop.
  int answered = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = shownDialog<PasteCodeDialog>("paste-code");
    if (!dialog) return;
    if (answered++ == 0) {
      dialog->field()->setPlainText("  http://localhost:9000/cb?code=xyz  ");
      dialog->continueButton()->click();
    } else {
      dialog->findChild<QPushButton*>("paste-code-cancel")->click();
    }
  });
  answer.start();
  std::optional<std::string> pasted;
  std::optional<std::string> cancelled = "not yet";
  std::atomic<int> finished = 0;
  std::thread worker([&] {
    pasted = bridge->askPaste("http://localhost:9000/cb", std::nullopt);
    cancelled = bridge->askPaste("http://localhost:9000/cb", std::nullopt);
    finished = 1;
  });
  const bool done = waitUntil([&] { return finished == 1; });
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(pasted, "http://localhost:9000/cb?code=xyz");
  EXPECT_EQ(cancelled, std::nullopt);
}

// A sign-in whose browser did not open: the paste dialog says so instead of pointing at a page
// that is not there, and gives the address to copy, as the redirect sign-ins do.
TEST(PasteCodeDialog, SaysWhenNoBrowserOpenedAndGivesTheAddress) {
  PromptWindow window;
  UiBridge::install(std::make_shared<ShellUiBridge>(&window.widget));
  struct Reset {
    ~Reset() { UiBridge::reset(); }
  } reset;
  const std::string address = "https://social.example/oauth/authorize?client_id=c&state=s-9";
  struct Seen {
    QString lead;
    QString shown;
    QString copied;
    QString clipboard;
  };
  std::optional<Seen> seen;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = shownDialog<PasteCodeDialog>("paste-code");
    if (!dialog || seen) return;
    auto* copy = dialog->findChild<QAbstractButton*>("sign-in-address-copy");
    if (copy) copy->click();
    auto* shown = dialog->findChild<QLabel*>("sign-in-address");
    seen = Seen{dialog->findChild<QLabel*>("paste-code-lead")->text(),
                shown ? shown->text() : QString(),
                dialog->findChild<QLabel*>("sign-in-address-copied")
                    ? dialog->findChild<QLabel*>("sign-in-address-copied")->text()
                    : QString(),
                QGuiApplication::clipboard()->text()};
    if (copy)
      dialog->grab().save(testing_support::screenshotFolder() + "/paste-code-no-browser.png");
    dialog->field()->setPlainText("urn:ietf:wg:oauth:2.0:oob?code=from-the-user");
    dialog->continueButton()->click();
  });
  answer.start();
  for (const bool browserOpens : {false, true}) {
    seen.reset();
    AppAuthBroker broker([browserOpens](const std::string&) { return browserOpens; });
    std::optional<std::string> result;
    std::thread worker([&] { result = broker.authorize(address, "urn:ietf:wg:oauth:2.0:oob"); });
    const bool done = waitUntil([&] { return result.has_value(); });
    worker.join();
    ASSERT_TRUE(done);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(result, "urn:ietf:wg:oauth:2.0:oob?code=from-the-user");
    if (browserOpens) {
      EXPECT_TRUE(seen->lead.startsWith("Your browser opened the sign-in page.")) << browserOpens;
      EXPECT_TRUE(seen->shown.isEmpty()) << "an opened sign-in needs no address to copy";
    } else {
      EXPECT_TRUE(seen->lead.startsWith("No browser opened on this computer."))
          << seen->lead.toStdString();
      EXPECT_EQ(seen->shown.toStdString(), address);
      EXPECT_EQ(seen->copied, "Address copied");
      EXPECT_EQ(seen->clipboard.toStdString(), address);
    }
  }
}

// ---- Screenshots
// -------------------------------------------------------------------------------------

TEST(FirstStartScreenshots, PromptsLightAndDark) {
  const QString folder = testing_support::screenshotFolder();
  for (bool dark : {false, true}) {
    testing_support::applyLightOrDark(dark);
    for (int width : {720, 1180}) {
      struct Shot {
        const char* name;
        std::function<QDialog*(QWidget*, FakeWorkspace&)> open;
      };
      const Shot shots[] = {
          {"sync-offer",
           [](QWidget* w, FakeWorkspace& ws) {
             offerSyncOnFirstStart(w, ws.env(), {});
             return shownDialog("sync-offer");
           }},
          {"notification-explanation",
           [](QWidget* w, FakeWorkspace& ws) {
             askAboutNotificationsOnFirstLaunch(w, ws.env(), {});
             return shownDialog("notification-explanation");
           }},
          {"unseen-results",
           [](QWidget* w, FakeWorkspace& ws) {
             ws.status = "denied";
             ws.unseen = twoResults();
             showUnseenResultsIfAny(w, ws.env(), {});
             return shownDialog("unseen-results");
           }},
          {"paste-code",
           [](QWidget* w, FakeWorkspace&) {
             auto* dialog = new PasteCodeDialog(w, "http://127.0.0.1:8421/callback");
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             return static_cast<QDialog*>(dialog);
           }},
      };
      for (const Shot& shot : shots) {
        PromptWindow window(width, 820);
        FakeWorkspace workspace;
        QDialog* dialog = shot.open(&window.widget, workspace);
        ASSERT_NE(dialog, nullptr) << shot.name;
        QApplication::processEvents();
        const QImage image = dialog->grab().toImage();
        const QString path = QDir(folder).absoluteFilePath(
            QStringLiteral("%1-%2-%3.png").arg(shot.name).arg(dark ? "dark" : "light").arg(width));
        EXPECT_TRUE(image.save(path));
        std::printf("screenshot: %s\n", qPrintable(path));
        dialog->reject();
        QApplication::processEvents();
      }
    }
  }
  testing_support::applyLightOrDark(false);
}

}  // namespace
}  // namespace tolvara
