// The application's driver of cloud sync: builds the backend and the engine from the sync
// settings and keychain entries, syncs on a timer, after local changes, on request and when the
// storage changed (a watched sync folder, or a frequent look at the storage's version), and
// publishes what it is doing. Publish claims and sign-in renewals of due posts go through it.
//
// Every member is called on the UI thread, except renew(), which the publish engine calls from
// its worker. Engine work runs on workers; results come back as queued calls.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_key.h"
#include "http/tolvara_http.h"
#include "state/app_settings.h"
#include "state/sync_join_preview.h"
#include "storage/secret_store.h"
#include "sync/google_drive_sync_backend.h"
#include "sync/oauth_token_source.h"
#include "sync/sync_document.h"
#include "sync/sync_engine.h"
#include "util/change_notifier.h"
#include "util/clock.h"
#include "util/json.h"

class QFileSystemWatcher;
class QTimer;

namespace tolvara {

class AccountRepository;
class AppStorage;
class PostRepository;

enum class CloudSyncPhase { off, syncing, ok, error };

inline constexpr const char* kSyncNotSetUpText = "Sync is not fully set up: open Settings > Sync.";
inline constexpr const char* kSyncSecretsEntry = "tolvara.sync";
inline constexpr const char* kSyncOAuthEntry = "tolvara.sync.oauth";
inline constexpr const char* kSyncDeviceFile = "sync-device.json";
inline constexpr const char* kSyncStateFile = "sync-state.json";

struct CloudSyncStatus {
  CloudSyncPhase phase = CloudSyncPhase::off;
  std::optional<Timestamp> lastSyncedAt{};
  std::optional<std::string> error{};
  std::map<std::string, SyncDeviceInfo> devices{};
  std::optional<std::string> deviceId{};
  // A sentence about the posts sync holds back here (a post waiting for another device).
  std::optional<std::string> notice{};
  // A sentence about a storage that cannot refuse a stale write.
  std::optional<std::string> warning{};
  // A sentence for each other device whose clock is known to disagree with this one's by more
  // than sync can make up for: one of the two publishes its scheduled posts at the wrong time.
  std::vector<std::string> clocks{};
  // True while a recent pass or look read the storage's version and found nothing new there:
  // only then is this device up to date for sure.
  bool current = false;
  // When the storage's version was last read, as of the moment `current` last changed.
  std::optional<Timestamp> lookedAt{};

  [[nodiscard]] static CloudSyncStatus offStatus() { return {}; }
  [[nodiscard]] static CloudSyncStatus notSetUp() {
    CloudSyncStatus status;
    status.phase = CloudSyncPhase::error;
    status.error = std::string(kSyncNotSetUpText);
    return status;
  }
  bool operator==(const CloudSyncStatus&) const = default;
};

class CloudSyncStatusNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  [[nodiscard]] const CloudSyncStatus& state() const { return state_; }
  void set(CloudSyncStatus status);

 Q_SIGNALS:
  void changed();

 private:
  CloudSyncStatus state_;
};

inline constexpr const char* kSyncPlainWritesText =
    "This storage cannot refuse an outdated write of the sync file, so two devices writing at "
    "the same moment can overwrite each other's changes.";
inline constexpr const char* kSyncPostsHeldText =
    "Scheduled posts shared through sync are not published here until sync is set up again; "
    "your other devices publish them.";
inline constexpr const char* kSyncPostWaitsText =
    "A scheduled post shared with your other devices waits until the sync file can be read "
    "again, so that only one device publishes it.";

// What this device did with the scheduled posts it shared when it left the sync file.
struct CloudSyncLeaving {
  // Posts that were scheduled here and are drafts now.
  int unscheduled = 0;
  // This device's claims went to another device through the file.
  bool handedOver = true;
};

// The sentence for the user after sync was turned off here, or nothing when no post changed.
[[nodiscard]] std::optional<std::string> describeSyncLeaving(const CloudSyncLeaving& leaving);

// The sentence shown for a failed sync.
[[nodiscard]] std::string describeSyncError(const std::exception_ptr& error);

// Where Google answers; tests point it at local stand-ins.
struct GoogleSyncEndpoints {
  std::string driveApi = std::string(kGoogleDriveApi);
  GoogleOAuthEndpoints oauth{};
};

