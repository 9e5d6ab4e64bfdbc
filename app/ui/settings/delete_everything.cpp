#include "ui/settings/delete_everything.h"

#include <QFuture>
#include <QPointer>

#include "model/post.h"
#include "platform/app_log.h"
#include "platform/browser_bridge.h"
#include "publish/publish_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/composer/composer_draft.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/font_downloads.h"
#include "state/media_host_config.h"
#include "state/post_retention.h"
#include "state/providers.h"
#include "state/publish_result_notices.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"
#include "ui/settings/sync_detach.h"

namespace tolvara {

namespace {

using Done = std::function<void(const DeleteEverythingResult&)>;

struct Run {
  QPointer<AppServices> services;
  QPointer<QObject> context;
  Done done;
  DeleteEverythingResult result;

  void finish() {
    if (context && done) done(result);
  }
};

void clearSettingsAndRest(const std::shared_ptr<Run>& run);

// Accounts with their keys, sign-in states, the draft, posts and unused media.
void deleteData(const std::shared_ptr<Run>& run) {
  AppServices& services = *run->services;
  auto core = services.core();
  std::shared_ptr<PublishService> publisher = services.publisher();
  runInBackground(
      &services,
      [core, publisher] {
        int kept = 0;
        for (const Post& post : core->posts->all()) {
          if (!post.hasHeldTargets()) continue;
          try {
            kept += static_cast<int>(publisher->releaseSchedules(post.id).failures.size());
          } catch (...) {
            kept += 1;
          }
        }
        // Each step on its own: one that fails leaves the others to run.
        const auto attempt = [](const std::function<void()>& step) {
          try {
            step();
          } catch (const std::exception& e) {
            appLogger("settings").warn("Delete everything: a step failed", e);
          }
        };
        for (const auto& account : core->accounts->all()) {
          attempt([&] { core->secrets->delete_(account.id); });
          attempt([&] { core->accounts->delete_(account.id); });
        }
        attempt([&] { core->signInStatus->clear(); });
        attempt([&] { core->warningStore->clear(); });
        attempt([&] {
          if (core->nostrUnconfirmed) core->nostrUnconfirmed->clear();
        });
        return kept;
      },
      [run](int kept) {
        run->result.copiesKept = kept;
        if (!run->services) return;
        AppServices& services = *run->services;
        ComposerWorkspace* composer = services.composer();
        composer->notifier()->reset();
        composer->draftKeeper()->keep(composer->notifier()->value());
        const Json draft =
            composer->notifier()
                ->value()
                ->toPost("composer", services.clock()(), PostStatus::draft, std::nullopt)
                .toJson();
        auto core = services.core();
        QPointer<AppServices> alive(&services);
        runInBackground(
            &services, [core] { return core->posts->all(); },
            [run, alive, draft](std::vector<Post> posts) {
              if (!alive) return;
              alive->discardPosts(
                  std::move(posts), {draft}, [run, alive, draft](std::exception_ptr) {
                    if (!alive) return;
                    // Nothing refers to the media any more: no grace period.
                    auto core = alive->core();
                    runInBackground(
                        alive.data(),
                        [core, draft] {
                          core->retention->deleteUnreferencedMedia(std::chrono::microseconds(0),
                                                                   {draft}, core->clock());
                        },
                        [run] { clearSettingsAndRest(run); },
                        [run](std::exception_ptr error) {
                          appLogger("settings")
                              .debug("Some media files were kept: " + describeError(error));
                          clearSettingsAndRest(run);
                        });
                  });
            },
            [run](std::exception_ptr) { clearSettingsAndRest(run); });
      },
      [run](std::exception_ptr) { clearSettingsAndRest(run); });
}

// The media hosts and the per-device lists, the paired browsers, fonts and unseen results.
void clearSettingsAndRest(const std::shared_ptr<Run>& run) {
  if (!run->services) return;
  AppServices& services = *run->services;
  const AppSettings settings = services.settings();
  auto secrets = services.secrets();
  QPointer<AppServices> alive(&services);
  const auto rest = [run, alive] {
    if (!alive) return;
    if (!alive->isDemo())
      if (auto bridge = alive->bridge()) bridge->forgetAll();
    alive->fontDownloads()->deleteAll();
    auto unseen = alive->unseenResults();
    runInBackground(
        alive.data(),
        [unseen] {
          if (unseen) unseen->deleteAll();
        },
        [run] { run->finish(); }, [run](std::exception_ptr) { run->finish(); });
  };
  runInBackground(
      &services,
      [settings, secrets] {
        AppSettings s = clearMediaHost(settings, *secrets, MediaHostSlot::fallback);
        return clearMediaHost(s, *secrets, MediaHostSlot::main);
      },
      [alive, rest](AppSettings cleared) {
        if (!alive) return;
        alive->settingsNotifier()->update(
            [cleared](const AppSettings& now) {
              AppSettings s = now;
              s.mediaHostId = cleared.mediaHostId;
              s.mediaHostConfig = cleared.mediaHostConfig;
              s.fallbackMediaHostId = cleared.fallbackMediaHostId;
              s.fallbackMediaHostConfig = cleared.fallbackMediaHostConfig;
              s.defaultTargetIds.clear();
              s.emojiRecents.clear();
              s.characterFavourites.clear();
              s.emojiSkinTone = 0;
              s.defaultPlacements.clear();
              return s;
            },
            [rest](const std::optional<QString>&) { rest(); });
      },
      [rest](std::exception_ptr) { rest(); });
}

}  // namespace

void deleteEverything(AppServices& services, QObject* context, Done done) {
  auto run = std::make_shared<Run>();
  run->services = &services;
  run->context = context;
  run->done = std::move(done);
  if (!services.settings().syncProviderId) {
    deleteData(run);
    return;
  }
  // Sync first lets go of the sync file; otherwise the next pass would carry every deletion
  // below to the user's other devices.
  detachSync(services, &services, [run](const std::optional<QString>& error) {
    if (!run->services) return;
    if (error) {
      run->result.syncError = error;
      run->finish();
      return;
    }
    deleteData(run);
  });
}

}  // namespace tolvara
