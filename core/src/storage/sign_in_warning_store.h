// Serialised access to the sign-in warning ledger; listeners hear of each change once saved.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "storage/file_lock.h"
#include "storage/sign_in_warning_ledger.h"
#include "util/change_notifier.h"
#include "util/json.h"

namespace tolvara {

class SignInWarningStore {
 public:
  using ReadOperation = std::function<std::optional<Json>()>;
  using WriteOperation = std::function<void(const Json&)>;
  // Holds the file's lock across one read-modify-write (JsonFile::lock); absent in memory.
  using LockOperation = std::function<std::unique_lock<FileLock>()>;

  SignInWarningStore(ReadOperation read, WriteOperation write,
                     std::shared_ptr<ChangeNotifier> changes, LockOperation lock = {});

  // A store that keeps the last written JSON in memory (demo mode, tests).
  static std::unique_ptr<SignInWarningStore> inMemory();

  ChangeNotifier& changes() { return *changes_; }

  // The current ledger; any error while loading gives the empty ledger.
  [[nodiscard]] SignInWarningLedger read();
  // Read-modify-write; saves only on a difference. A damaged file counts as empty, but any
  // other read error aborts, so a passing I/O fault cannot wipe the ledger.
  SignInWarningLedger update(
      const std::function<SignInWarningLedger(const SignInWarningLedger&)>& transform);
  // Saves the empty ledger.
  void clear();

 private:
  SignInWarningLedger load();

  ReadOperation read_;
  WriteOperation write_;
  std::shared_ptr<ChangeNotifier> changes_;
  LockOperation lock_;
  std::mutex updateMutex_;  // its own updates run one at a time
};

}  // namespace tolvara