// Builds the sync backend from the saved set-up; empty while a field it needs is missing.
// `onTokens` receives every renewed Google sign-in. Throws SyncBackendException for an address
// the backend refuses.
[[nodiscard]] std::unique_ptr<SyncBackend> buildSyncBackend(
    const AppSettings& settings, const SecretMap& syncSecrets, const TolvaraHttp& http,
    const std::optional<SecretMap>& oauth, std::function<void(const SecretMap&)> onTokens,
    const std::optional<std::string>& folderOverride = std::nullopt,
    const GoogleSyncEndpoints& google = {});

// Equal keys: the same sync set-up.
[[nodiscard]] std::string syncConfigKey(const AppSettings& settings, const SecretMap& syncSecrets,
                                        const std::optional<SecretMap>& oauth);

struct CloudSyncOptions {
  std::shared_ptr<AppStorage> storage;  // the data folder
  std::shared_ptr<AccountRepository> accounts;
  std::shared_ptr<PostRepository> posts;
  // Account keys; the store that also records sign-in dates.
  std::shared_ptr<SecretStore> secrets;
  // Where "tolvara.sync" and "tolvara.sync.oauth" live; default `secrets`.
  std::shared_ptr<SecretStore> keychain;
  TolvaraHttp http{HttpSettings{.logger = Logger("sync.http")}};
  // The settings in force; any thread.
  std::function<AppSettings()> settings;
  // Saves settings that sync brought; blocks until saved, throws when it could not (worker).
  // `hostKeys`: media-host keys sync brought are in the keychain, so the host is built again.
  std::function<void(const AppSettings&, bool hostKeys)> saveSettings;
  Clock clock = systemClock;
  std::chrono::milliseconds interval{std::chrono::minutes(5)};
  std::chrono::milliseconds debounce{std::chrono::seconds(8)};
  std::chrono::milliseconds quiet{std::chrono::seconds(2)};
  // Between passes the storage's version is looked at this often (a status or a HEAD request,
  // never the file); a change found there starts a pass.
  std::chrono::milliseconds lookInterval{std::chrono::seconds(15)};
  // A change in a watched sync folder is looked at once it has been quiet this long.
  std::chrono::milliseconds watchSettle{std::chrono::seconds(2)};
  // Without a pass or look that read the storage for this long, the status no longer says
  // that this device is up to date.
  std::chrono::milliseconds lookFreshFor{std::chrono::seconds(45)};
  // Default: the bookmarks channel.
  std::function<std::optional<std::string>(const std::string& bookmark)> reopenFolder;
  // Default: the deliberately slow one; tests pass a fast one.
  BackupKeyDerivation derive;
  // Default: the computer's host name.
  std::optional<std::string> hostName;
  GoogleSyncEndpoints google{};
  // Default: the engine's own timed pauses.
  SyncEngineOptions engine{};
};

class CloudSync : public QObject {
  Q_OBJECT

 public:
  using Options = CloudSyncOptions;
  using ReportDone = std::function<void(std::optional<SyncReport>)>;
  using Renew = std::function<std::optional<SecretMap>(const SecretMap&)>;
  using Due = std::function<bool(const SecretMap&)>;
  using Renewer = std::function<std::optional<SecretMap>(const ConnectedAccount&, const SecretMap&,
                                                         const Renew&, const Due&)>;

  explicit CloudSync(Options options, QObject* parent = nullptr);
  ~CloudSync() override;

  [[nodiscard]] CloudSyncStatusNotifier* status() const { return status_; }
  // Where Google answers; the set-up signs in and looks for the file there too.
  [[nodiscard]] const GoogleSyncEndpoints& google() const { return options_.google; }
  // Points later engines and set-ups at other Google addresses (local stand-ins in tests).
  void setGoogle(GoogleSyncEndpoints google) { options_.google = std::move(google); }

