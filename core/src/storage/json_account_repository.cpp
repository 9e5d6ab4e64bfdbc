#include "storage/json_account_repository.h"

namespace tolvara {

JsonAccountRepository::JsonAccountRepository(JsonFile file) : file_(std::move(file)) {}

void JsonAccountRepository::loadFromFile() {
  // The stamp is taken first: a write landing in between only causes one more read later.
  std::optional<FileStamp> stamp = file_.stamp();
  Records records = Records::fromJsonArray(
      file_.read(), [](const Json& element) { return ConnectedAccount::fromJson(element); });
  std::lock_guard lock(stateMutex_);
  accounts_ = std::move(records);
  stamp_ = stamp;
}

void JsonAccountRepository::ensureLoaded() {
  {
    std::lock_guard lock(stateMutex_);
    if (accounts_) return;
  }
  std::lock_guard load(loadMutex_);
  {
    std::lock_guard lock(stateMutex_);
    if (accounts_) return;
  }
  loadFromFile();
}

void JsonAccountRepository::refreshBeforeSave() {
  std::lock_guard load(loadMutex_);
  bool stale = false;
  {
    std::lock_guard lock(stateMutex_);
    if (accounts_) {
      const std::optional<FileStamp> now = file_.stamp();
      stale = now && now != stamp_;
    } else {
      stale = true;
    }
  }
  if (stale) loadFromFile();
}

std::vector<ConnectedAccount> JsonAccountRepository::all() {
  ensureLoaded();
  std::lock_guard lock(stateMutex_);
  return sortedByCreation(accounts_->values());
}

std::optional<ConnectedAccount> JsonAccountRepository::get(const std::string& id) {
  ensureLoaded();
  std::lock_guard lock(stateMutex_);
  const ConnectedAccount* account = accounts_->find(id);
  if (!account) return std::nullopt;
  return *account;
}

void JsonAccountRepository::upsert(const ConnectedAccount& account) {
  auto fileLock = file_.lock();
  refreshBeforeSave();
  std::optional<ConnectedAccount> previous;
  Json snapshot;
  {
    std::lock_guard lock(stateMutex_);
    previous = accounts_->put(account.id, account);
    snapshot = accounts_->toJsonArray();
  }
  try {
    file_.write(snapshot);
  } catch (...) {
    std::lock_guard lock(stateMutex_);
    const ConnectedAccount* stored = accounts_->find(account.id);
    if (stored && *stored == account) {
      if (previous) {
        accounts_->put(account.id, *std::move(previous));
      } else {
        accounts_->erase(account.id);
      }
    }
    throw;
  }
  {
    std::lock_guard lock(stateMutex_);
    stamp_ = file_.stamp();
  }
  fileLock.unlock();
  changes_.notify();
}

void JsonAccountRepository::delete_(const std::string& id) {
  auto fileLock = file_.lock();
  refreshBeforeSave();
  std::optional<Records::Removed> removed;
  Json snapshot;
  {
    std::lock_guard lock(stateMutex_);
    removed = accounts_->erase(id);
    snapshot = accounts_->toJsonArray();
  }
  try {
    file_.write(snapshot);
  } catch (...) {
    std::lock_guard lock(stateMutex_);
    if (removed && !accounts_->find(id)) {
      accounts_->insertAt(removed->position, id, std::move(removed->record));
    }
    throw;
  }
  {
    std::lock_guard lock(stateMutex_);
    stamp_ = file_.stamp();
  }
  fileLock.unlock();
  changes_.notify();
}

}  // namespace tolvara
