// Runs the sign-in warning planning in passes, one after another, and carries each step out
// through the application's notification sink.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "publish/sign_in_warnings.h"
#include "storage/account_repository.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"
#include "util/change_notifier.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

// Implemented by the application with system notifications.
class SignInWarningSink {
 public:
  virtual ~SignInWarningSink() = default;
  // Notifications of other kinds already waiting in the system schedule.
  virtual std::int64_t othersPending() = 0;
  virtual void cancel(const std::string& id) = 0;
  virtual void schedule(const SignInWarningNotice& notice) = 0;
  virtual void show(const SignInWarningNotice& notice) = 0;
};

class SignInWarningService {
 public:
  SignInWarningService(std::shared_ptr<SignInWarningStore> store,
                       std::shared_ptr<SignInStatusStore> statuses,
                       std::shared_ptr<AccountRepository> accounts,
                       std::shared_ptr<SignInWarningSink> sink, bool canSchedule, Logger log,
                       Clock clock = systemClock);
  ~SignInWarningService();

  // One pass; returns when it has finished. Never throws.
  void run();
  // Runs a pass on every change of the statuses (subscribing once), and one now.
  void start();
  void stop();

 private:
  void pass();

  std::shared_ptr<SignInWarningStore> store_;
  std::shared_ptr<SignInStatusStore> statuses_;
  std::shared_ptr<AccountRepository> accounts_;
  std::shared_ptr<SignInWarningSink> sink_;
  bool canSchedule_;
  Clock clock_;
  Logger log_;
  std::mutex passMutex_;  // passes never overlap
  std::mutex subscriptionMutex_;
  std::optional<ChangeNotifier::Subscription> subscription_;
};

}  // namespace tolvara
