#include "ui/accounts/account_disconnect.h"

#include <QPointer>

#include "adapters/adapter_context.h"
#include "adapters/adapter_registry.h"
#include "publish/publish_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/composer/artwork_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/secret_store.h"
#include "ui/accounts/accounts_rules.h"
#include "widgets/failure_text.h"
#include "widgets/toast.h"

namespace tolvara {

void disconnectAccount(QWidget* context, AppServices& services, const ConnectedAccount& account,
                       const AccountScreensHooks& hooks, std::function<void(bool)> done) {
  const QString network = networkNameOf(*services.registry(), account.platformId);
  if (!hooks.ask(context, QStringLiteral("Disconnect ") + network + QStringLiteral("?"),
                 disconnectQuestion(account), QStringLiteral("Disconnect"))) {
    if (done) done(false);
    return;
  }
  auto core = services.core();
  QPointer<QWidget> page(context);
  AppServices* owner = &services;
  // Guarded by the services, not the page: removing the account rebuilds the cards, and the
  // settings and the composer must still be cleaned after that.
  runInBackground(
      &services,
      [core, account, network]() -> int {
        int stillHeld = 0;
        const std::string id = account.id;
        for (const Post& post : core->posts->all()) {
          const bool held =
              std::any_of(post.targets.begin(), post.targets.end(), [&](const auto& t) {
                return t.accountId == id && t.status == TargetStatus::heldByPlatform;
              });
          if (!held) continue;
          try {
            stillHeld += static_cast<int>(buildPublisher(core)
                                              ->releaseSchedules(post.id, std::set<std::string>{id})
                                              .failures.size());
          } catch (...) {
            ++stillHeld;
          }
        }
        const auto secrets = core->secrets->read(id).value_or(SecretMap{});
        if (auto adapter = core->registry->lookup(account.platformId)) {
          try {
            auto connect = connectContextOf(core, {}, network.toStdString());
            adapter->disconnect(account, secrets, *connect);
          } catch (...) {
            // The network may have forgotten the app already; the account goes all the same.
          }
        }
        core->secrets->delete_(id);
        core->accounts->delete_(id);
        return stillHeld;
      },
      [page, owner, account, network, done](int stillHeld) {
        const std::string id = account.id;
        const AppSettings& settings = owner->settingsNotifier()->state();
        const bool named =
            std::find(settings.defaultTargetIds.begin(), settings.defaultTargetIds.end(), id) !=
            settings.defaultTargetIds.end();
        const bool placed =
            std::any_of(settings.defaultPlacements.begin(), settings.defaultPlacements.end(),
                        [&](const auto& entry) { return entry.first == id; });
        if (named || placed) {
          const auto registry = owner->registry();
          const auto accounts = owner->accounts()->items();
          owner->settingsNotifier()->update([id, registry, accounts,
                                             account](const AppSettings& current) {
            AppSettings next = current;
            next.defaultTargetIds = defaultTargetIdsWithout(accounts, *registry, current, account);
            std::erase_if(next.defaultPlacements,
                          [&](const auto& entry) { return entry.first == id; });
            return next;
          });
        }
        if (auto* composer = owner->composer() ? owner->composer()->notifier() : nullptr) {
          const auto& selected = composer->state().selected;
          if (std::find(selected.begin(), selected.end(), id) != selected.end())
            composer->toggleAccount(id);
        }
        if (page) {
          const ToastWords words = disconnectedWords(network, stillHeld);
          showToast(page, words.text, words.warning ? TlIcon::warning : TlIcon::check);
        }
        if (done) done(true);
      },
      [page, network, done](std::exception_ptr error) {
        if (page)
          showToast(page,
                    QStringLiteral("Could not disconnect ") + network + QStringLiteral(": ") +
                        failureReason(error),
                    TlIcon::error);
        if (done) done(false);
      });
}

}  // namespace tolvara
