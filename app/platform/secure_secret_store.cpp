#include "platform/secure_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <future>

#include "platform/app_log.h"
#include "util/json.h"

namespace tolvara {

namespace {

Logger& keychainLog() {
  static Logger log = appLogger("keychain");
  return log;
}

// The one thread every QtKeychain job runs on. Stopped when the application object goes.
QThread* keychainThread() {
  static QThread* thread = [] {
    auto* t = new QThread;
    t->setObjectName("keychain");
    t->start();
    qAddPostRoutine([] {
      thread->quit();
      thread->wait();
    });
    return t;
  }();
  return thread;
}

struct JobAnswer {
  QKeychain::Error error = QKeychain::NoError;
  QString errorText;
  QByteArray data;
};

enum class JobKind { read, write, remove };

JobAnswer runJob(JobKind kind, const QString& key, const QByteArray& data,
                 std::chrono::milliseconds timeout) {
  auto promise = std::make_shared<std::promise<JobAnswer>>();
  auto answer = promise->get_future();
  QThread* thread = keychainThread();
  // A context object living on the keychain thread, so the job is made and run there.
  auto* context = new QObject;
  context->moveToThread(thread);
  QMetaObject::invokeMethod(
      context,
      [kind, key, data, promise, context] {
        QKeychain::Job* job = nullptr;
        switch (kind) {
          case JobKind::read:
            job = new QKeychain::ReadPasswordJob(QtKeychainBackend::kServiceName);
            break;
          case JobKind::write: {
            auto* write = new QKeychain::WritePasswordJob(QtKeychainBackend::kServiceName);
            write->setBinaryData(data);
            job = write;
            break;
          }
          case JobKind::remove:
            job = new QKeychain::DeletePasswordJob(QtKeychainBackend::kServiceName);
            break;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);  // never a plain file
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, context,
                         [promise, context](QKeychain::Job* done) {
                           JobAnswer result;
                           result.error = done->error();
                           result.errorText = done->errorString();
                           if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
                             result.data = read->binaryData();
                           }
                           promise->set_value(result);
                           context->deleteLater();
                         });
        job->start();
      },
      Qt::QueuedConnection);
  if (answer.wait_for(timeout) != std::future_status::ready) {
    throw KeychainError(kKeychainProblem, "The keychain did not answer in time.");
  }
  return answer.get();
}

[[noreturn]] void throwAnswer(const JobAnswer& answer) {
  const std::string text = answer.errorText.toStdString();
  throw KeychainError(kKeychainProblem, text.empty() ? "The keychain refused the request." : text);
}

}  // namespace

QtKeychainBackend::QtKeychainBackend(std::chrono::milliseconds timeout) : timeout_(timeout) {}

std::optional<std::string> QtKeychainBackend::read(const std::string& key) {
  const JobAnswer answer = runJob(JobKind::read, QString::fromStdString(key), {}, timeout_);
  if (answer.error == QKeychain::EntryNotFound) return std::nullopt;
  if (answer.error != QKeychain::NoError) throwAnswer(answer);
  return answer.data.toStdString();
}

void QtKeychainBackend::write(const std::string& key, const std::string& value) {
  const JobAnswer answer = runJob(JobKind::write, QString::fromStdString(key),
                                  QByteArray::fromStdString(value), timeout_);
  if (answer.error != QKeychain::NoError) throwAnswer(answer);
}

void QtKeychainBackend::remove(const std::string& key) {
  const JobAnswer answer = runJob(JobKind::remove, QString::fromStdString(key), {}, timeout_);
  if (answer.error != QKeychain::NoError && answer.error != QKeychain::EntryNotFound) {
    throwAnswer(answer);
  }
}

