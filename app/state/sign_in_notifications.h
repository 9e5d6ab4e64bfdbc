// Where the sign-in warning pass sends its warnings: desktop notifications that name the network
// ("signins" opens the sign-in list). The demo workspace gets the silent sink.
#pragma once

#include <memory>

#include "adapters/adapter_registry.h"
#include "publish/sign_in_warning_service.h"
#include "publish/sign_in_warning_text.h"
#include "storage/account_repository.h"
#include "storage/sign_in_warning_store.h"
#include "util/clock.h"

namespace tolvara {

class NotificationService;

// The title and body of a warning, worded with the account's network and handle ("A network"
// when the account is gone).
[[nodiscard]] SignInWarningText signInNotificationText(const SignInWarningNotice& notice,
                                                       AccountRepository& accounts,
                                                       const AdapterRegistry& registry,
                                                       Timestamp now);

// The pass runs on a worker; the notifications are handed to the service's thread.
class SignInNotificationSink : public SignInWarningSink {
 public:
  SignInNotificationSink(std::shared_ptr<AccountRepository> accounts,
                         std::shared_ptr<const AdapterRegistry> registry,
                         NotificationService& notifications, Clock clock = systemClock);

  std::int64_t othersPending() override;
  void cancel(const std::string& key) override;
  void schedule(const SignInWarningNotice& notice) override;
  void show(const SignInWarningNotice& notice) override;

 private:
  std::shared_ptr<AccountRepository> accounts_;
  std::shared_ptr<const AdapterRegistry> registry_;
  NotificationService& notifications_;
  Clock clock_;
};

// Warnings are shown by the passes when they fall due, never planned ahead: a timer of this
// process would die with it, and the ledger would count the warning as shown. Plans that an
// earlier version left in the ledger are forgotten here, at start, so the passes show what has
// fallen due since. A ledger that cannot be read stays as it is.
void forgetPlannedSignInWarnings(SignInWarningStore& store);

class SilentSignInSink : public SignInWarningSink {
 public:
  std::int64_t othersPending() override { return 0; }
  void cancel(const std::string&) override {}
  void schedule(const SignInWarningNotice&) override {}
  void show(const SignInWarningNotice&) override {}
};

}  // namespace tolvara
