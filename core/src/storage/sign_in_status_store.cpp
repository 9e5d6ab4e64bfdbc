#include "storage/sign_in_status_store.h"

#include <filesystem>

namespace tolvara {

const SignInStatus* SignInStatusStore::Records::find(const std::string& accountId) const {
  auto it = byId_.find(accountId);
  return it == byId_.end() ? nullptr : &it->second;
}

void SignInStatusStore::Records::put(const SignInStatus& status) {
  auto [it, inserted] = byId_.insert_or_assign(status.accountId, status);
  if (inserted) order_.push_back(status.accountId);
}

bool SignInStatusStore::Records::erase(const std::string& accountId) {
  if (byId_.erase(accountId) == 0) return false;
  std::erase(order_, accountId);
  return true;
}

std::vector<SignInStatus> SignInStatusStore::Records::values() const {
  std::vector<SignInStatus> out;
  out.reserve(order_.size());
  for (const std::string& id : order_) out.push_back(byId_.at(id));
  return out;
}

SignInStatusStore::SignInStatusStore(ReadOperation read, WriteOperation write,
                                     std::shared_ptr<ChangeNotifier> changes, LockOperation lock)
    : read_(std::move(read)),
      write_(std::move(write)),
      changes_(std::move(changes)),
      lock_(std::move(lock)) {
  if (!changes_) changes_ = std::make_shared<ChangeNotifier>();
}

std::unique_ptr<SignInStatusStore> SignInStatusStore::inMemory() {
  struct Held {
    std::mutex mutex;
    std::optional<Json> value;
  };
  auto held = std::make_shared<Held>();
  return std::make_unique<SignInStatusStore>(
      [held]() -> std::optional<Json> {
        std::lock_guard lock(held->mutex);
        return held->value;
      },
      [held](const Json& value) {
        std::lock_guard lock(held->mutex);
        held->value = value;
      });
}

namespace {

// The records of a decoded file: a value that is not an object holds none; members that
// cannot be read are skipped.
SignInStatusStore::Records recordsFrom(const std::optional<Json>& value) {
  SignInStatusStore::Records records;
  if (!value || !value->is_object()) return records;
  for (const auto& [accountId, member] : value->items()) {
    if (!member.is_object()) continue;
    try {
      SignInStatus status = SignInStatus::fromJson(accountId, member);
      status.accountId = accountId;
      records.put(status);
    } catch (const JsonReadError&) {
      // An unreadable member is dropped; the next change writes the file without it.
    }
  }
  return records;
}

}  // namespace

std::optional<SignInStatusStore::Records> SignInStatusStore::allIfReadable() const {
  try {
    return recordsFrom(read_());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

SignInStatusStore::Records SignInStatusStore::all() const {
  return allIfReadable().value_or(Records{});
}

std::optional<SignInStatus> SignInStatusStore::get(const std::string& accountId) const {
  const Records records = all();
  const SignInStatus* status = records.find(accountId);
  if (!status) return std::nullopt;
  return *status;
}

void SignInStatusStore::serial(const std::function<bool(Records&)>& mutate) {
  {
    std::lock_guard lock(serialMutex_);
    std::unique_lock<FileLock> fileLock;
    if (lock_) fileLock = lock_();
    // Damaged content is replaced, but a file we merely failed to read may be intact: fail
    // the change rather than overwrite it.
    Records records;
    try {
      records = recordsFrom(read_());
    } catch (const std::filesystem::filesystem_error&) {
      throw;
    } catch (const std::exception&) {
      // undecodable: start from no records
    }
    if (!mutate(records)) return;
    Json object = Json::object();
    for (const std::string& id : records.order_) object[id] = records.byId_.at(id).toJson();
    write_(object);
  }
  changes_->notify();
}

std::optional<SignInStatus> SignInStatusStore::change(const std::string& accountId,
                                                      const Update& update) {
  std::optional<SignInStatus> stored;
  serial([&](Records& records) {
    const SignInStatus* current = records.find(accountId);
    std::optional<SignInStatus> previous;
    if (current) previous = *current;
    std::optional<SignInStatus> next = update(previous);
    if (next) {
      next->accountId = accountId;
      stored = next;
      if (previous && *previous == *next) return false;
      records.put(*next);
      return true;
    }
    return records.erase(accountId);
  });
  return stored;
}

void SignInStatusStore::remove(const std::string& accountId) {
  serial([&](Records& records) { return records.erase(accountId); });
}

void SignInStatusStore::clear() {
  serial([](Records& records) {
    if (records.empty()) return false;
    records = Records{};
    return true;
  });
}

}  // namespace tolvara
