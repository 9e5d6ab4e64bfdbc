#include "state/cloud_sync.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "backup/backup_cipher.h"
#include "backup/backup_exception.h"
#include "model/post.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/folder_access.h"
#include "platform/update_check.h"
#include "state/background.h"
#include "state/portable_sync_sources.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "sync/folder_sync_backend.h"
#include "sync/google_drive_sync_backend.h"
#include "sync/oauth_token_source.h"
#include "sync/s3_sync_backend.h"
#include "sync/store_sync_sources.h"
#include "sync/sync_file.h"
#include "sync/sync_hash.h"
#include "sync/sync_providers.h"
#include "sync/sync_state_store.h"
#include "sync/webdav_sync_backend.h"
#include "util/enum_names.h"
#include "util/uuid.h"

namespace tolvara {

namespace {

constexpr std::size_t kErrorLineLimit = 240;

Logger syncLog() {
  return appLogger("sync");
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The first line, trimmed, cut after a number of characters (not bytes, so that no letter is
// split) with an ellipsis.
std::string firstLineCut(const std::string& text) {
  std::string line = trimmed(std::string_view(text).substr(0, text.find('\n')));
  std::size_t characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (characters == kErrorLineLimit) return line.substr(0, i) + "…";
    ++characters;
  }
  return line;
}

// A configuration value that counts only when it is not blank.
std::optional<std::string> configValue(const AppSettings& settings, const std::string& key) {
  auto found = settings.syncConfig.find(key);
  if (found == settings.syncConfig.end()) return std::nullopt;
  std::string value = trimmed(found->second);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> secretValue(const SecretMap& secrets, const std::string& key) {
  auto found = secrets.find(key);
  if (found == secrets.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// The posts the sync file shared with another device when this device last synced.
std::set<std::string> sharedPostsOf(AppStorage& storage) {
  const SyncState state = SyncState::fromJson(storage.readJson(kSyncStateFile));
  std::set<std::string> shared;
  if (!state.joined || state.seen.size() < 2) return shared;
  for (const auto& [key, hash] : state.base) {
    if (syncKeyPrefix(key) == sync_prefix::kPost) shared.insert(syncKeyId(key));
  }
  return shared;
}

std::string readOrMakeDeviceId(AppStorage& storage) {
  const auto stored = storage.readJson(kSyncDeviceFile);
  if (stored && stored->is_object()) {
    auto id = stored->find("id");
    if (id != stored->end() && id->is_string() && !id->get<std::string>().empty()) {
      return id->get<std::string>();
    }
  }
  const std::string id = uuidV4();
  Json file = Json::object();
  file["id"] = id;
  storage.writeJson(kSyncDeviceFile, file);
  return id;
}

}  // namespace

std::optional<std::string> describeSyncLeaving(const CloudSyncLeaving& leaving) {
  if (leaving.unscheduled == 0) return std::nullopt;
  const std::string posts =
      leaving.unscheduled == 1
          ? std::string("its scheduled post is a draft")
          : "its " + std::to_string(leaving.unscheduled) + " scheduled posts are drafts";
  if (leaving.handedOver) {
    return "Sync is off on this device: " + posts +
           " here now, and your other devices publish them on time.";
  }
  return "Sync is off on this device, but the sync file could not be reached: " + posts +
         " here now, and your other devices publish them, up to half an hour late.";
}

void CloudSyncStatusNotifier::set(CloudSyncStatus status) {
  state_ = std::move(status);
  Q_EMIT changed();
}

std::string describeSyncError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SyncBackendException& e) {
    return e.message();
  } catch (const BackupException& e) {
    // Costs beyond what TOLVARA sets are refused before trying the passphrase: say so.
    if (e.message() == kSyncFileDamaged) return e.message();
    if (e.kind() == BackupErrorKind::wrongPassphraseOrDamaged) {
      return "The sync passphrase does not open the sync file (or the file is damaged). Use the "
             "passphrase you chose on your first device.";
    }
    return e.message();
  } catch (const AuthCancelled&) {
    return "The Google sign-in was cancelled.";
  } catch (const OAuthException& e) {
    return "Google refused the sign-in: " + e.toString() +
           ". Check the Client ID and secret (a \"Desktop app\" client), and that the Google "
           "Drive API is enabled.";
  } catch (const std::exception& e) {
    return "Sync failed: " + firstLineCut(e.what());
  } catch (...) {
    return "Sync failed: unknown error";
  }
}

std::unique_ptr<SyncBackend> buildSyncBackend(const AppSettings& settings,
                                              const SecretMap& syncSecrets, const TolvaraHttp& http,
                                              const std::optional<SecretMap>& oauth,
                                              std::function<void(const SecretMap&)> onTokens,
                                              const std::optional<std::string>& folderOverride,
                                              const GoogleSyncEndpoints& google) {
  if (!settings.syncProviderId) return nullptr;
  const SyncProvider* provider = syncProviderById(*settings.syncProviderId);
  if (!provider) return nullptr;
  switch (provider->kind) {
    case SyncBackendKind::folder: {
      auto folder = folderOverride ? folderOverride : configValue(settings, "folder");
      if (!folder || folder->empty()) return nullptr;
      auto seed = std::make_shared<std::mt19937>(std::random_device{}());
      return std::make_unique<FolderSyncBackend>(
          std::filesystem::path(*folder), std::string(kSyncFileName),
          [seed] { return static_cast<std::uint32_t>((*seed)()); });
    }
    case SyncBackendKind::googleDrive: {
      auto clientId = configValue(settings, "clientId");
      if (!clientId || !oauth || !OAuthTokens::fromSecrets(*oauth)) return nullptr;
      auto tokens = std::make_shared<OAuthTokenSource>(
          OAuthTokenSource::googleDriveClient(*clientId, secretValue(syncSecrets, "clientSecret"),
                                              google.oauth),
          http, *oauth, std::move(onTokens));
      return std::make_unique<GoogleDriveSyncBackend>(
          http, [tokens](bool force) { return tokens->accessToken(force); }, google.driveApi);
    }
    case SyncBackendKind::webdav: {
      auto url = configValue(settings, "url");
      auto user = configValue(settings, "username");
      auto password = secretValue(syncSecrets, "password");
      if (!url || !user || !password) return nullptr;
      return std::make_unique<WebDavSyncBackend>(http, *url, *user, *password);
    }
    case SyncBackendKind::s3: {
      auto endpoint = configValue(settings, "endpoint");
      auto bucket = configValue(settings, "bucket");
      auto keyId = configValue(settings, "accessKeyId");
      auto secret = secretValue(syncSecrets, "secretAccessKey");
      if (!endpoint || !bucket || !keyId || !secret) return nullptr;
      S3SyncSettings s3;
      s3.endpoint = *endpoint;
      s3.bucket = *bucket;
      s3.accessKeyId = *keyId;
      s3.secretAccessKey = *secret;
      auto region = configValue(settings, "region");
      s3.region = region ? region : provider->defaultRegion;
      s3.folder = configValue(settings, "folder").value_or("");
      std::string addressing = configValue(settings, "addressing").value_or("");
      std::transform(addressing.begin(), addressing.end(), addressing.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      s3.addressing = enumFromNameOr(addressing, S3AddressingStyle::auto_);
      return std::make_unique<S3SyncBackend>(http, s3);
    }
  }
  return nullptr;
}

std::string syncConfigKey(const AppSettings& settings, const SecretMap& syncSecrets,
                          const std::optional<SecretMap>& oauth) {
  Json key = Json::object();
  key["provider"] = settings.syncProviderId ? Json(*settings.syncProviderId) : Json(nullptr);
  Json config = Json::object();
  for (const auto& [name, value] : settings.syncConfig) config[name] = value;
  key["config"] = config;
  Json secrets = Json::object();
  for (const auto& [name, value] : syncSecrets) secrets[name] = value;
  key["secrets"] = secrets;
  if (oauth) {
    auto refresh = oauth->find("refresh_token");
    if (refresh != oauth->end()) key["signIn"] = refresh->second;
  }
  return syncHash(key);
}

// ---- CloudSync --------------------------------------------------------------------------------

// The engine's state kept in "sync-state.json" in the data folder.
class CloudSync::SyncStateFile : public SyncStateStore {
 public:
  explicit SyncStateFile(std::shared_ptr<AppStorage> storage)
      : storage_(std::move(storage)), file_(storage_->root() / kSyncStateFile) {}
  std::optional<Json> read() override { return file_.read(); }
  void write(const Json& state) override {
    std::lock_guard guard(mutex_);
    if (closed_) throw std::runtime_error("This sync set-up no longer keeps a state here.");
    file_.write(state);
  }
  void noteLanded(const std::string& recordKey, const std::string& hash) override {
    std::lock_guard guard(mutex_);
    if (closed_) throw std::runtime_error("This sync set-up no longer keeps a state here.");
    file_.noteLanded(recordKey, hash);
  }
  // From now on the file belongs to whatever replaces this set-up; a write under way ends first.
  void close() {
    std::lock_guard guard(mutex_);
    closed_ = true;
  }

 private:
  std::shared_ptr<AppStorage> storage_;
  FileSyncStateStore file_;
  std::mutex mutex_;
  bool closed_ = false;
};

// One engine with everything it refers to; destroyed engine first.
struct CloudSync::Engine {
  std::uint64_t generation = 0;
  // The state file of `state` when it is the data folder's; closed once the engine is let go.
  SyncStateFile* stateFile = nullptr;
  // S3 and WebDAV may find out that they write plainly; the user hears of it in Sync.
  bool plainWritesMatter = false;
  std::shared_ptr<SyncBackend> backend;
  std::unique_ptr<BackupCipher> cipher;
  std::unique_ptr<SyncStateStore> state;
  std::shared_ptr<SecretStore> secrets;
  std::unique_ptr<SyncEngine> engine;
};

struct CloudSync::Shared {
  std::atomic<std::uint64_t> generation{0};
  mutable std::mutex mutex;
  std::shared_ptr<Engine> engine;
};

CloudSync::CloudSync(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      status_(new CloudSyncStatusNotifier(this)),
      shared_(std::make_shared<Shared>()) {
  if (!options_.keychain) options_.keychain = options_.secrets;
  if (!options_.reopenFolder) {
    options_.reopenFolder = [](const std::string& bookmark) -> std::optional<std::string> {
      auto path = FolderAccess::reopen(QString::fromStdString(bookmark));
      if (!path) return std::nullopt;
      return path->toStdString();
    };
  }
  if (!options_.derive) options_.derive = deriveBackupKey;
  if (!options_.engine.passSoon) {
    // A renewal made without the file is shared by an ordinary pass, started on this thread.
    std::weak_ptr<Shared> weak = shared_;
    QPointer<CloudSync> self(this);
    options_.engine.passSoon = [weak, self] {
      if (weak.expired()) return;
      onUiThread([self] {
        if (self) self->syncNow();
      });
    };
  }
  if (!options_.hostName) options_.hostName = deviceHostName();
}

CloudSync::~CloudSync() {
  dispose();
}

bool CloudSync::syncScheduled() const {
  return debounce_ && debounce_->isActive();
}

bool CloudSync::hasEngine() const {
  return currentEngine() != nullptr;
}

std::shared_ptr<CloudSync::Engine> CloudSync::currentEngine() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->engine;
}

// Builds an engine over the backend with this device's sources.
std::shared_ptr<CloudSync::Engine> CloudSync::makeEngine(const CloudSyncOptions& options,
                                                         std::shared_ptr<SyncBackend> backend,
                                                         const std::string& passphrase,
                                                         const std::string& deviceId,
                                                         std::unique_ptr<SyncStateStore> state) {
  auto built = std::make_shared<CloudSync::Engine>();
  built->backend = std::move(backend);
  built->cipher = std::make_unique<BackupCipher>(passphrase, options.derive);
  built->state = std::move(state);
  built->secrets = options.secrets;
  const std::string host = options.hostName.value_or("");
  SyncDeviceInfo device{host.empty() ? "Linux" : host + " (Linux)", "Linux",
                        std::string(kRunningVersion), options.clock()};
  SyncedSettingsAccess settings{options.settings, options.saveSettings};
  std::vector<std::shared_ptr<SyncSource>> sources{
      std::make_shared<AccountsSyncSource>(options.accounts),
      std::make_shared<SecretsSyncSource>(options.accounts, options.secrets),
      std::make_shared<PostsSyncSource>(options.posts),
      makeSettingsSyncSource(settings),
      makeMediaHostSyncSource(settings, options.keychain),
  };
  SyncEngineOptions engineOptions = options.engine;
  engineOptions.secrets = options.secrets.get();
  engineOptions.clock = options.clock;
  if (!engineOptions.log) engineOptions.log = syncLog();
  built->engine =
      std::make_unique<SyncEngine>(*built->backend, *built->cipher, std::move(device), deviceId,
                                   std::move(sources), *built->state, std::move(engineOptions));
  return built;
}

void CloudSync::start(std::function<void()> done) {
  if (disposed_) {
    if (done) done();
    return;
  }
  rebuild([this, done = std::move(done)] {
    if (hasEngine() && !disposed_) {
      armTimers();
      syncNow();
    }
    if (done) done();
  });
}

void CloudSync::armTimers() {
  if (!periodic_) {
    periodic_ = new QTimer(this);
    periodic_->setInterval(options_.interval);
    connect(periodic_, &QTimer::timeout, this, [this] { syncNow(); });
    periodic_->start();
  }
  if (!lookTimer_) {
    lookTimer_ = new QTimer(this);
    lookTimer_->setInterval(options_.lookInterval);
    connect(lookTimer_, &QTimer::timeout, this, [this] { look(); });
    lookTimer_->start();
  }
  if (!stale_) {
    stale_ = new QTimer(this);
    stale_->setSingleShot(true);
    stale_->setInterval(options_.lookFreshFor);
    connect(stale_, &QTimer::timeout, this, [this] { goneStale(); });
    if (status_->state().current) stale_->start();
  }
  if (!watcher_) {
    if (auto engine = currentEngine()) watchFolder(*engine);
  }
  if (subscriptions_.empty()) {
    QPointer<CloudSync> self(this);
    auto onChange = [self] {
      QMetaObject::invokeMethod(
          self.data(),
          [self] {
            if (self) self->changed();
          },
          Qt::QueuedConnection);
    };
    subscriptions_.push_back(options_.accounts->changes().subscribe(onChange));
    subscriptions_.push_back(options_.posts->changes().subscribe(onChange));
  }
}

void CloudSync::stop() {
  if (periodic_) {
    periodic_->stop();
    delete periodic_;
    periodic_ = nullptr;
  }
  for (QTimer** timer : {&debounce_, &lookTimer_, &settle_, &stale_}) {
    if (!*timer) continue;
    (*timer)->stop();
    delete *timer;
    *timer = nullptr;
  }
  delete watcher_;
  watcher_ = nullptr;
  for (auto& subscription : subscriptions_) subscription.cancel();
  subscriptions_.clear();
}

void CloudSync::rebuild(std::function<void()> done) {
  const std::uint64_t generation = ++generation_;
  shared_->generation = generation;
  lookedAt_.reset();
  lookError_ = false;
  syncing_ = false;  // a pass of the engine replaced here is dropped when it ends
  std::shared_ptr<Engine> old;
  {
    std::lock_guard lock(shared_->mutex);
    old = std::move(shared_->engine);
  }
  if (old) {
    old->engine->dispose();
    if (old->stateFile) old->stateFile->close();
  }

  const AppSettings settings = options_.settings();
  std::optional<std::string> folderOverride;
  if (auto bookmark = configValue(settings, "bookmark")) {
    folderOverride = options_.reopenFolder(*bookmark);
  }
  auto options = options_;
  auto shared = shared_;
  auto cachedId = deviceId_;
  struct Result {
    std::string configKey;
    std::shared_ptr<Engine> engine;
    std::optional<CloudSyncStatus> status;
    std::optional<std::string> deviceId;
    std::set<std::string> held;
  };
  runInBackground(
      this,
      [options, shared, settings, folderOverride, generation, cachedId]() -> Result {
        Result result;
        const SecretMap syncSecrets =
            options.keychain->read(kSyncSecretsEntry).value_or(SecretMap{});
        const auto oauth = options.keychain->read(kSyncOAuthEntry);
        result.configKey = syncConfigKey(settings, syncSecrets, oauth);
        if (!settings.syncProviderId) {
          result.status = CloudSyncStatus::offStatus();
          return result;
        }
        // A backend of a replaced set-up never overwrites the sign-in of the current one.
        auto keychain = options.keychain;
        auto onTokens = [keychain, shared, generation](const SecretMap& tokens) {
          if (shared->generation != generation) return;
          keychain->write(kSyncOAuthEntry, tokens);
        };
        std::shared_ptr<SyncBackend> backend;
        try {
          backend = buildSyncBackend(settings, syncSecrets, options.http, oauth, onTokens,
                                     folderOverride, options.google);
        } catch (...) {
          result.status = CloudSyncStatus::notSetUp();
          result.status->error = describeSyncError(std::current_exception());
          result.held = sharedPostsOf(*options.storage);
          return result;
        }
        const auto passphrase = secretValue(syncSecrets, "passphrase");
        if (!backend || !passphrase) {
          result.status = CloudSyncStatus::notSetUp();
          result.held = sharedPostsOf(*options.storage);
          return result;
        }
        result.deviceId = cachedId ? *cachedId : readOrMakeDeviceId(*options.storage);
        // The hashes of secret-bearing records are keyed with a key of the keychain's, so the
        // state file cannot confirm a guessed password.
        auto stateFile = std::make_unique<SyncStateFile>(options.storage);
        SyncStateFile* file = stateFile.get();
        result.engine =
            makeEngine(options, std::move(backend), *passphrase, *result.deviceId,
                       std::make_unique<KeyedSyncStateStore>(
                           std::move(stateFile), loadOrCreateSyncStateKey(*options.keychain)));
        result.engine->generation = generation;
        result.engine->stateFile = file;
        const SyncProvider* provider = syncProviderById(*settings.syncProviderId);
        result.engine->plainWritesMatter = provider && (provider->kind == SyncBackendKind::webdav ||
                                                        provider->kind == SyncBackendKind::s3);
        result.status =
            CloudSyncStatus{CloudSyncPhase::ok, std::nullopt, std::nullopt, {}, result.deviceId};
        return result;
      },
      [this, generation, done](Result result) {
        if (generation != generation_ || disposed_) {
          if (result.engine) result.engine->engine->dispose();
          if (done) done();
          return;
        }
        configKey_ = result.configKey;
        if (result.deviceId) deviceId_ = result.deviceId;
        heldPosts_ = std::move(result.held);
        if (!heldPosts_.empty() && result.status) result.status->notice = kSyncPostsHeldText;
        {
          std::lock_guard lock(shared_->mutex);
          shared_->engine = result.engine;
        }
        if (result.status) status_->set(*result.status);
        if (done) done();
      },
      [this, generation, done](std::exception_ptr error) {
        syncLog().warn("Could not set up sync: " + describeSyncError(error));
        if (generation == generation_ && !disposed_) {
          CloudSyncStatus failed = CloudSyncStatus::notSetUp();
          failed.error = describeSyncError(error);
          status_->set(failed);
        }
        if (done) done();
      });
}

void CloudSync::settingsChanged(std::function<void()> done) {
  if (disposed_) {
    if (done) done();
    return;
  }
  auto options = options_;
  const AppSettings settings = options_.settings();
  runInBackground(
      this,
      [options, settings] {
        const SecretMap syncSecrets =
            options.keychain->read(kSyncSecretsEntry).value_or(SecretMap{});
        return syncConfigKey(settings, syncSecrets, options.keychain->read(kSyncOAuthEntry));
      },
      [this, done](std::string key) {
        if (disposed_) {
          if (done) done();
          return;
        }
        if (key != configKey_) {
          stop();
          start(done);
          return;
        }
        changed();
        if (done) done();
      },
      [done](std::exception_ptr error) {
        syncLog().warn("Could not read the sync set-up: " + describeError(error));
        if (done) done();
      });
}

void CloudSync::changed() {
  if (!hasEngine() || syncing_ || disposed_) return;
  if (options_.clock() < quietUntil_) return;
  if (!debounce_) {
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    connect(debounce_, &QTimer::timeout, this, [this] { syncNow(); });
  }
  debounce_->start(options_.debounce);
}

void CloudSync::syncNow(ReportDone done) {
  auto engine = currentEngine();
  if (!engine || syncing_ || disposed_) {
    if (done) done(std::nullopt);
    return;
  }
  syncing_ = true;
  ++passesRunning_;
  const CloudSyncStatus previous = status_->state();
  CloudSyncStatus syncing = previous;
  syncing.phase = CloudSyncPhase::syncing;
  syncing.error.reset();
  syncing.deviceId = deviceId_;
  status_->set(std::move(syncing));
  const std::uint64_t generation = generation_;
  struct Outcome {
    std::optional<SyncReport> report;
    std::exception_ptr error;
    std::map<std::string, SyncDeviceInfo> devices;
    std::vector<SyncClockDisagreement> clocks;
    bool plainWrites = false;
  };
  runInBackground(
      this,
      [engine] {
        Outcome outcome;
        try {
          outcome.report = engine->engine->sync();
        } catch (...) {
          outcome.error = std::current_exception();
        }
        outcome.devices = engine->engine->devices();
        outcome.clocks = engine->engine->clockDisagreements();
        outcome.plainWrites = engine->plainWritesMatter && !engine->backend->atomicWrites();
        return outcome;
      },
      [this, generation, done](Outcome outcome) {
        passEnded();
        // A pass of a replaced set-up says nothing about the current one.
        if (generation != generation_ || disposed_) {
          if (done) done(std::nullopt);
          return;
        }
        CloudSyncStatus next = status_->state();
        next.devices = outcome.devices;
        next.deviceId = deviceId_;
        if (outcome.plainWrites) next.warning = kSyncPlainWritesText;
        // Found by any pass, one that failed too: the file was read.
        next.clocks.clear();
        for (const SyncClockDisagreement& clock : outcome.clocks) {
          auto device = outcome.devices.find(clock.deviceId);
          next.clocks.push_back(describeSyncClockDisagreement(
              clock, device != outcome.devices.end() ? device->second.label : std::string()));
        }
        lookError_ = false;
        if (outcome.report) {
          next.phase = CloudSyncPhase::ok;
          next.lastSyncedAt = outcome.report->at;
          next.error.reset();
          // The file was read: nothing waits for it any more.
          next.notice.reset();
          lookedAt_ = outcome.report->at;
          next.current = true;
          if (stale_) stale_->start();
        } else {
          const std::string text = describeSyncError(outcome.error);
          syncLog().warn("Sync failed: " + text);
          next.phase = CloudSyncPhase::error;
          next.error = text;
          next.current = false;
        }
        next.lookedAt = lookedAt_;
        status_->set(std::move(next));
        syncing_ = false;
        quietUntil_ =
            options_.clock() + std::chrono::duration_cast<Timestamp::duration>(options_.quiet);
        // The folder changed while the pass ran: by its own write, or by another device's.
        if (std::exchange(lookAgain_, false)) look();
        if (done) done(outcome.report);
      });
}

void CloudSync::look() {
  auto engine = currentEngine();
  if (!engine || disposed_) return;
  rewatch();
  if (syncing_ || looking_) {
    lookAgain_ = true;
    return;
  }
  looking_ = true;
  const std::uint64_t generation = generation_;
  runInBackground(
      this, [engine] { return engine->engine->look(); },
      [this, generation](SyncFileLook found) {
        looking_ = false;
        ++looks_;
        // A pass started meanwhile reads the file itself and tells.
        if (generation != generation_ || disposed_ || syncing_) return;
        switch (found) {
          case SyncFileLook::unchanged:
            noteLooked();
            break;
          case SyncFileLook::changed:
            lookAgain_ = false;
            syncNow();
            return;
          case SyncFileLook::unknown:
            // Only a pass can tell; the periodic one comes, and the status ages meanwhile.
            break;
        }
        if (std::exchange(lookAgain_, false)) look();
      },
      [this, generation](std::exception_ptr error) {
        looking_ = false;
        ++looks_;
        if (generation != generation_ || disposed_ || syncing_) return;
        lookFailed(error);
        lookAgain_ = false;
      });
}

void CloudSync::noteLooked() {
  lookedAt_ = options_.clock();
  if (stale_) stale_->start();
  const bool recovered = std::exchange(lookError_, false);
  CloudSyncStatus next = status_->state();
  if (recovered) {
    next.phase = CloudSyncPhase::ok;
    next.error.reset();
  }
  // Republished only when the line changes, not on every look.
  if (next.phase != CloudSyncPhase::ok || (next.current && !recovered)) return;
  next.current = true;
  next.lookedAt = lookedAt_;
  status_->set(std::move(next));
}

void CloudSync::lookFailed(const std::exception_ptr& error) {
  const std::string text = describeSyncError(error);
  CloudSyncStatus next = status_->state();
  if (next.phase == CloudSyncPhase::syncing) return;
  // A failed pass says more than a failed look: its sentence stays.
  if (next.phase != CloudSyncPhase::error || lookError_) {
    if (!lookError_ || next.error != text)
      syncLog().warn("Could not look at the sync file: " + text);
    lookError_ = true;
    next.phase = CloudSyncPhase::error;
    next.error = text;
  }
  next.current = false;
  next.lookedAt = lookedAt_;
  if (next != status_->state()) status_->set(std::move(next));
}

void CloudSync::goneStale() {
  CloudSyncStatus next = status_->state();
  if (!next.current) return;
  next.current = false;
  next.lookedAt = lookedAt_;
  status_->set(std::move(next));
}

void CloudSync::watchFolder(const Engine& engine) {
  const auto* folder = dynamic_cast<const FolderSyncBackend*>(engine.backend.get());
  if (!folder) return;
  watchedFolder_ = QString::fromStdString(folder->folder().string());
  watchedFile_ = QString::fromStdString(folder->filePath().string());
  watcher_ = new QFileSystemWatcher(this);
  // The folder tells of files renamed into place (how cloud apps and this device write); the
  // file of changes made in place.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { folderChanged(); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { folderChanged(); });
  rewatch();
}

void CloudSync::rewatch() {
  if (!watcher_) return;
  if (!watcher_->directories().contains(watchedFolder_) && QFileInfo(watchedFolder_).isDir()) {
    watcher_->addPath(watchedFolder_);
  }
  if (!watcher_->files().contains(watchedFile_) && QFileInfo(watchedFile_).isFile()) {
    watcher_->addPath(watchedFile_);
  }
}

// Our own writes land here too: the look finds the version this device wrote and starts
// nothing, so they never start a pass of their own.
void CloudSync::folderChanged() {
  rewatch();
  if (!settle_) {
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, [this] { look(); });
  }
  settle_->start(options_.watchSettle);
}

void CloudSync::passEnded() {
  if (--passesRunning_ > 0) return;
  auto waiting = std::move(afterPasses_);
  afterPasses_.clear();
  for (auto& call : waiting) call();
}

void CloudSync::afterPasses(std::function<void()> done) {
  if (!done) return;
  if (passesRunning_ == 0) {
    done();
    return;
  }
  afterPasses_.push_back(std::move(done));
}

void CloudSync::deviceId(std::function<void(std::string)> done) {
  if (deviceId_) {
    if (done) done(*deviceId_);
    return;
  }
  auto storage = options_.storage;
  runInBackground(
      this, [storage] { return readOrMakeDeviceId(*storage); },
      [this, done](std::string id) {
        if (!deviceId_) deviceId_ = id;
        if (done) done(*deviceId_);
      },
      [](std::exception_ptr error) {
        syncLog().warn("Could not read this device's sync id: " + describeError(error));
      });
}

void CloudSync::mayPublish(const Post& post, std::function<void(bool)> done) {
  // Handed to another device as this one left the sync file (or being handed now).
  if (leaving_ > 0 || handedOver_.contains(post.id)) {
    if (done) done(false);
    return;
  }
  auto engine = currentEngine();
  if (!engine) {
    if (done) done(!heldPosts_.contains(post.id));
    return;
  }
  std::vector<std::filesystem::path> paths;
  for (const auto& attachment : post.media) paths.emplace_back(attachment.path);
  ++passesRunning_;
  runInBackground(
      this, [engine, post, paths] { return engine->engine->answer(post, filesExist(paths)); },
      [this, done](SyncPublishAnswer answer) {
        passEnded();
        if (answer.waitsForOtherDevice && !disposed_) {
          CloudSyncStatus next = status_->state();
          next.notice = kSyncPostWaitsText;
          status_->set(std::move(next));
        }
        if (done) done(answer.publish);
      },
      [this, done, id = post.id](std::exception_ptr error) {
        passEnded();
        // Not publishing is the safe answer: a later tick asks again.
        syncLog().warn("Could not claim post " + id + ": " + describeError(error));
        if (done) done(false);
      });
}

std::optional<SecretMap> CloudSync::renew(const ConnectedAccount& account, const SecretMap& secrets,
                                          const Renew& renewNow, const Due& due) {
  return renewer()(account, secrets, renewNow, due);
}

CloudSync::Renewer CloudSync::renewer() const {
  std::weak_ptr<Shared> weak = shared_;
  return [weak](const ConnectedAccount& account, const SecretMap& secrets, const Renew& renewNow,
                const Due& due) -> std::optional<SecretMap> {
    std::shared_ptr<Engine> engine;
    if (auto shared = weak.lock()) {
      std::lock_guard lock(shared->mutex);
      engine = shared->engine;
    }
    if (!engine) return renewNow(secrets);
    return engine->engine->renew(account, secrets, renewNow, due);
  };
}

void CloudSync::detach() {
  ++generation_;
  shared_->generation = generation_;
  syncing_ = false;
  stop();
  std::shared_ptr<Engine> old;
  {
    std::lock_guard lock(shared_->mutex);
    old = std::move(shared_->engine);
  }
  configKey_.reset();
  lastLeaving_.reset();
  if (old) {
    leave(std::move(old));
  } else if (!heldPosts_.empty()) {
    leaveHeld();
  }
}

void CloudSync::leaveHeld() {
  ++passesRunning_;
  ++leaving_;
  auto posts = options_.posts;
  const std::set<std::string> held = std::exchange(heldPosts_, {});
  runInBackground(
      this,
      [posts, held] {
        std::vector<std::string> unscheduled;
        for (const std::string& id : held) {
          auto post = posts->get(id);
          if (!post || post->status != PostStatus::scheduled) continue;
          Post::Changes changes;
          changes.status = PostStatus::draft;
          posts->upsert(post->copyWith(changes));
          unscheduled.push_back(id);
        }
        return unscheduled;
      },
      [this](std::vector<std::string> unscheduled) {
        handedOver_.insert(unscheduled.begin(), unscheduled.end());
        lastLeaving_ = CloudSyncLeaving{static_cast<int>(unscheduled.size()), false};
        --leaving_;
        passEnded();
      },
      [this, held](std::exception_ptr error) {
        syncLog().warn("Could not keep the shared scheduled posts as drafts: " +
                       describeError(error));
        handedOver_.insert(held.begin(), held.end());
        --leaving_;
        passEnded();
      });
}

// The engine leaves the file under its lock, so every claim or renewal pass of it has ended
// or fails from then on; only then are the posts it shared unscheduled here.
void CloudSync::leave(std::shared_ptr<Engine> old) {
  ++passesRunning_;
  ++leaving_;
  auto posts = options_.posts;
  runInBackground(
      this,
      [old, posts] {
        const SyncLeaving left = old->engine->leave();
        old->engine->dispose();
        if (old->stateFile) old->stateFile->close();
        std::pair<std::vector<std::string>, bool> result{{}, left.handedOver};
        for (const std::string& id : left.unschedule) {
          auto post = posts->get(id);
          if (!post || post->status != PostStatus::scheduled) continue;
          Post::Changes changes;
          changes.status = PostStatus::draft;
          posts->upsert(post->copyWith(changes));
          result.first.push_back(id);
        }
        return result;
      },
      [this](std::pair<std::vector<std::string>, bool> result) {
        handedOver_.insert(result.first.begin(), result.first.end());
        lastLeaving_ = CloudSyncLeaving{static_cast<int>(result.first.size()), result.second};
        if (auto text = describeSyncLeaving(*lastLeaving_)) syncLog().info(*text);
        --leaving_;
        passEnded();
      },
      [this](std::exception_ptr error) {
        syncLog().warn("Could not leave the sync file cleanly: " + describeError(error));
        --leaving_;
        passEnded();
      });
}

void CloudSync::joinPlanner(std::shared_ptr<SyncBackend> backend, std::string passphrase,
                            std::function<void(std::shared_ptr<SyncJoinPlanner>)> done) {
  deviceId([this, backend = std::move(backend), passphrase = std::move(passphrase),
            done = std::move(done)](std::string id) mutable {
    auto built = makeEngine(options_, std::move(backend), passphrase, id,
                            std::make_unique<MemorySyncStateStore>());
    auto parts = std::make_unique<SyncJoinPlanner::Parts>();
    parts->engine = built->engine.get();
    parts->state = static_cast<MemorySyncStateStore*>(built->state.get());
    parts->hold = std::move(built);
    if (done) done(std::make_shared<SyncJoinPlanner>(std::move(parts)));
  });
}

void CloudSync::dispose() {
  if (disposed_) return;
  stop();
  ++generation_;
  shared_->generation = generation_;
  std::shared_ptr<Engine> old;
  {
    std::lock_guard lock(shared_->mutex);
    old = std::move(shared_->engine);
  }
  if (old) {
    old->engine->dispose();
    if (old->stateFile) old->stateFile->close();
  }
  disposed_ = true;
}

}  // namespace tolvara
