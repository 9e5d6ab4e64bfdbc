// Reads and writes the sign-in warning ledger in "sign-in-warnings.json", one change at a time,
// and tells listeners after each saved change.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "storage/sign_in_warning_ledger.h"
#include "util/change_notifier.h"
#include "util/json.h"

namespace tolvara {

class SignInWarningStore {
 public:
  using ReadOperation = std::function<std::optional<Json>()>;
  using WriteOperation = std::function<void(const Json&)>;

  SignInWarningStore(ReadOperation read, WriteOperation write,
                     std::shared_ptr<ChangeNotifier> changes);

  // A store that keeps the last written JSON in memory (demo mode, tests).
  static std::unique_ptr<SignInWarningStore> inMemory();

  ChangeNotifier& changes() { return *changes_; }

  // The current ledger; any error while loading gives the empty ledger.
  [[nodiscard]] SignInWarningLedger read();
  // Applies the transform to the current ledger and saves the result when it differs; answers
  // the new ledger. A read failure other than a damaged file fails the update.
  SignInWarningLedger update(
      const std::function<SignInWarningLedger(const SignInWarningLedger&)>& transform);
  // Saves the empty ledger.
  void clear();

 private:
  SignInWarningLedger load();

  ReadOperation read_;
  WriteOperation write_;
  std::shared_ptr<ChangeNotifier> changes_;
  std::mutex updateMutex_;  // its own updates run one at a time
};

}  // namespace tolvara
