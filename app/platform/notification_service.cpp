#include "platform/notification_service.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "platform/app_log.h"
#include "platform/notification_settings_command.h"

namespace tolvara {

namespace {

Logger notificationLog() {
  return appLogger("notifications");
}

QStringList notificationActionsOf(const std::string& category) {
  // "default" is a click on the notification itself.
  QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
  if (category == "tolvara.post") {
    actions << QStringLiteral("open") << QStringLiteral("Open");
  } else if (category == "tolvara.due") {
    actions << QStringLiteral("publish") << QStringLiteral("Publish now") << QStringLiteral("open")
            << QStringLiteral("Open TOLVARA");
  } else if (category == "tolvara.result.posted") {
    actions << QStringLiteral("open_link") << QStringLiteral("Open");
  } else if (category == "tolvara.result.failed") {
    actions << QStringLiteral("retry") << QStringLiteral("Retry");
  } else if (category == "tolvara.due.open") {
    actions << QStringLiteral("publish") << QStringLiteral("Publish now");
  }
  return actions;
}

// A timer cannot wait longer than about 24 days; a long wait is taken a day at a time.
constexpr std::chrono::milliseconds kLongestStep = std::chrono::hours(24);

}  // namespace

NotificationService& NotificationService::instance() {
  static NotificationService* service = [] {
    auto* created = new NotificationService();
    if (auto* app = QCoreApplication::instance()) created->moveToThread(app->thread());
    return created;
  }();
  return *service;
}

NotificationService::NotificationService(QObject* parent) : QObject(parent) {
  qRegisterMetaType<NotificationIntent>();
}

void NotificationService::useBackend(NotificationBackend* backend) {
  backend_ = backend;
}

void NotificationService::useClock(Clock clock) {
  clock_ = std::move(clock);
}

void NotificationService::init() {
  if (ready_) return;
  try {
    if (!backend_) backend_ = new FreedesktopNotifications(QDBusConnection::sessionBus(), this);
    if (!backend_->reachable()) {
      throw std::runtime_error("no notification server answers on the session bus");
    }
    connect(backend_, &NotificationBackend::actionInvoked, this, &NotificationService::onAction);
    connect(backend_, &NotificationBackend::closed, this, &NotificationService::onClosed);
    ready_ = true;
  } catch (const std::exception& error) {
    notificationLog().info(std::string("Notifications unavailable: ") + error.what());
  }
}

void NotificationService::present(std::uint32_t id, const std::string& title,
                                  const std::string& body, const std::string& payload,
                                  const std::string& category, bool sound,
                                  const char* failurePrefix) {
  DesktopNotification n;
  n.title = QString::fromStdString(title);
  n.body = QString::fromStdString(body);
  n.actions = notificationActionsOf(category);
  n.hints.insert(QStringLiteral("category"), QString::fromStdString(category));
  n.hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.tolvara.TOLVARA"));
  if (!sound) n.hints.insert(QStringLiteral("suppress-sound"), true);
  // The same key shows once: a newer notice replaces the one on screen.
  if (auto it = shown_.find(id); it != shown_.end()) n.replaces = it->second.serverId;
  try {
    const quint32 serverId = backend_->notify(n);
    for (auto it = shown_.begin(); it != shown_.end();) {
      it = it->second.serverId == serverId && it->first != id ? shown_.erase(it) : std::next(it);
    }
    shown_[id] = Shown{serverId, payload};
  } catch (const std::exception& error) {
    notificationLog().info(std::string(failurePrefix) + error.what());
  }
}

void NotificationService::show(const std::string& key, const std::string& title,
                               const std::string& body, const std::string& payload, bool) {
  if (!ready_) return;
  present(notificationId(key), title, body, payload, "tolvara.post", true, "Notification failed: ");
}

void NotificationService::schedule(const std::string& key, const std::string& title,
                                   const std::string& body, const std::string& payload,
                                   Timestamp at, ScheduleFlags flags) {
  if (!ready_) return;
  if (at <= clock_()) {
    show(key, title, body, payload, flags.signIn);
    return;
  }
  const std::string category = !flags.publishAction    ? "tolvara.post"
                               : flags.publishOpensApp ? "tolvara.due.open"
                                                       : "tolvara.due";
  const std::uint32_t id = notificationId(key);
  cancelId(id);
  pending_[id] = Pending{nullptr, payload};
  arm(id, at, [this, id, title, body, payload, category] {
    pending_.erase(id);
    present(id, title, body, payload, category, true, "Could not schedule notification: ");
  });
}

void NotificationService::arm(std::uint32_t id, Timestamp at, std::function<void()> fire) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - clock_());
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(std::clamp(left, std::chrono::milliseconds(0), kLongestStep));
  connect(timer, &QTimer::timeout, this, [this, id, at, fire, timer] {
    timer->deleteLater();
    auto entry = pending_.find(id);
    if (entry == pending_.end() || entry->second.timer != timer) return;
    entry->second.timer = nullptr;
    if (at > clock_()) {
      arm(id, at, fire);
      return;
    }
    fire();
  });
  it->second.timer = timer;
  timer->start();
}

