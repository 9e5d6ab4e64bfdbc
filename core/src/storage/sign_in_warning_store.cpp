#include "storage/sign_in_warning_store.h"

namespace tolvara {

SignInWarningStore::SignInWarningStore(ReadOperation read, WriteOperation write,
                                       std::shared_ptr<ChangeNotifier> changes, LockOperation lock)
    : read_(std::move(read)),
      write_(std::move(write)),
      changes_(changes ? std::move(changes) : std::make_shared<ChangeNotifier>()),
      lock_(std::move(lock)) {}

std::unique_ptr<SignInWarningStore> SignInWarningStore::inMemory() {
  auto stored = std::make_shared<std::optional<Json>>();
  auto mutex = std::make_shared<std::mutex>();
  return std::make_unique<SignInWarningStore>(
      [stored, mutex]() -> std::optional<Json> {
        std::lock_guard lock(*mutex);
        return *stored;
      },
      [stored, mutex](const Json& value) {
        std::lock_guard lock(*mutex);
        *stored = value;
      },
      std::make_shared<ChangeNotifier>());
}

SignInWarningLedger SignInWarningStore::load() {
  std::optional<Json> content;
  try {
    content = read_();
  } catch (const JsonReadError&) {
    // A damaged file starts again from empty; first sight keeps old thresholds from repeating.
    return {};
  }
  if (!content || !content->is_object()) return {};
  return SignInWarningLedger::fromJson(*content);
}

SignInWarningLedger SignInWarningStore::read() {
  try {
    return load();
  } catch (const std::exception&) {
    return {};
  }
}

SignInWarningLedger SignInWarningStore::update(
    const std::function<SignInWarningLedger(const SignInWarningLedger&)>& transform) {
  SignInWarningLedger next;
  {
    std::lock_guard lock(updateMutex_);
    std::unique_lock<FileLock> fileLock;
    if (lock_) fileLock = lock_();
    const SignInWarningLedger current = load();
    next = transform(current);
    const Json nextJson = next.toJson();
    if (current.toJson().dump() == nextJson.dump()) return next;
    write_(nextJson);
  }
  // Listeners hear after the lock is released, so they may read or update again.
  changes_->notify();
  return next;
}

void SignInWarningStore::clear() {
  {
    std::lock_guard lock(updateMutex_);
    std::unique_lock<FileLock> fileLock;
    if (lock_) fileLock = lock_();
    write_(SignInWarningLedger{}.toJson());
  }
  changes_->notify();
}

}  // namespace tolvara