std::optional<std::string> InMemoryKeychainBackend::read(const std::string& key) {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (failure_) throw KeychainError(*failure_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void InMemoryKeychainBackend::write(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  ++writes_;
  if (failure_) throw KeychainError(*failure_);
  if (writeFailure_) throw KeychainError(*writeFailure_);
  entries_[key] = value;
}

void InMemoryKeychainBackend::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (failure_) throw KeychainError(*failure_);
  entries_.erase(key);
}

void InMemoryKeychainBackend::failWith(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(message);
}

void InMemoryKeychainBackend::failWritesWith(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  writeFailure_ = std::move(message);
}

int InMemoryKeychainBackend::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

int InMemoryKeychainBackend::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::map<std::string, std::string> InMemoryKeychainBackend::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void InMemoryKeychainBackend::put(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  entries_[key] = value;
}

SecureSecretStore::SecureSecretStore(std::shared_ptr<KeychainBackend> backend,
                                     AvailabilityListener listener)
    : backend_(std::move(backend)), listener_(std::move(listener)) {}

template <typename F>
auto SecureSecretStore::call(F&& operation, bool proves) -> decltype(operation()) {
  try {
    if constexpr (std::is_void_v<decltype(operation())>) {
      operation();
      if (proves && listener_) listener_(std::nullopt);
    } else {
      auto result = operation();
      if (proves && listener_) listener_(std::nullopt);
      return result;
    }
  } catch (const KeychainError& error) {
    const std::string said = error.detail().empty() ? error.what() : error.detail();
    keychainLog().warn("The keychain failed: " + said);
    if (listener_) listener_(std::string(kKeychainProblem));
    throw KeychainError(kKeychainProblem, said);
  }
}

std::optional<SecretMap> SecureSecretStore::read(const std::string& id) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(id);
    if (it != cache_.end()) return it->second;  // a copy: the cache stays ours
    generation = generations_[id];
  }
  const std::optional<std::string> text =
      call([&] { return backend_->read(kKeyPrefix + id); }, false);
  const auto overtaken = [&]() -> std::optional<std::optional<SecretMap>> {
    // A write or delete began while the keychain answered: what it answered may be older than
    // what the store holds now, and must not be cached over it.
    std::lock_guard lock(mutex_);
    if (generations_[id] == generation) return std::nullopt;
    auto it = cache_.find(id);
    if (it != cache_.end()) return std::optional<SecretMap>(it->second);
    return std::optional<SecretMap>();
  };
  if (!text) {
    if (auto newer = overtaken()) return *newer;
    return std::nullopt;
  }
  SecretMap values;
  try {
    const std::optional<Json> json = json::tryParseText(*text);
    if (!json || !json->is_object()) return std::nullopt;
    for (const auto& [key, value] : json->items()) {
      if (!value.is_string()) return std::nullopt;
      values[key] = value.get<std::string>();
    }
  } catch (const Json::exception&) {
    return std::nullopt;  // not ours to read: as if there were no entry
  }
  if (auto newer = overtaken())
    return newer->has_value() ? *newer : std::optional<SecretMap>(values);
  std::lock_guard lock(mutex_);
  cache_[id] = values;
  return values;
}

void SecureSecretStore::write(const std::string& id, const SecretMap& values) {
  {
    std::lock_guard lock(mutex_);
    ++generations_[id];
    cache_[id] = values;  // readers during the write see the new map
  }
  Json json = Json::object();
  for (const auto& [key, value] : values) json[key] = value;
  try {
    call([&] { backend_->write(kKeyPrefix + id, json.dump()); }, true);
  } catch (...) {
    std::lock_guard lock(mutex_);
    ++generations_[id];
    cache_.erase(id);  // the next read asks the keychain again
    throw;
  }
}

void SecureSecretStore::delete_(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    ++generations_[id];
    cache_.erase(id);
  }
  call([&] { backend_->remove(kKeyPrefix + id); }, false);
}

std::optional<std::string> SecureSecretStore::probe() {
  // A read alone passes on a locked or missing login keyring, where every save then fails.
  const std::string key = std::string(kKeyPrefix) + "tolvara.probe";
  try {
    call(
        [&] {
          backend_->write(key, "{}");
          backend_->remove(key);
        },
        true);
    return std::nullopt;
  } catch (const KeychainError& error) {
    return std::string(error.what());
  }
}

KeychainStatus::KeychainStatus(QObject* parent) : QObject(parent) {}

SecureSecretStore::AvailabilityListener KeychainStatus::listener() {
  QPointer<KeychainStatus> self(this);
  return [self](const std::optional<std::string>& reason) {
    std::optional<QString> text;
    if (reason) text = QString::fromStdString(*reason);
    // The pointer is only looked at on the UI thread, where the status is deleted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, text] {
          if (self) self->report(text);
        },
        Qt::QueuedConnection);
  };
}

void KeychainStatus::report(const std::optional<QString>& reason) {
  if (reason == reason_) return;
  reason_ = reason;
  Q_EMIT changed();
}

}  // namespace tolvara
