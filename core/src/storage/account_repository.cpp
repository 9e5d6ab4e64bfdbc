#include "storage/account_repository.h"

#include <algorithm>

namespace tolvara {

AccountRepository::~AccountRepository() = default;

std::vector<ConnectedAccount> sortedByCreation(std::vector<ConnectedAccount> accounts) {
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const ConnectedAccount& a, const ConnectedAccount& b) {
                     return a.createdAt < b.createdAt;
                   });
  return accounts;
}

}  // namespace tolvara
