#include "main/desktop_actions.h"

#include <QDesktopServices>

#include <type_traits>

#include "http/safe_details.h"
#include "platform/app_log.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "state/publish_result_notices.h"
#include "state/scheduler.h"
#include "storage/post_repository.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara {

namespace {

Logger intentLog() {
  return appLogger("notifications");
}

void showWindowWith(const DesktopActionHooks& hooks) {
  if (hooks.showWindow) {
    hooks.showWindow();
  } else {
    DesktopIntegration::instance().showWindow();
  }
}

// Failures of an action started from a notification go to the log: nobody waits on a screen.
PostActions::Done logStopped(const char* what) {
  return [what](std::optional<Post>, std::exception_ptr error) {
    if (error) intentLog().debug(std::string(what) + safeDetails(describeError(error)));
  };
}

QString detailLocation(const std::string& postId) {
  return QStringLiteral("/activity/post/") + QString::fromStdString(postId);
}

void retryFromNotification(AppServices& services, const std::string& postId,
                           const std::string& accountId) {
  auto repository = services.postRepository();
  AppServices* owner = &services;
  runInBackground(
      &services, [repository, postId] { return repository->get(postId); },
      [owner, postId, accountId](std::optional<Post> post) {
        // The post may have moved on since the notification was shown.
        if (!notificationRetryAllowed(post, accountId)) return;
        if (owner->activePublishing()->state().contains(postId)) return;
        PublishExistingOptions options;
        options.accountIds = std::set<std::string>{accountId};
        owner->composer()->actions()->publishExisting(
            postId, options, logStopped("Retry from a notification stopped: "));
      },
      [](std::exception_ptr error) {
        intentLog().debug("Retry from a notification stopped: " +
                          safeDetails(describeError(error)));
      });
}

}  // namespace

void handleNotificationIntent(AppServices* services, TolvaraApp* app,
                              const NotificationIntent& intent, const DesktopActionHooks& hooks) {
  showWindowWith(hooks);
  if (!services || services->disposed() || !app) return;
  Router* router = app->router();
  PostActions* actions = services->composer() ? services->composer()->actions() : nullptr;
  std::visit(
      [&](const auto& asked) {
        using Asked = std::decay_t<decltype(asked)>;
        if constexpr (std::is_same_v<Asked, OpenPostIntent>) {
          router->go(detailLocation(asked.postId));
        } else if constexpr (std::is_same_v<Asked, RunHandoffIntent>) {
          router->go(detailLocation(asked.postId));
          if (actions) {
            actions->runHandoff(asked.postId, asked.targetKey,
                                logStopped("Hand-off from a notification stopped: "));
          }
        } else if constexpr (std::is_same_v<Asked, PublishDueIntent>) {
          router->go(detailLocation(asked.postId));
          PublishExistingOptions options;
          options.dueTargetsOnly = true;
          options.retryFailed = false;
          if (actions) {
            actions->publishExisting(asked.postId, options,
                                     logStopped("Publishing from a notification stopped: "));
          }
        } else if constexpr (std::is_same_v<Asked, OpenSignInsIntent>) {
          router->go(QStringLiteral("/accounts/sign-ins"));
        } else if constexpr (std::is_same_v<Asked, RetryTargetIntent>) {
          router->go(detailLocation(asked.postId));
          if (actions) retryFromNotification(*services, asked.postId, asked.targetKey);
        } else if constexpr (std::is_same_v<Asked, OpenLinkIntent>) {
          const QUrl url(QString::fromStdString(asked.link));
          if (hooks.openUrl) {
            hooks.openUrl(url);
          } else {
            QDesktopServices::openUrl(url);
          }
        }
      },
      intent);
}

void handleTrayAction(AppServices* services, TolvaraApp* app, TrayAction action,
                      const DesktopActionHooks& hooks) {
  switch (action) {
    case TrayAction::show:
      showWindowWith(hooks);
      return;
    case TrayAction::compose:
      showWindowWith(hooks);
      if (app) app->shell()->newPost();
      return;
    case TrayAction::publishDue:
      if (services && !services->disposed()) services->scheduler()->runDue(true);
      return;
    case TrayAction::quit:
      if (hooks.quit) {
        hooks.quit();
      } else {
        DesktopIntegration::instance().quit();
      }
      return;
  }
}

}  // namespace tolvara
