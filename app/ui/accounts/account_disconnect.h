// Disconnecting an account: asked first, then the network's held copies are released, the
// network told, the keys and the account removed and the defaults that name it cleaned.
#pragma once

#include <functional>

#include "model/connected_account.h"
#include "ui/accounts/accounts_page_parts.h"

class QWidget;

namespace tolvara {

class AppServices;

// `context` shows the question and the toast; `done` runs on the UI thread after the account
// was removed (true) or when the user declined or removing failed (false).
void disconnectAccount(QWidget* context, AppServices& services, const ConnectedAccount& account,
                       const AccountScreensHooks& hooks, std::function<void(bool)> done = {});

}  // namespace tolvara
