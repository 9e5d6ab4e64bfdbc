// The application's one gateway to desktop notifications: publish results, reminders of due
// posts, hand-off reminders and sign-in warnings. Notifications are addressed by text keys
// (their numeric id is notificationId of the key); taps and buttons come back as intents.
// Scheduled notifications are timers of this process: whoever plans them plans them again at
// the next start. Lives on the UI thread; cancelling may be asked from any thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notification_backend.h"
#include "platform/notification_intent.h"
#include "util/clock.h"

class QTimer;

namespace tolvara {

enum class ResultNoticeAction { none, retry, openLink };

// One publish-result notification.
struct ResultNotice {
  std::string key;
  std::string title;
  std::string body;
  std::string payload;
  std::optional<std::string> group{};
  std::optional<std::string> threadIdentifier{};
  bool summary = false;
  bool sound = true;
  std::vector<std::string> lines{};
  ResultNoticeAction action = ResultNoticeAction::none;
};

struct ScheduleFlags {
  bool publishAction = false;
  bool publishOpensApp = false;
  bool signIn = false;
};

class NotificationService : public QObject {
  Q_OBJECT

 public:
  static NotificationService& instance();
  // A service of its own (tests); the application uses instance().
  explicit NotificationService(QObject* parent = nullptr);

  // Tests give their own server and clock; call before init.
  void useBackend(NotificationBackend* backend);
  void useClock(Clock clock);

  // Sets up once; later calls return at once. Without a notification server every later call
  // does nothing.
  void init();
  [[nodiscard]] bool ready() const { return ready_; }

  void show(const std::string& key, const std::string& title, const std::string& body,
            const std::string& payload, bool signIn = false);
  // Shows now when `at` is not in the future.
  void schedule(const std::string& key, const std::string& title, const std::string& body,
                const std::string& payload, Timestamp at, ScheduleFlags flags = {});
  void showResults(const std::vector<ResultNotice>& notices);

  // Any thread may call the cancels.
  void cancel(const std::string& key);
  void cancelResults(const std::string& postId, const std::vector<std::string>& targetKeys);
  // A deleted or republished post must not leave reminders or results behind.
  void cancelPostNotifications(const std::string& postId,
                               const std::vector<std::string>& targetKeys);

  [[nodiscard]] static std::vector<std::string> postKeys(
      const std::string& postId, const std::vector<std::string>& targetKeys);
  [[nodiscard]] static bool payloadNamesPost(const std::optional<std::string>& payload,
                                             const std::string& postId);
  // The category of a result notice's buttons.
  [[nodiscard]] static std::string resultCategory(ResultNoticeAction action);

  // Scheduled notifications not shown yet, sign-in warnings left out.
  [[nodiscard]] int pendingCount() const;
  // No permission is asked for on this desktop: always false.
  bool requestPermission();
  // Opens the desktop's own notification settings; false when it has none TOLVARA can open.
  bool openSystemSettings();

  // Puts an OpenPostIntent on the intents (a post opened from elsewhere).
  void openPost(const std::string& postId);
  // Notifications cannot start this application, so there is never a launch intent.
  std::optional<NotificationIntent> takeLaunchIntent() { return std::nullopt; }

  // Post ids whose notifications were withdrawn, oldest first (for checks).
  [[nodiscard]] std::vector<std::string> cancelledPosts() const;

 Q_SIGNALS:
  void intent(const tolvara::NotificationIntent& intent);

 private:
  struct Shown {
    quint32 serverId = 0;
    std::string payload;
  };
  struct Pending {
    QTimer* timer = nullptr;
    std::string payload;
  };
  void present(std::uint32_t id, const std::string& title, const std::string& body,
               const std::string& payload, const std::string& category, bool sound,
               const char* failurePrefix);
  void arm(std::uint32_t id, Timestamp at, std::function<void()> fire);
  void cancelId(std::uint32_t id);
  void onAction(quint32 serverId, const QString& actionKey);
  void onClosed(quint32 serverId);
  // Runs `work` on the service's thread (at once when already there).
  void onOwnThread(std::function<void()> work);

  QPointer<NotificationBackend> backend_;
  Clock clock_ = systemClock;
  bool ready_ = false;
  std::map<std::uint32_t, Shown> shown_;
  std::map<std::uint32_t, Pending> pending_;
  mutable std::mutex cancelledMutex_;
  std::vector<std::string> cancelled_;
};

}  // namespace tolvara

Q_DECLARE_METATYPE(tolvara::NotificationIntent)
