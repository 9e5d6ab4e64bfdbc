#include "ui/settings/sync_detach.h"

#include <QPointer>

#include "platform/app_storage.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/cloud_sync.h"
#include "state/providers.h"
#include "storage/secret_store.h"

namespace tolvara {

void detachSync(AppServices& services, QObject* context,
                std::function<void(const std::optional<QString>& error)> done) {
  if (auto sync = services.cloudSync()) sync->detach();
  auto secrets = services.secrets();
  auto storage = services.storage();
  QPointer<AppServices> alive(&services);
  runInBackground(
      context,
      [secrets, storage] {
        secrets->delete_("tolvara.sync");
        secrets->delete_("tolvara.sync.oauth");
        storage->writeJson("sync-state.json", Json::object());
      },
      [alive, done] {
        if (!alive) return;
        alive->settingsNotifier()->update(
            [](const AppSettings& s) {
              AppSettings::Changes c;
              c.clearSync = true;
              return s.copyWith(c);
            },
            [done](const std::optional<QString>& error) { done(error); });
      },
      [done](std::exception_ptr error) { done(QString::fromStdString(describeError(error))); });
}

}  // namespace tolvara
