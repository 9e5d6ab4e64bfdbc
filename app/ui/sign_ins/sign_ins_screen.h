// The "/accounts/sign-ins" page: each linked account's login expiry and our plan for it,
// bucketed by the action required from the user, with "Reconnect", "Renew now" and "Check now"
// buttons on every row.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "publish/publish_service.h"
#include "state/sign_in_view.h"
#include "theme/icons.h"
#include "ui/sign_ins/navigate.h"
#include "widgets/tone.h"

class QVBoxLayout;
class QLabel;

namespace tolvara {

class AppServices;
class PageBody;
class PageHeader;

// Per-group counts, e.g. "2 need you · 1 renew when …", or the intro text if the list
// is empty.
[[nodiscard]] QString signInsSubtitle(const SignInRowGroups& groups);

struct SignInDateLine {
  QString text;
  bool danger = false;  // the sign-in ended or was refused
  bool muted = false;   // no end date
};
[[nodiscard]] SignInDateLine signInRowDateLine(const SignInRow& row, Timestamp now);

struct SignInPillSpec {
  QString key;
  QString label;
  Tone tone = Tone::neutral;
  std::optional<TlIcon> icon;
};
[[nodiscard]] std::vector<SignInPillSpec> signInRowPills(const SignInRow& row, Timestamp now);

struct SignInRowActions {
  bool reconnect = false;
  bool reconnectFilled = false;
  bool renew = false;
  bool check = false;
};
[[nodiscard]] SignInRowActions signInRowActions(const SignInRow& row, SignInGroup group,
                                                Timestamp now);
// The sentences under the row's text: where the date comes from, when it last worked, and
// whether it is confirmed, joined by blanks.
[[nodiscard]] QString signInRowNotes(const SignInRow& row);

struct SignInToast {
  QString text;
  TlIcon icon = TlIcon::info;
};
[[nodiscard]] SignInToast renewWords(const SignInRenewalOutcome& outcome, const QString& network);

// What the page reaches outside itself; tests replace any of these.
struct SignInsScreenHooks {
  Navigate go{};
  // Opens a guide of the application by its asset name; default: the guide sheet.
  std::function<void(QWidget* context, const QString& asset)> openGuide{};
  // Default: the sign-in tracking of the workspace.
  std::function<std::optional<SignInStatus>(const ConnectedAccount&)> check{};
  // Default: the publish engine's renewal.
  std::function<SignInRenewalOutcome(const std::string& accountId)> renew{};
  // Default: reconnectAccount.
  std::function<void(QWidget* context, const ConnectedAccount&, std::function<void(bool)> done)>
      reconnect{};
};

class SignInsScreen : public QWidget {
  Q_OBJECT
 public:
  SignInsScreen(AppServices& services, SignInsScreenHooks hooks = {}, QWidget* parent = nullptr);

  [[nodiscard]] bool busy(const std::string& accountId) const;
  [[nodiscard]] const SignInRowGroups& groups() const { return groups_; }

  void checkNow(const SignInRow& row);
  void renewNow(const SignInRow& row);
  void reconnect(const SignInRow& row);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void refreshForPage();
  void runBusy(const std::string& accountId,
               const std::function<void(std::function<void()> finished)>& action);
  [[nodiscard]] int rowWidth() const;
  // Stacked, actions on their own line, or all on one line.
  [[nodiscard]] int rowLayout() const;

  AppServices& services_;
  SignInsScreenHooks hooks_;
  PageBody* body_;
  PageHeader* header_ = nullptr;
  QVBoxLayout* groupsColumn_;
  SignInRowGroups groups_;
  std::set<std::string> busy_;
  bool refreshed_ = false;
  int builtLayout_ = -1;
  bool builtCompact_ = false;
};

}  // namespace tolvara
