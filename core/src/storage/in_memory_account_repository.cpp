#include "storage/in_memory_account_repository.h"

namespace tolvara {

std::vector<ConnectedAccount> InMemoryAccountRepository::all() {
  std::lock_guard lock(mutex_);
  return sortedByCreation(accounts_.values());
}

std::optional<ConnectedAccount> InMemoryAccountRepository::get(const std::string& id) {
  std::lock_guard lock(mutex_);
  const ConnectedAccount* account = accounts_.find(id);
  if (!account) return std::nullopt;
  return *account;
}

void InMemoryAccountRepository::upsert(const ConnectedAccount& account) {
  {
    std::lock_guard lock(mutex_);
    accounts_.put(account.id, account);
  }
  changes_.notify();
}

void InMemoryAccountRepository::delete_(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    accounts_.erase(id);
  }
  changes_.notify();
}

}  // namespace tolvara