  // Builds the engine for the set-up in force; when there is one, arms the timers, watches
  // accounts and posts and starts a sync. `done` once the engine is built (or not).
  void start(std::function<void()> done = {});
  // Timers and change subscriptions off; the engine and the status stay.
  void stop();
  // After every settings save: a changed set-up restarts the controller, else it counts as a
  // local change.
  void settingsChanged(std::function<void()> done = {});
  // One sync; nothing when none ran or it failed.
  void syncNow(ReportDone done = {});
  void deviceId(std::function<void(std::string)> done);
  // Answers whether this device should publish the post now (always yes while sync is off).
  void mayPublish(const Post& post, std::function<void(bool)> done);
  // Renews an account whose network rotates its refresh token, one device at a time. Blocking;
  // called from the publish worker.
  std::optional<SecretMap> renew(const ConnectedAccount& account, const SecretMap& secrets,
                                 const Renew& renewNow, const Due& due);
  // renew() as a function that workers may keep after this controller is gone (they then renew
  // directly).
  [[nodiscard]] Renewer renewer() const;
  // Turning sync off or setting it up anew: leaves the controller without an engine. The
  // engine leaves the sync file first, off this thread: its claims go to another device and the
  // scheduled posts it shared become drafts here (afterPasses waits for it; lastLeaving tells).
  void detach();
  // What the last detach did with the shared scheduled posts, once afterPasses ran.
  [[nodiscard]] std::optional<CloudSyncLeaving> lastLeaving() const { return lastLeaving_; }
  // `done` once no pass runs, of this engine or of one dropped before (at once when none does):
  // a dropped engine's pass still stores what it received and writes the state file as it ends.
  void afterPasses(std::function<void()> done);
  // A dry-run engine over the dialog's backend, built like the running one.
  void joinPlanner(std::shared_ptr<SyncBackend> backend, std::string passphrase,
                   std::function<void(std::shared_ptr<SyncJoinPlanner>)> done);
  void dispose();

  [[nodiscard]] bool hasEngine() const;
  [[nodiscard]] bool syncing() const { return syncing_; }
  // A sync waits for the change debounce to end.
  [[nodiscard]] bool syncScheduled() const;
  [[nodiscard]] bool timersArmed() const { return periodic_ != nullptr; }
  // Whether the sync folder is watched for changes (folder storage only).
  [[nodiscard]] bool watching() const { return watcher_ != nullptr; }
  // How many looks at the storage's version have ended.
  [[nodiscard]] int looks() const { return looks_; }
  // Looks at the storage's version now, off this thread, and starts a pass when it changed.
  void look();
  // Increases with every rebuild and detach; a result of an older one is dropped.
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

 private:
  class SyncStateFile;
  struct Engine;
  static std::shared_ptr<Engine> makeEngine(const CloudSyncOptions& options,
                                            std::shared_ptr<SyncBackend> backend,
                                            const std::string& passphrase,
                                            const std::string& deviceId,
                                            std::unique_ptr<SyncStateStore> state);
  void rebuild(std::function<void()> done);
  void armTimers();
  void changed();
  void watchFolder(const Engine& engine);
  // Watches the folder and the file again once they are there (again).
  void rewatch();
  void folderChanged();
  // A pass or look read the storage's version and found this device up to date.
  void noteLooked();
  void lookFailed(const std::exception_ptr& error);
  void goneStale();
  [[nodiscard]] std::shared_ptr<Engine> currentEngine() const;
  void passEnded();
  void leave(std::shared_ptr<Engine> old);
  // Turning off a set-up that cannot reach the file: the held posts become drafts here.
  void leaveHeld();
  // Sets the status, keeping its notice and warning.
  void publish(CloudSyncStatus status);

  Options options_;
  CloudSyncStatusNotifier* status_;
  std::shared_ptr<Engine> engine_;
  std::optional<std::string> configKey_;
  std::optional<std::string> deviceId_;
  QTimer* periodic_ = nullptr;
  QTimer* debounce_ = nullptr;
  QTimer* lookTimer_ = nullptr;
  QTimer* settle_ = nullptr;
  QTimer* stale_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  QString watchedFolder_;
  QString watchedFile_;
  bool looking_ = false;
  // Something happened while a pass or look ran: look once more after it.
  bool lookAgain_ = false;
  // The error shown came from a look, so a later successful look clears it.
  bool lookError_ = false;
  int looks_ = 0;
  std::optional<Timestamp> lookedAt_;
  std::vector<ChangeNotifier::Subscription> subscriptions_;
  bool syncing_ = false;
  int passesRunning_ = 0;
  std::vector<std::function<void()>> afterPasses_;
  // Leaves still running, and the posts they handed to other devices: none of them is
  // published here.
  int leaving_ = 0;
  std::set<std::string> handedOver_;
  // Posts the sync file shared while this set-up cannot reach it (its passphrase is gone): the
  // other devices publish them, so this one does not.
  std::set<std::string> heldPosts_;
  std::optional<CloudSyncLeaving> lastLeaving_;
  Timestamp quietUntil_{};
  std::uint64_t generation_ = 0;
  bool disposed_ = false;
  // Shared with renew() and the token callback, which run on workers.
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tolvara
