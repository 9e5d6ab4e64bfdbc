#include "state/notification_server_notice.h"

#include "http/safe_details.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/background.h"

namespace tolvara {

namespace {
constexpr const char* kNoticeFile = "notification-server-notice.json";
}  // namespace

void tellIfNoNotificationServer(AppServices& services, std::function<void(const QString&)> tell) {
  if (services.isDemo() || services.notifications().ready()) return;
  auto storage = services.storage();
  const Timestamp now = services.clock()();
  const auto say = [tell] {
    if (tell) tell(QString::fromUtf8(kNoNotificationServerSentence));
  };
  runInBackground(
      &services,
      [storage, now] {
        if (storage->readJson(kNoticeFile)) return false;
        storage->writeJson(kNoticeFile, Json{{"toldAt", formatTimestamp(now)}});
        return true;
      },
      [say](bool first) {
        if (first) say();
      },
      [say](std::exception_ptr error) {
        appLogger("notifications")
            .warn("Could not keep that no notification server runs: " +
                  safeDetails(describeError(error)));
        say();
      });
}

}  // namespace tolvara
