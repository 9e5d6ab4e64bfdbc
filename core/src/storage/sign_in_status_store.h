// Sign-in status per account id in "sign-in-status.json" (memory only in demo mode). Changes
// are serialised. A damaged file reads as empty and is overwritten by the next change instead
// of blocking sign-in tracking for good.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/sign_in_status.h"
#include "storage/file_lock.h"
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

  // Holds the file's lock across one read-modify-write (JsonFile::lock); absent in memory.
  using LockOperation = std::function<std::unique_lock<FileLock>()>;

  SignInStatusStore(ReadOperation read, WriteOperation write,
                    std::shared_ptr<ChangeNotifier> changes = nullptr, LockOperation lock = {});

  // Demo mode: no file, one held JSON value that starts absent.
  static std::unique_ptr<SignInStatusStore> inMemory();

  // nullopt only when the file is unreadable; otherwise as lenient as possible: a non-object
  // reads as empty, bad members are skipped.
  [[nodiscard]] std::optional<Records> allIfReadable() const;
  [[nodiscard]] Records all() const;
  [[nodiscard]] std::optional<SignInStatus> get(const std::string& accountId) const;

  // Returns the record as stored afterwards. No write and no notification for a no-op change,
  // so listeners cannot loop on their own updates.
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
  LockOperation lock_;
  std::mutex serialMutex_;
};

}  // namespace tolvara
