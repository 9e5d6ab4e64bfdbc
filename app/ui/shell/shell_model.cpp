#include "ui/shell/shell_model.h"

#include "model/connected_account.h"
#include "model/post.h"
#include "platform/secure_secret_store.h"
#include "state/app_services.h"
#include "state/providers.h"

namespace tolvara {

void ShellModel::setState(const ShellState& state) {
  if (state == state_) return;
  state_ = state;
  Q_EMIT changed();
}

ServicesShellModel::ServicesShellModel(AppServices& services, QObject* parent)
    : ShellModel(parent), services_(services) {
  connect(services.accounts(), &LiveListBase::changed, this, &ServicesShellModel::refresh);
  connect(services.posts(), &LiveListBase::changed, this, &ServicesShellModel::refresh);
  if (KeychainStatus* status = services.keychainStatus())
    connect(status, &KeychainStatus::changed, this, &ServicesShellModel::refresh);
  refresh();
}

void ServicesShellModel::checkKeychainAgain() {
  services_.verifyKeychain();
}

void ServicesShellModel::refresh() {
  ShellState s;
  s.demo = services_.isDemo();
  const auto& accounts = services_.accounts()->state();
  s.accountsLoaded = accounts.loaded;
  s.connectedAccounts = static_cast<int>(accounts.items.size());
  for (const ConnectedAccount& account : accounts.items) {
    if (account.tier == PlatformTier::handoff)
      ++s.handoffAccounts;
    else
      ++s.automaticAccounts;
    const QString platform = QString::fromStdString(account.platformId);
    if (!s.accountPlatforms.contains(platform)) s.accountPlatforms << platform;
  }
  const auto& posts = services_.posts()->items();
  s.scheduledPosts = static_cast<int>(scheduledPosts(posts).size());
  s.needsAttentionPosts = static_cast<int>(needsAttentionPosts(posts).size());
  if (KeychainStatus* status = services_.keychainStatus())
    s.keychainUnavailableReason = status->unavailableReason();
  setState(s);
}

}  // namespace tolvara
