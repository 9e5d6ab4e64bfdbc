#include "state/sign_in_notifications.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>

#include "platform/app_log.h"
#include "platform/notification_service.h"
#include "storage/error_type_name.h"

namespace tolvara {

namespace {

// The service's maps are touched only on its own thread: plans are handed over there and not
// waited for.
template <typename Work>
void signInOnServiceThread(NotificationService& service, Work work) {
  if (QThread::currentThread() == service.thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(&service, std::move(work), Qt::QueuedConnection);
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
  if (QThread::currentThread() == notifications_.thread()) return notifications_.pendingCount();
  // Asked from the pass's worker: a bounded wait, so a quitting application (whose event loop
  // no longer runs) never holds the worker for ever. Without an answer nothing counts as pending.
  auto answer = std::make_shared<std::promise<std::int64_t>>();
  auto future = answer->get_future();
  QPointer<NotificationService> service(&notifications_);
  QMetaObject::invokeMethod(
      &notifications_,
      [service, answer] { answer->set_value(service ? service->pendingCount() : 0); },
      Qt::QueuedConnection);
  if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return 0;
  return future.get();
}

void SignInNotificationSink::cancel(const std::string& key) {
  notifications_.cancel(key);
}

void SignInNotificationSink::schedule(const SignInWarningNotice& notice) {
  const auto text = signInNotificationText(notice, *accounts_, *registry_, clock_());
  QPointer<NotificationService> service(&notifications_);
  signInOnServiceThread(notifications_, [service, notice, text] {
    if (service) {
      service->schedule(notice.id, text.title, text.body, "signins", notice.when,
                        ScheduleFlags{.signIn = true});
    }
  });
}

void SignInNotificationSink::show(const SignInWarningNotice& notice) {
  const auto text = signInNotificationText(notice, *accounts_, *registry_, clock_());
  QPointer<NotificationService> service(&notifications_);
  signInOnServiceThread(notifications_, [service, notice, text] {
    if (service) service->show(notice.id, text.title, text.body, "signins", true);
  });
}

void forgetPlannedSignInWarnings(SignInWarningStore& store) {
  try {
    store.update([](const SignInWarningLedger& ledger) {
      SignInWarningLedger next = ledger;
      for (auto& [accountId, entry] : next.entries) entry.planned.clear();
      return next;
    });
  } catch (const std::exception& error) {
    appLogger("sign-in").warn("Could not read the sign-in warnings (" + errorTypeName(error) + ")");
  }
}

}  // namespace tolvara
