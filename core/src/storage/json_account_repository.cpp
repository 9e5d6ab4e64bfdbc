#include "storage/json_account_repository.h"

namespace tolvara {

JsonAccountRepository::JsonAccountRepository(JsonFile file)
    : file_(
          std::move(file),
          [](const std::optional<Json>& value) {
            return Records::fromJsonArray(
                value, [](const Json& element) { return ConnectedAccount::fromJson(element); });
          },
          [](const Records& accounts) { return accounts.toJsonArray(); },
          CachedJsonFile<Records>::Reads::fromCache) {}

std::vector<ConnectedAccount> JsonAccountRepository::all() {
  return file_.read([](const Records& accounts) { return sortedByCreation(accounts.values()); });
}

std::optional<ConnectedAccount> JsonAccountRepository::get(const std::string& id) {
  return file_.read([&](const Records& accounts) -> std::optional<ConnectedAccount> {
    const ConnectedAccount* account = accounts.find(id);
    if (!account) return std::nullopt;
    return *account;
  });
}

void JsonAccountRepository::upsert(const ConnectedAccount& account) {
  file_.change([&](Records& accounts) -> CachedJsonFile<Records>::Undo {
    std::optional<ConnectedAccount> previous = accounts.put(account.id, account);
    return [&account, previous = std::move(previous)](Records& current) {
      const ConnectedAccount* stored = current.find(account.id);
      if (!stored || !(*stored == account)) return;  // something else is stored there now
      if (previous) {
        current.put(account.id, *previous);
      } else {
        current.erase(account.id);
      }
    };
  });
  changes_.notify();
}

void JsonAccountRepository::delete_(const std::string& id) {
  file_.change([&](Records& accounts) -> CachedJsonFile<Records>::Undo {
    std::optional<Records::Removed> removed = accounts.erase(id);
    return [&id, removed = std::move(removed)](Records& current) {
      if (removed && !current.find(id)) current.insertAt(removed->position, id, removed->record);
    };
  });
  changes_.notify();
}

}  // namespace tolvara
