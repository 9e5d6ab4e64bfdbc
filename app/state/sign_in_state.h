// What the accounts screens and the composer watch about sign-ins: the stored statuses, one
// account's connection description, and the sign-in risks of the post being written. Each
// holds its value and emits `changed` when it is replaced or goes stale.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/sign_in_status.h"
#include "state/account_connection.h"
#include "state/providers.h"
#include "state/sign_in_risks.h"
#include "storage/sign_in_warning_ledger.h"
#include "util/change_notifier.h"
#include "util/clock.h"

namespace tolvara {

class AppServices;
class SignInStatusStore;
class SignInWarningStore;
struct ComposerState;

// Every stored sign-in status, read on a worker at start and after every change of the store.
class SignInStatusesNotifier : public LiveList<SignInStatus> {
 public:
  using LiveList::LiveList;
  SignInStatusesNotifier(std::shared_ptr<SignInStatusStore> store, QObject* parent = nullptr);

  // Empty while the first read is on its way.
  [[nodiscard]] std::map<std::string, SignInStatus> byAccount() const;
};

// The sign-in warning ledger (which warnings were given, which banners closed), read on a worker
// at start and again after every change of its store.
class SignInLedgerNotifier : public QObject {
  Q_OBJECT

 public:
  explicit SignInLedgerNotifier(std::shared_ptr<SignInWarningStore> store,
                                QObject* parent = nullptr);

  // None until the first read arrives; a failed read keeps the last ledger.
  [[nodiscard]] const std::optional<SignInWarningLedger>& state() const { return state_; }

 Q_SIGNALS:
  void changed();

 private:
  void load();

  std::shared_ptr<SignInWarningStore> store_;
  ChangeNotifier::Subscription subscription_;
  std::optional<SignInWarningLedger> state_;
  std::uint64_t generation_ = 0;
};

// One account's connection, described from its keychain entry (read on a worker). Nothing is
// retried by itself: `reload` asks again.
class AccountConnectionNotifier : public QObject {
  Q_OBJECT

 public:
  struct State {
    bool loading = true;
    bool missing = false;  // no account with this id
    std::optional<AccountConnection> connection{};
    std::optional<std::string> error{};
  };

  AccountConnectionNotifier(AppServices& services, std::string accountId,
                            SignInStatusesNotifier* statuses, Clock clock = systemClock,
                            QObject* parent = nullptr);

  [[nodiscard]] const State& state() const { return state_; }
  void reload();

 Q_SIGNALS:
  void changed();

 private:
  AppServices& services_;
  std::string accountId_;
  SignInStatusesNotifier* statuses_;
  Clock clock_;
  State state_;
  std::uint64_t generation_ = 0;
};

// The sign-in risks of the post being written, computed again when the previews, the composer,
// the settings or the statuses change, and once a minute.
class ComposerSignInRisksNotifier : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    std::function<const std::vector<TargetPreview>&()> previews;
    std::function<const ComposerState&()> composer;
    std::function<const AppSettings&()> settings;
    std::function<std::map<std::string, SignInStatus>()> statuses;
    Clock clock = systemClock;
  };

  explicit ComposerSignInRisksNotifier(Inputs inputs, QObject* parent = nullptr);

  // Computed again first when something changed since the last read.
  [[nodiscard]] const std::vector<SignInRisk>& risks();
  // Wired to every input's change signal (and the minute ticker).
  void inputsChanged();

 Q_SIGNALS:
  void changed();

 private:
  Inputs inputs_;
  bool dirty_ = true;
  std::vector<SignInRisk> risks_;
};

// The composer's risks wired to a workspace: its previews, composer, settings, the given
// statuses and a minute ticker of its own.
[[nodiscard]] ComposerSignInRisksNotifier* watchComposerSignInRisks(
    AppServices& services, SignInStatusesNotifier& statuses, QObject* parent);

}  // namespace tolvara
