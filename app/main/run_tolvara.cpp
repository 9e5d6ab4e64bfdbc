#include "main/run_tolvara.h"

#include <malloc.h>

#include <QBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "brand/tolvara_mark.h"
#include "main/after_first_frame.h"
#include "main/desktop_actions.h"
#include "main/startup_probe.h"
#include "main/window_setup.h"
#include "media/font_references.h"
#include "media/media_engine.h"
#include "media/video_preview_frames.h"
#include "platform/app_storage.h"
#include "platform/desktop_integration.h"
#include "platform/notification_service.h"
#include "state/app_settings.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_draft.h"
#include "state/composer/composer_workspace.h"
#include "state/license_registry.h"
#include "state/notification_server_notice.h"
#include "state/scheduler.h"
#include "state/update_checks.h"
#include "state/workspace.h"
#include "ui/characters/emoji_catalog.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/switching_splash.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"

namespace tolvara {

Q_LOGGING_CATEGORY(lcStart, "start")

namespace {
// Start-up cannot go on without the data folder or the services: say so in the window.
void showStartFailure(QWidget* window, QLayout* layout, const QString& reason) {
  qCCritical(lcStart).noquote() << "TOLVARA could not start:" << reason;
  auto* label = new QLabel(QStringLiteral("TOLVARA could not open its data: ") + reason, window);
  label->setObjectName(QStringLiteral("start-failure"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(40);
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(label);
  // A minimised start waits for the tray, which only a running workspace puts up.
  DesktopIntegration::instance().showWindow();
}

// The tray's menu and the notifications' buttons act on the window and the shell.
void connectDesktop(TolvaraRoot* root) {
  auto& desktop = DesktopIntegration::instance();
  QPointer<TolvaraRoot> guard(root);
  // Leaving or entering the demo swaps the services; follow whichever set is current.
  const auto follow = [guard](TolvaraApp* app) {
    if (!guard) return;
    AppServices& services = guard->services();
    DesktopIntegration::instance().setCloseToTray(services.settings().minimizeToTray);
    QObject::connect(&services, &AppServices::settingsApplied, &services, [&services] {
      DesktopIntegration::instance().setCloseToTray(services.settings().minimizeToTray);
    });
    // The first automatic update check is planned once a frame exists.
    services.updateCheck()->schedule();
    // The post list, the housekeeping and the scheduler start once the first frame is up.
    QPointer<AppServices> started(&services);
    afterFirstFrame(guard->window(), app, [started] {
      if (!started) return;
      started->startAfterFirstFrame();
      started->scheduler()->start();
    });
    tellIfNoNotificationServer(services, [guard](const QString& sentence) {
      if (guard && guard->app()) guard->app()->shell()->setNotice(sentence);
    });
  };
  QObject::connect(root, &TolvaraRoot::appReady, root, follow);
  if (root->app()) follow(root->app());
  desktop.addPendingWork([guard] { return guard && guard->services().savesPending(); });
  // The last words typed wait on the draft's timer; quitting writes them first.
  keepDraftAtQuit(desktop, [guard]() -> ComposerDraftKeeper* {
    if (!guard) return nullptr;
    const auto* composer = guard->services().composer();
    return composer ? composer->draftKeeper() : nullptr;
  });
  desktop.initTray(
      [guard](TrayAction action) {
        handleTrayAction(guard ? &guard->services() : nullptr, guard ? guard->app() : nullptr,
                         action);
      },
      tolvaraMarkIcon({16, 22, 24, 32, 48, 64}));
  QObject::connect(&NotificationService::instance(), &NotificationService::intent, root,
                   [guard](const NotificationIntent& intent) {
                     handleNotificationIntent(guard ? &guard->services() : nullptr,
                                              guard ? guard->app() : nullptr, intent);
                   });
}
}  // namespace

void prepareTolvara(QWidget* window, bool minimized) {
  registerCharacterDataLicense(installedCharacterDataFolder() / kCharacterDataNoticeFile);
  registerLinkedLibraryLicenses();
  installVideoFrameReader(readEngineVideoStill);
  installCaptionFontResolver();
  installEmojiNames();
  initWindow(window, minimized);
  NotificationService::instance().init();
}

TolvaraRoot* startTolvaraRoot(std::unique_ptr<AppServices> services, QWidget* window) {
  services->startBrowserBridge();
  services->startCloudSync();
  auto* root = new TolvaraRoot(std::move(services), window);
  connectDesktop(root);
  return root;
}

void runTolvara(QWidget* window, const QStringList& arguments, QElapsedTimer sinceStart) {
  if (!sinceStart.isValid()) sinceStart.start();
  // Every worker thread that allocates would otherwise get a malloc arena of its own, each left
  // holding scraps of the posts and previews it built: two arenas keep the idle memory down.
  mallopt(M_ARENA_MAX, 2);
  // Until the settings are read the default look is in force (the splash needs its colours).
  TolvaraApp::applyTheme(AppSettings{});
  auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splash = new SwitchingSplash(window);
  layout->addWidget(splash);

  prepareTolvara(window, startsMinimized(arguments));

  std::shared_ptr<AppStorage> storage;
  try {
    storage = openAppStorage();
  } catch (const std::exception& error) {
    showStartFailure(window, layout, QString::fromUtf8(error.what()));
    return;
  }
  QPointer<QWidget> guard(window);
  openWorkspace(
      storage, window,
      [guard, layout, sinceStart](std::unique_ptr<AppServices> services) {
        if (!guard) return;
        auto* root = startTolvaraRoot(std::move(services), guard);
        installStartupProbe(guard, root, sinceStart);
        // Reading the workspace on worker threads leaves their malloc arenas holding freed
        // copies of every post; once the first screens are built, hand that memory back.
        QTimer::singleShot(3000, [] { malloc_trim(0); });
        while (QLayoutItem* item = layout->takeAt(0)) {
          delete item->widget();
          delete item;
        }
        layout->addWidget(root);
      },
      [guard, layout](const QString& reason) {
        if (guard) showStartFailure(guard, layout, reason);
      });
}

}  // namespace tolvara
