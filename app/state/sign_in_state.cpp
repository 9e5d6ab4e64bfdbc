#include "state/sign_in_state.h"

#include <QPointer>

#include "adapters/adapter_registry.h"
#include "http/safe_details.h"
#include "platform/app_log.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/sign_in_view.h"
#include "storage/secret_store.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"

namespace tolvara {

SignInStatusesNotifier::SignInStatusesNotifier(std::shared_ptr<SignInStatusStore> store,
                                               QObject* parent)
    : LiveList([store] { return store->all().values(); }, store->changes(), appLogger("sign-in"),
               parent) {}

std::map<std::string, SignInStatus> SignInStatusesNotifier::byAccount() const {
  std::map<std::string, SignInStatus> statuses;
  for (const auto& status : items()) statuses[status.accountId] = status;
  return statuses;
}

SignInLedgerNotifier::SignInLedgerNotifier(std::shared_ptr<SignInWarningStore> store,
                                           QObject* parent)
    : QObject(parent), store_(std::move(store)) {
  QPointer<SignInLedgerNotifier> self(this);
  // Stores notify on the thread that wrote; the read goes back through the UI thread.
  subscription_ = store_->changes().subscribe([self] {
    onUiThread([self] {
      if (self) self->load();
    });
  });
  load();
}

void SignInLedgerNotifier::load() {
  const std::uint64_t generation = ++generation_;
  runInBackground(
      this, [store = store_] { return store->read(); },
      [this, generation](SignInWarningLedger ledger) {
        if (generation != generation_) return;
        state_ = std::move(ledger);
        Q_EMIT changed();
      },
      [](std::exception_ptr error) {
        appLogger("sign-in").warn("Could not read the sign-in warnings: " +
                                  safeDetails(describeError(error)));
      });
}

AccountConnectionNotifier::AccountConnectionNotifier(AppServices& services, std::string accountId,
                                                     SignInStatusesNotifier* statuses, Clock clock,
                                                     QObject* parent)
    : QObject(parent),
      services_(services),
      accountId_(std::move(accountId)),
      statuses_(statuses),
      clock_(std::move(clock)) {
  reload();
}

void AccountConnectionNotifier::reload() {
  const std::uint64_t generation = ++generation_;
  state_ = State{};
  const auto account = services_.accounts()->byId(accountId_);
  if (!account) {
    state_.loading = false;
    state_.missing = true;
    Q_EMIT changed();
    return;
  }
  Q_EMIT changed();
  const auto adapter = services_.registry()->lookup(account->platformId);
  std::optional<SignInServerRead> serverRead;
  if (statuses_) {
    const auto statuses = statuses_->byAccount();
    if (auto status = statuses.find(accountId_); status != statuses.end()) {
      serverRead = status->second.serverRead;
    }
  }
  auto describe = [this, account = *account, adapter,
                   serverRead](DescribeConnectionOptions options) {
    options.serverRead = serverRead;
    state_.loading = false;
    state_.connection = describeAccountConnection(account, adapter.get(), clock_(), options);
    Q_EMIT changed();
  };
  runInBackground(
      this,
      [secrets = services_.secrets(), id = accountId_] {
        const auto stored = secrets->read(id);
        return stored ? ConnectionSecrets(stored->begin(), stored->end()) : ConnectionSecrets{};
      },
      [this, generation, describe](ConnectionSecrets secrets) {
        if (generation != generation_) return;
        describe({.keysUnreadable = false, .secrets = std::move(secrets), .serverRead = {}});
      },
      [this, generation, describe](std::exception_ptr error) {
        if (generation != generation_) return;
        state_.error = safeDetails(describeError(error));
        describe({.keysUnreadable = true, .secrets = {}, .serverRead = {}});
      });
}

ComposerSignInRisksNotifier::ComposerSignInRisksNotifier(Inputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)) {}

const std::vector<SignInRisk>& ComposerSignInRisksNotifier::risks() {
  if (dirty_) {
    dirty_ = false;
    risks_ = composerSignInRisks(inputs_.previews(), inputs_.composer(), inputs_.settings(),
                                 inputs_.statuses(), inputs_.clock());
  }
  return risks_;
}

void ComposerSignInRisksNotifier::inputsChanged() {
  dirty_ = true;
  Q_EMIT changed();
}

ComposerSignInRisksNotifier* watchComposerSignInRisks(AppServices& services,
                                                      SignInStatusesNotifier& statuses,
                                                      QObject* parent) {
  ComposerWorkspace* composer = services.composer();
  ComposerSignInRisksNotifier::Inputs inputs;
  inputs.previews = [composer]() -> const std::vector<TargetPreview>& {
    return composer->previews()->previews();
  };
  inputs.composer = [composer]() -> const ComposerState& { return composer->notifier()->state(); };
  inputs.settings = [&services]() -> const AppSettings& { return services.settings(); };
  inputs.statuses = [&statuses] { return statuses.byAccount(); };
  auto* risks = new ComposerSignInRisksNotifier(std::move(inputs), parent);
  auto* ticker = new SignInMinuteTicker(risks);
  auto changed = [risks] { risks->inputsChanged(); };
  // A composer edit is always followed by the previews' `changed`; listening to the edit too
  // would have the warning read the previews, and so rebuild them, inside the key press.
  QObject::connect(composer->previews(), &ComposerPreviews::changed, risks, changed);
  // Light or dark changes no risk; reading them again would build the previews for nothing.
  QObject::connect(services.settingsNotifier(), &SettingsNotifier::changed, risks,
                   [risks, &services, seen = services.settingsNotifier()->value()]() mutable {
                     const auto now = services.settingsNotifier()->value();
                     const bool same = sameButThemeMode(*seen, *now);
                     seen = now;
                     if (!same) risks->inputsChanged();
                   });
  QObject::connect(&statuses, &LiveListBase::changed, risks, changed);
  QObject::connect(ticker, &SignInMinuteTicker::changed, risks, changed);
  return risks;
}

}  // namespace tolvara
