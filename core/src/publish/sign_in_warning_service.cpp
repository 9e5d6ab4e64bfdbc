#include "publish/sign_in_warning_service.h"

#include "storage/error_type_name.h"

namespace tolvara {

SignInWarningService::SignInWarningService(std::shared_ptr<SignInWarningStore> store,
                                           std::shared_ptr<SignInStatusStore> statuses,
                                           std::shared_ptr<AccountRepository> accounts,
                                           std::shared_ptr<SignInWarningSink> sink,
                                           bool canSchedule, Logger log, Clock clock)
    : store_(std::move(store)),
      statuses_(std::move(statuses)),
      accounts_(std::move(accounts)),
      sink_(std::move(sink)),
      canSchedule_(canSchedule),
      clock_(std::move(clock)),
      log_(std::move(log)) {}

SignInWarningService::~SignInWarningService() {
  stop();
}

void SignInWarningService::run() {
  std::lock_guard lock(passMutex_);
  pass();
}

void SignInWarningService::start() {
  {
    std::lock_guard lock(subscriptionMutex_);
    if (!subscription_) {
      subscription_ = statuses_->changes().subscribe([this] { run(); });
    }
  }
  run();
}

void SignInWarningService::stop() {
  std::lock_guard lock(subscriptionMutex_);
  subscription_.reset();
}

void SignInWarningService::pass() {
  try {
    const auto records = statuses_->allIfReadable();
    if (!records) {
      log_.debug("The sign-in status file could not be read; the warnings wait for the next pass");
      return;
    }
    std::vector<SignInStatus> statuses;
    for (const auto& account : accounts_->all()) {
      if (!account.enabled) continue;
      const SignInStatus* status = records->find(account.id);
      if (status != nullptr && status->hasConnection) statuses.push_back(*status);
    }
    const std::int64_t pending = canSchedule_ ? sink_->othersPending() : 0;
    SignInWarningStep step;
    store_->update([&](const SignInWarningLedger& ledger) {
      step = advanceSignInWarnings(ledger, clock_(), pending, canSchedule_, statuses);
      return step.ledger;
    });
    for (const auto& id : step.toCancel) sink_->cancel(id);
    for (const auto& notice : step.toSchedule) sink_->schedule(notice);
    for (const auto& notice : step.toShow) {
      sink_->show(notice);
      if (notice.daysBefore == -1) {
        log_.info("warned that " + notice.status.accountId + " was refused");
      } else {
        log_.info("warned " + std::to_string(notice.daysBefore) + " days ahead of the end of " +
                  notice.status.accountId);
      }
    }
  } catch (const std::exception& e) {
    log_.warn("Could not work out the sign-in warnings (" + errorTypeName(e) + ")");
  }
}

}  // namespace tolvara
