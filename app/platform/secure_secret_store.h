// Secrets in the desktop keychain: one Secret Service item per id, named "tolvara.acct." + id,
// its value the members as compact JSON.
//
// Why it blocks: the core's SecretStore is synchronous and is only ever called from worker
// threads (publish runs, sign-ins, housekeeping), so each call waits for its answer. The
// QtKeychain jobs themselves run on one dedicated keychain thread with its own event loop (they
// need one, and one thread keeps them in order); the caller waits at most 15 seconds. The UI
// thread never calls the store; screens ask through the services, which run it on a worker.
// When no Secret Service answers, every call fails with KeychainUnavailable and the reason is
// published through KeychainStatus; no secret is ever written anywhere else.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "storage/secret_store.h"

namespace tolvara {

// A keychain call that failed; the message is safe to show (it never holds a secret). The
// detail is what the system said, for the log.
class KeychainError : public std::runtime_error {
 public:
  explicit KeychainError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  [[nodiscard]] const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// What the user is told, whatever the keychain said: the system's own texts ("Failed to execute
// child process "dbus-launch"", "Object does not exist at path .../collection/login") name
// nothing a person can act on.
inline constexpr const char* kKeychainProblem =
    "TOLVARA cannot save sign-ins in the desktop keyring: unlock the login keyring, or create "
    "one, in your desktop's keyring tool (such as Passwords and Keys).";

// The raw keychain: one text per key.
class KeychainBackend {
 public:
  virtual ~KeychainBackend() = default;
  // Nothing when there is no entry; throws KeychainError.
  [[nodiscard]] virtual std::optional<std::string> read(const std::string& key) = 0;
  virtual void write(const std::string& key, const std::string& value) = 0;
  // No error when there is no entry.
  virtual void remove(const std::string& key) = 0;
};

// The freedesktop Secret Service through QtKeychain, items under the service "TOLVARA".
class QtKeychainBackend : public KeychainBackend {
 public:
  static constexpr std::chrono::seconds kAnswerTimeout{15};
  static constexpr const char* kServiceName = "TOLVARA";

  explicit QtKeychainBackend(std::chrono::milliseconds timeout = kAnswerTimeout);
  [[nodiscard]] std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  std::chrono::milliseconds timeout_;
};

// The keychain as tests use it: entries in memory, with failures on demand.
class InMemoryKeychainBackend : public KeychainBackend {
 public:
  [[nodiscard]] std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

  // While set, every call fails with this message.
  void failWith(std::optional<std::string> message);
  // While set, writes fail with this message; reads and deletes still answer (a locked keyring
  // finds nothing and deletes nothing, but cannot store).
  void failWritesWith(std::optional<std::string> message);
  [[nodiscard]] int reads() const;
  // Writes asked for, failed ones included.
  [[nodiscard]] int writes() const;
  [[nodiscard]] std::map<std::string, std::string> entries() const;
  void put(const std::string& key, const std::string& value);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::optional<std::string> failure_;
  std::optional<std::string> writeFailure_;
  int reads_ = 0;
  int writes_ = 0;
};

class SecureSecretStore : public SecretStore {
 public:
  static constexpr const char* kKeyPrefix = "tolvara.acct.";
  // Told why the keychain cannot be used after a call that failed, and nothing after a write that
  // worked (only a write shows that secrets can be saved: a locked keyring still reads). Called on
  // the calling (worker) thread.
  using AvailabilityListener = std::function<void(const std::optional<std::string>& reason)>;

  explicit SecureSecretStore(std::shared_ptr<KeychainBackend> backend,
                             AvailabilityListener listener = {});

  [[nodiscard]] std::optional<SecretMap> read(const std::string& id) override;
  void write(const std::string& id, const SecretMap& values) override;
  void delete_(const std::string& id) override;

  // Writes and deletes a test entry: answers why secrets cannot be saved, or nothing when they
  // can.
  [[nodiscard]] std::optional<std::string> probe();

 private:
  // Runs a keychain call; a failure is told to the listener and thrown as the user's sentence.
  // `proves` says whether success shows the keychain can save.
  template <typename F>
  auto call(F&& operation, bool proves) -> decltype(operation());

  std::shared_ptr<KeychainBackend> backend_;
  AvailabilityListener listener_;
  std::mutex mutex_;
  std::map<std::string, SecretMap> cache_;
  // Raised by every write and delete of an id, so a read that a change overtook is not cached.
  std::map<std::string, std::uint64_t> generations_;
};

// Whether the keychain answers, for the shell's banner. Lives on the UI thread; the stores
// report to it from their threads.
class KeychainStatus : public QObject {
  Q_OBJECT

 public:
  explicit KeychainStatus(QObject* parent = nullptr);

  // Nothing while the keychain answers (or has not been asked yet).
  [[nodiscard]] const std::optional<QString>& unavailableReason() const { return reason_; }
  // A listener for SecureSecretStore that forwards to this object on the UI thread.
  [[nodiscard]] SecureSecretStore::AvailabilityListener listener();
  // Sets the reason (UI thread).
  void report(const std::optional<QString>& reason);

 Q_SIGNALS:
  void changed();

 private:
  std::optional<QString> reason_;
};

}  // namespace tolvara
