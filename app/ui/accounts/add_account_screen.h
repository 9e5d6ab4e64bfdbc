// The page at "/accounts/add": platform, how to post, connect, done. The whole position of the
// flow lives in the location's query, so the history steps through it and links open any step.
#pragma once

#include <QMap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "model/connected_account.h"
#include "ui/accounts/accounts_page_parts.h"
#include "ui/accounts/accounts_rules.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class ConnectForm;
class PageBody;

class AddAccountScreen : public QWidget {
  Q_OBJECT
 public:
  AddAccountScreen(AppServices& services, QMap<QString, QString> query,
                   AccountScreensHooks hooks = {}, QWidget* parent = nullptr);

  const AddAccountPlace& place() const { return place_; }
  // The step shown: the place's, or done once an account connected while the page was away.
  AddAccountStep shownStep() const;
  ConnectForm* connectForm() const { return form_; }
  // The step body coming in from the step before: +1 from the right (forward), -1 from the
  // left (back), 0 when it did not slide (first page of the flow, or motion reduced).
  int stepSlideDirection() const { return slideDirection_; }
  QVariantAnimation* stepSlide() const { return slide_; }
  // The check badge's scale-in on the done step; none elsewhere or with motion reduced.
  QVariantAnimation* badgeGrow() const { return badgeGrow_; }

  // The form reported a new account.
  void connected(const ConnectedAccount& account);

 private:
  void build();
  void slideIn(QWidget* body, const AddAccountScreen* previous);
  QWidget* stepper(AddAccountStep step);
  QWidget* success(const ConnectedAccount& account);
  void writePost(const ConnectedAccount& account);

  AppServices& services_;
  QMap<QString, QString> query_;
  AccountScreensHooks hooks_;
  AddAccountPlace place_;
  std::optional<ConnectedAccount> justConnected_;
  bool connectedWhileAway_ = false;
  PageBody* body_ = nullptr;
  ConnectForm* form_ = nullptr;
  QWidget* stepBody_ = nullptr;
  int slideDirection_ = 0;
  QPointer<QVariantAnimation> slide_;
  QPointer<QVariantAnimation> badgeGrow_;
};

}  // namespace tolvara
