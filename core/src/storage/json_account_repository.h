// The connected accounts in "accounts.json". Read once, then served from memory; before each
// save the file is checked for a change made by another store, which is read in first so that
// nothing another store wrote is overwritten.
#pragma once

#include <optional>

#include "storage/account_repository.h"
#include "storage/cached_json_file.h"
#include "storage/keyed_records.h"

namespace tolvara {

class JsonAccountRepository : public AccountRepository {
 public:
  explicit JsonAccountRepository(JsonFile file);

  [[nodiscard]] std::vector<ConnectedAccount> all() override;
  [[nodiscard]] std::optional<ConnectedAccount> get(const std::string& id) override;
  void upsert(const ConnectedAccount& account) override;
  void delete_(const std::string& id) override;
  ChangeNotifier& changes() override { return changes_; }

 private:
  using Records = KeyedRecords<ConnectedAccount>;

  CachedJsonFile<Records> file_;
  ChangeNotifier changes_;
};

}  // namespace tolvara
