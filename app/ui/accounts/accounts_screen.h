// The page at "/accounts": every connected account as a card, grouped by how it reaches its
// network, with the way to add more, the sign-ins page and copying every setup.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quota/quota_status.h"

#include "ui/accounts/accounts_page_parts.h"

class QVBoxLayout;
class QPushButton;

namespace tolvara {

class AppServices;
class BusySpinner;
class PageBody;
class PrimaryAction;
class SignInStatusesNotifier;
class SignInMinuteTicker;
class WhenShown;
class PageHeader;

class AccountsScreen : public QWidget {
  Q_OBJECT
 public:
  AccountsScreen(AppServices& services, AccountScreensHooks hooks = {}, QWidget* parent = nullptr);

  PageHeader* header() const { return header_; }
  bool copyingSetups() const { return copying_; }
  BusySpinner* copySetupsSpinner() const { return copySpinner_; }
  void copyAllSetups();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void build();
  void queueRebuild();
  void loadQuotas();
  QWidget* buildWelcome();

  AppServices& services_;
  AccountScreensHooks hooks_;
  SignInStatusesNotifier* statuses_;
  SignInMinuteTicker* minute_;
  PageBody* body_;
  PageHeader* header_;
  QVBoxLayout* content_;
  QPushButton* signIns_ = nullptr;
  QPushButton* copySetups_ = nullptr;
  BusySpinner* copySpinner_ = nullptr;
  PrimaryAction* add_ = nullptr;
  std::shared_ptr<std::set<std::string>> askingPlans_ = std::make_shared<std::set<std::string>>();
  std::map<std::string, std::vector<QuotaStatus>> quotas_;
  bool copying_ = false;
  bool compact_ = false;
  bool rebuildQueued_ = false;
  WhenShown* rebuildWhenShown_ = nullptr;
};

}  // namespace tolvara
