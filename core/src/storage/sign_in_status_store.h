// The sign-in status records by account id, in "sign-in-status.json" (or in memory in demo
// mode). Changes are applied one at a time; an unreadable file counts as no records and is
// replaced by the next change.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/sign_in_status.h"
#include "util/change_notifier.h"
#include "util/json.h"

namespace tolvara {

class SignInStatusStore {
 public:
  using ReadOperation = std::function<std::optional<Json>()>;
  using WriteOperation = std::function<void(const Json&)>;
  // Receives the current record (or nothing) and answers the new one (nothing removes it).
  using Update = std::function<std::optional<SignInStatus>(const std::optional<SignInStatus>&)>;

  // Records in account-id order of the file, new ids appended.
  class Records {
   public:
    const SignInStatus* find(const std::string& accountId) const;
    void put(const SignInStatus& status);
    bool erase(const std::string& accountId);
    bool empty() const { return order_.empty(); }
    std::size_t size() const { return order_.size(); }
    // In file order.
    std::vector<SignInStatus> values() const;
    bool operator==(const Records&) const = default;

   private:
    friend class SignInStatusStore;
    std::vector<std::string> order_;
    std::map<std::string, SignInStatus> byId_;
  };

  SignInStatusStore(ReadOperation read, WriteOperation write,
                    std::shared_ptr<ChangeNotifier> changes = nullptr);

  // Demo mode: no file, one held JSON value that starts absent.
  static std::unique_ptr<SignInStatusStore> inMemory();

  // Nothing when the file cannot be read or decoded; a value that is not an object is empty;
  // members that cannot be read are skipped.
  [[nodiscard]] std::optional<Records> allIfReadable() const;
  [[nodiscard]] Records all() const;
  [[nodiscard]] std::optional<SignInStatus> get(const std::string& accountId) const;

  // The stored record after the change, or nothing. Writes and notifies only when the record
  // actually changed.
  std::optional<SignInStatus> change(const std::string& accountId, const Update& update);
  void remove(const std::string& accountId);
  void clear();

  ChangeNotifier& changes() { return *changes_; }

 private:
  // Runs one mutation after the previous one; answers whether to write.
  void serial(const std::function<bool(Records&)>& mutate);

  ReadOperation read_;
  WriteOperation write_;
  std::shared_ptr<ChangeNotifier> changes_;
  std::mutex serialMutex_;
};

}  // namespace tolvara
