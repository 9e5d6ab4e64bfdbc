// The page at "/accounts/add": platform, how to post, connect, done. The whole position of the
// flow lives in the location's query, so the history steps through it and links open any step.
#pragma once

#include <QMap>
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

  // The form reported a new account.
  void connected(const ConnectedAccount& account);

 private:
  void build();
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
};

}  // namespace tolvara
