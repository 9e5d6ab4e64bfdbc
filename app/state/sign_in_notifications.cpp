#include "state/sign_in_notifications.h"

#include <QMetaObject>
#include <QThread>

#include "platform/notification_service.h"

namespace tolvara {

namespace {

// Runs `work` on the notification service's thread and waits for it: the service's maps are
// only touched there.
template <typename Work>
void signInOnServiceThread(NotificationService& service, Work work) {
  if (QThread::currentThread() == service.thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(&service, work, Qt::BlockingQueuedConnection);
  }
}

}  // namespace

SignInWarningText signInNotificationText(const SignInWarningNotice& notice,
                                         AccountRepository& accounts,
                                         const AdapterRegistry& registry, Timestamp now) {
  const auto account = accounts.get(notice.status.accountId);
  std::string network = "A network";
  std::optional<std::string> handle;
  if (account) {
    const auto descriptor = registry.descriptor(account->platformId);
    network = descriptor ? descriptor->displayName : account->displayName;
    handle = account->handle;
  }
  return signInWarningText(notice, handle, network, now);
}

SignInNotificationSink::SignInNotificationSink(std::shared_ptr<AccountRepository> accounts,
                                               std::shared_ptr<const AdapterRegistry> registry,
                                               NotificationService& notifications, Clock clock)
    : accounts_(std::move(accounts)),
      registry_(std::move(registry)),
      notifications_(notifications),
      clock_(std::move(clock)) {}

std::int64_t SignInNotificationSink::othersPending() {
  std::int64_t count = 0;
  signInOnServiceThread(notifications_, [&] { count = notifications_.pendingCount(); });
  return count;
}

void SignInNotificationSink::cancel(const std::string& key) {
  notifications_.cancel(key);
}

void SignInNotificationSink::schedule(const SignInWarningNotice& notice) {
  const auto text = signInNotificationText(notice, *accounts_, *registry_, clock_());
  signInOnServiceThread(notifications_, [&] {
    notifications_.schedule(notice.id, text.title, text.body, "signins", notice.when,
                            ScheduleFlags{.signIn = true});
  });
}

void SignInNotificationSink::show(const SignInWarningNotice& notice) {
  const auto text = signInNotificationText(notice, *accounts_, *registry_, clock_());
  signInOnServiceThread(notifications_, [&] {
    notifications_.show(notice.id, text.title, text.body, "signins", true);
  });
}

}  // namespace tolvara
