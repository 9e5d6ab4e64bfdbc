// The connected accounts in "accounts.json". Read once, then served from memory; before each
// save the file is checked for a change made by another store, which is read in first so that
// nothing another store wrote is overwritten.
#pragma once

#include <mutex>
#include <optional>

#include "storage/account_repository.h"
#include "storage/json_file.h"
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

  void ensureLoaded();
  // With the file lock held: loads, or re-reads when the file changed since the last look.
  void refreshBeforeSave();
  void loadFromFile();

  JsonFile file_;
  ChangeNotifier changes_;
  std::mutex loadMutex_;   // one load at a time; every caller waits on it
  std::mutex stateMutex_;  // guards accounts_ and stamp_
  std::optional<Records> accounts_;
  std::optional<FileStamp> stamp_;
};

}  // namespace tolvara
