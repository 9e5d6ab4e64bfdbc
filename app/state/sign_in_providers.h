// The sign-in state every screen of one workspace shares: the stored statuses, the warning
// ledger, the minute tick that moves countdowns, the accounts being reconnected, where the keys
// travel, and the live risks of a stored post. One set per workspace, made on first use and
// gone with the services.
#pragma once

#include <QObject>

#include <set>
#include <string>
#include <vector>

#include "model/post.h"
#include "state/account_connection.h"
#include "state/sign_in_risks.h"
#include "util/clock.h"

namespace tolvara {

class AppServices;
class SignInLedgerNotifier;
class SignInMinuteTicker;
class SignInStatusesNotifier;
struct AppSettings;

// The ids of the accounts whose reconnect is running; an account is reconnected once at a time.
class ReconnectingNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  [[nodiscard]] const std::set<std::string>& state() const { return ids_; }
  [[nodiscard]] bool contains(const std::string& accountId) const {
    return ids_.count(accountId) > 0;
  }
  // False when the account is already being reconnected; else marks it and answers true.
  bool start(const std::string& accountId);
  void finish(const std::string& accountId);

 Q_SIGNALS:
  void changed();

 private:
  std::set<std::string> ids_;
};

class SignInProviders : public QObject {
  Q_OBJECT

 public:
  static SignInProviders& of(AppServices& services);

  [[nodiscard]] AppServices& services() const { return services_; }
  [[nodiscard]] SignInStatusesNotifier* statuses() const { return statuses_; }
  [[nodiscard]] SignInLedgerNotifier* ledger() const { return ledger_; }
  [[nodiscard]] SignInMinuteTicker* minute() const { return minute_; }
  [[nodiscard]] ReconnectingNotifier* reconnecting() const { return reconnecting_; }
  // The time the sign-in views read for now.
  [[nodiscard]] Timestamp now() const;

 Q_SIGNALS:
  // Any input of the sign-in views changed: statuses, ledger, accounts or the minute tick.
  void changed();

 private:
  explicit SignInProviders(AppServices& services);

  AppServices& services_;
  SignInStatusesNotifier* statuses_;
  SignInLedgerNotifier* ledger_;
  SignInMinuteTicker* minute_;
  ReconnectingNotifier* reconnecting_;
};

// Whether the keys go with sync: only here without a sync provider, not working when the last
// sync failed, else synced.
[[nodiscard]] KeysTravel keysTravelOf(const AppSettings& settings, bool syncFailed);
[[nodiscard]] KeysTravel currentKeysTravel(AppServices& services);

// The risks of a stored post, computed again whenever a sign-in input changes.
class PostSignInRisks : public QObject {
  Q_OBJECT

 public:
  PostSignInRisks(SignInProviders& providers, Post post, QObject* parent = nullptr);

  [[nodiscard]] const std::vector<SignInRisk>& risks() const { return risks_; }
  void setPost(Post post);

 Q_SIGNALS:
  void changed();

 private:
  void recompute();

  SignInProviders& providers_;
  Post post_;
  std::vector<SignInRisk> risks_;
};

[[nodiscard]] PostSignInRisks* watchPostSignInRisks(AppServices& services, Post post,
                                                    QObject* parent);

}  // namespace tolvara
