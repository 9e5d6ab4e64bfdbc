// The line above the pages that tells of sign-ins ending or ended, until the user closes it;
// a closed banner comes back only for a new warning.
#pragma once

#include <QFrame>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/sign_in_status.h"
#include "publish/sign_in_warning_text.h"
#include "ui/sign_ins/navigate.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tolvara {

class AdapterRegistry;
class AppServices;
struct SignInWarningLedger;

struct SignInBannerView {
  std::vector<SignInBannerItem> items;  // the open lines, most urgent first
  QString summary;
  bool urgent = false;  // a line ended or was refused
};

// What the banner shows; nothing (no items) while statuses or ledger are not loaded.
[[nodiscard]] SignInBannerView signInBannerView(const std::vector<ConnectedAccount>& accounts,
                                                const std::map<std::string, SignInStatus>& statuses,
                                                const SignInWarningLedger& ledger,
                                                const AdapterRegistry& registry, Timestamp now);

class SignInBanner : public QFrame {
  Q_OBJECT
 public:
  SignInBanner(AppServices& services, Navigate go, QWidget* parent = nullptr);

  [[nodiscard]] const SignInBannerView& view() const { return view_; }
  [[nodiscard]] QString summary() const { return view_.summary; }
  // Records every shown line as closed.
  void closeUntilNextWarning();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elideText();
  void refresh();
  void refreshIcon();

  AppServices& services_;
  Navigate go_;
  SignInBannerView view_;
  // Lines closed here whose ledger write has not come back yet, by account id.
  std::map<std::string, std::string> closing_;
  QLabel* icon_;
  QLabel* text_;
  QPushButton* review_;
  QToolButton* close_;
};

}  // namespace tolvara
