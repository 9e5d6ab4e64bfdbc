// Without a notification server on the desktop, no result of a run can show as a notification:
// the user is told so once, and "notification-server-notice.json" in the data folder keeps that
// they were.
#pragma once

#include <QString>

#include <functional>

namespace tolvara {

class AppServices;

inline constexpr const char* kNoNotificationServerSentence =
    "This desktop has no notification service running, so TOLVARA cannot show how a post went "
    "as a notification. Activity shows every post that failed or still needs you.";

// Calls `tell` with the sentence when the notification service found no server and the user was
// never told before (never in the demo). When the record cannot be read or written the user is
// told all the same, and again at the next start.
void tellIfNoNotificationServer(AppServices& services, std::function<void(const QString&)> tell);

}  // namespace tolvara