void NotificationService::showResults(const std::vector<ResultNotice>& notices) {
  for (const auto& notice : notices) {
    if (!ready_) return;
    present(notificationId(notice.key), notice.title, notice.body, notice.payload,
            resultCategory(notice.action), notice.sound, "Notification failed: ");
  }
}

std::string NotificationService::resultCategory(ResultNoticeAction action) {
  switch (action) {
    case ResultNoticeAction::retry:
      return "tolvara.result.failed";
    case ResultNoticeAction::openLink:
      return "tolvara.result.posted";
    case ResultNoticeAction::none:
      break;
  }
  return "tolvara.post";
}

void NotificationService::onOwnThread(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void NotificationService::cancelId(std::uint32_t id) {
  if (auto it = pending_.find(id); it != pending_.end()) {
    if (it->second.timer) it->second.timer->deleteLater();
    pending_.erase(it);
  }
  if (auto it = shown_.find(id); it != shown_.end()) {
    const quint32 serverId = it->second.serverId;
    shown_.erase(it);
    if (backend_) backend_->close(serverId);
  }
}

void NotificationService::cancel(const std::string& key) {
  onOwnThread([this, id = notificationId(key)] {
    if (ready_) cancelId(id);
  });
}

void NotificationService::cancelResults(const std::string& postId,
                                        const std::vector<std::string>& targetKeys) {
  cancel("result:" + postId);
  for (const auto& key : targetKeys) cancel("result:" + postId + ":" + key);
}

std::vector<std::string> NotificationService::postKeys(const std::string& postId,
                                                       const std::vector<std::string>& targetKeys) {
  std::vector<std::string> keys = {"due:" + postId, "result:" + postId, "handoff:" + postId,
                                   "paused:" + postId};
  for (const auto& key : targetKeys) {
    keys.push_back("result:" + postId + ":" + key);
    keys.push_back("handoff:" + postId + ":" + key);
  }
  return keys;
}

bool NotificationService::payloadNamesPost(const std::optional<std::string>& payload,
                                           const std::string& postId) {
  const std::string text = payload.value_or("");
  const auto first = text.find(':');
  if (first == std::string::npos) return false;
  const std::string kind = text.substr(0, first);
  const auto second = text.find(':', first + 1);
  const std::string id =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const bool known = kind == "post" || kind == "handoff" || kind == "publish" || kind == "retry" ||
                     kind == "posted";
  return known && id == postId;
}

void NotificationService::cancelPostNotifications(const std::string& postId,
                                                  const std::vector<std::string>& targetKeys) {
  {
    std::lock_guard lock(cancelledMutex_);
    cancelled_.push_back(postId);
  }
  onOwnThread([this, postId, targetKeys] {
    if (!ready_) return;
    for (const auto& key : postKeys(postId, targetKeys)) cancelId(notificationId(key));
    std::vector<std::uint32_t> naming;
    for (const auto& [id, shown] : shown_) {
      if (payloadNamesPost(shown.payload, postId)) naming.push_back(id);
    }
    for (const auto& [id, pending] : pending_) {
      if (payloadNamesPost(pending.payload, postId)) naming.push_back(id);
    }
    for (std::uint32_t id : naming) cancelId(id);
  });
}

std::vector<std::string> NotificationService::cancelledPosts() const {
  std::lock_guard lock(cancelledMutex_);
  return cancelled_;
}

int NotificationService::pendingCount() const {
  if (!ready_) return 0;
  return static_cast<int>(std::count_if(pending_.begin(), pending_.end(), [](const auto& entry) {
    return entry.second.payload != "signins";
  }));
}

bool NotificationService::requestPermission() {
  return false;
}

bool NotificationService::openSystemSettings() {
  return openDesktopNotificationSettings();
}

void NotificationService::openPost(const std::string& postId) {
  const NotificationIntent open = OpenPostIntent{postId};
  QMetaObject::invokeMethod(
      this, [this, open] { Q_EMIT intent(open); }, Qt::QueuedConnection);
}

void NotificationService::onAction(quint32 serverId, const QString& actionKey) {
  for (const auto& [id, shown] : shown_) {
    if (shown.serverId != serverId) continue;
    const std::optional<std::string> action = actionKey == QLatin1String("default")
                                                  ? std::nullopt
                                                  : std::optional(actionKey.toStdString());
    if (auto parsed = parseNotificationIntent(shown.payload, action)) {
      const NotificationIntent value = *parsed;
      QMetaObject::invokeMethod(
          this, [this, value] { Q_EMIT intent(value); }, Qt::QueuedConnection);
    }
    return;
  }
}

void NotificationService::onClosed(quint32 serverId) {
  for (auto it = shown_.begin(); it != shown_.end(); ++it) {
    if (it->second.serverId == serverId) {
      shown_.erase(it);
      return;
    }
  }
}

}  // namespace tolvara
