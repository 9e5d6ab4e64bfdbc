// The account repository of demo mode: starts empty, keeps everything in memory.
#pragma once

#include <mutex>

#include "storage/account_repository.h"
#include "storage/keyed_records.h"

namespace tolvara {

class InMemoryAccountRepository : public AccountRepository {
 public:
  [[nodiscard]] std::vector<ConnectedAccount> all() override;
  [[nodiscard]] std::optional<ConnectedAccount> get(const std::string& id) override;
  void upsert(const ConnectedAccount& account) override;
  // Fires a change even when the id was absent.
  void delete_(const std::string& id) override;
  ChangeNotifier& changes() override { return changes_; }

 private:
  std::mutex mutex_;
  KeyedRecords<ConnectedAccount> accounts_;
  ChangeNotifier changes_;
};

}  // namespace tolvara
