// One connected account on the accounts page: who and where, its sign-in line, what needs
// fixing, its switches, its paid plan and its connection section.
#pragma once

#include <QFrame>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/sign_in_status.h"
#include "quota/quota_status.h"
#include "ui/accounts/accounts_page_parts.h"
#include "util/timestamp.h"

class QMenu;

namespace tolvara {

class AppServices;
class AccountAvatar;

// What a card is drawn from besides its account; the page builds it once per rebuild.
struct AccountCardInputs {
  std::vector<ConnectedAccount> accounts;
  std::map<std::string, SignInStatus> statuses;
  // The quota statuses of automatic accounts, in rule order.
  std::map<std::string, std::vector<QuotaStatus>> quotas;
  Timestamp now{};
  // Accounts whose plan is being asked from the network (kept by the page across rebuilds).
  std::shared_ptr<std::set<std::string>> askingPlans = std::make_shared<std::set<std::string>>();
  // Where questions and toasts go; the card itself may be rebuilt meanwhile.
  QWidget* page = nullptr;
};

class AccountCard : public QFrame {
  Q_OBJECT
 public:
  AccountCard(AppServices& services, const ConnectedAccount& account,
              const AccountCardInputs& inputs, AccountScreensHooks hooks,
              QWidget* parent = nullptr);

  const ConnectedAccount& account() const { return account_; }
  AccountAvatar* avatar() const { return avatar_; }
  QMenu* moreMenu() const { return more_; }
  QMenu* planMenu() const { return planMenu_; }

  // The plan row's choices, for the menu and for tests.
  void choosePlan(const std::string& planId);
  void askPlan();

 private:
  QWidget* buildSignInLine(const AccountCardInputs& inputs);
  QWidget* buildErrorStrip();
  QWidget* buildPlanRow(const AccountCardInputs& inputs);
  void buildMoreMenu();
  void setIncluded(bool include);
  void setEnabledAccount(bool enabled);

  AppServices& services_;
  ConnectedAccount account_;
  AccountScreensHooks hooks_;
  QString network_;
  QWidget* page_;
  std::vector<ConnectedAccount> accounts_;
  std::shared_ptr<std::set<std::string>> askingPlans_;
  AccountAvatar* avatar_ = nullptr;
  QMenu* more_ = nullptr;
  QMenu* planMenu_ = nullptr;
};

}  // namespace tolvara
