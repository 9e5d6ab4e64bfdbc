// Reconnecting an account whose sign-in ended or was refused: the cheapest way first (renew,
// browser sign-in, then the connect form), one reconnect per account at a time, and a toast
// that says how it went.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "model/connected_account.h"
#include "publish/account_reconnector.h"
#include "theme/icons.h"
#include "ui/sign_ins/navigate.h"

class QWidget;

namespace tolvara {

class AppServices;

// "/accounts/add?platform=…" and, with the tier, "&tier=…": the connect step for the account.
[[nodiscard]] QString reconnectFormLocation(const ConnectedAccount& account, bool withTier = true);

// The toast of a reconnect's outcome.
struct ReconnectWords {
  QString text;
  TlIcon icon = TlIcon::info;
  bool openForm = false;   // go to the connect form at once
  bool offerForm = false;  // the toast's action "Use the form"
};
[[nodiscard]] ReconnectWords reconnectWords(ReconnectResult result,
                                            const std::optional<std::string>& message,
                                            const QString& network);

// The network's name: its display name, else the platform id.
[[nodiscard]] QString reconnectNetworkName(AppServices& services, const ConnectedAccount& account);

// Runs the reconnect on a worker. `context` is the widget that asked: when it is gone by the
// end, nothing is shown and nobody navigates. `done` (optional) hears whether the account was
// renewed or reconnected; it is not called when the account was already being reconnected.
void reconnectAccount(QWidget* context, AppServices& services, const ConnectedAccount& account,
                      Navigate go, std::function<void(bool reconnected)> done = {});

}  // namespace tolvara
