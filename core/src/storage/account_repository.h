// The only way to accounts: "accounts.json", or memory in demo mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "util/change_notifier.h"

namespace tolvara {

class AccountRepository {
 public:
  virtual ~AccountRepository();

  // Sorted by createdAt, oldest first.
  [[nodiscard]] virtual std::vector<ConnectedAccount> all() = 0;
  [[nodiscard]] virtual std::optional<ConnectedAccount> get(const std::string& id) = 0;
  // Insert or replace, keyed by account.id.
  virtual void upsert(const ConnectedAccount& account) = 0;
  // No error when the id is absent.
  virtual void delete_(const std::string& id) = 0;
  // Fired after every stored change.
  virtual ChangeNotifier& changes() = 0;
};

// Accounts oldest first; equal times keep their stored order.
std::vector<ConnectedAccount> sortedByCreation(std::vector<ConnectedAccount> accounts);

}  // namespace tolvara
