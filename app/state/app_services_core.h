// The core services of one workspace, built on a worker and shared with the worker tasks that
// use them. Member order is construction order: services that hold references to others are
// declared after them, so they are destroyed first.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "adapters/nostr/unconfirmed_notes.h"
#include "http/tolvara_http.h"
#include "media_hosts/media_host.h"
#include "platform/app_auth_broker.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/browser_bridge.h"
#include "platform/media_library.h"
#include "platform/secure_secret_store.h"
#include "platform/ui_bridge.h"
#include "publish/account_reconnector.h"
#include "publish/publish_service.h"
#include "publish/sign_in_status_secret_store.h"
#include "publish/sign_in_status_tracker.h"
#include "publish/sign_in_warning_service.h"
#include "quota/quota_tracker.h"
#include "state/app_services.h"
#include "state/cloud_sync.h"
#include "state/interrupted_runs.h"
#include "state/media_host_config.h"
#include "state/post_retention.h"
#include "state/publish_result_notices.h"
#include "state/published_record.h"
#include "state/renditions/post_renditions.h"
#include "storage/account_repository.h"
#include "storage/json_file_store.h"
#include "storage/post_repository.h"
#include "storage/publish_journal.h"
#include "storage/quota_repository.h"
#include "storage/sign_in_status_store.h"
#include "storage/sign_in_warning_store.h"

class QTemporaryDir;

namespace tolvara {

// The keychain's last answer, kept until the UI-thread status object listens.
class KeychainReport {
 public:
  void report(const std::optional<std::string>& reason);
  // Forwards every later report; answers the last one so far (nothing when none or fine).
  std::optional<std::string> listen(SecureSecretStore::AvailabilityListener forward);

 private:
  std::mutex mutex_;
  std::optional<std::string> last_;
  SecureSecretStore::AvailabilityListener forward_;
};

// Hand-offs skipped during runs, as post id + "|" + account id. Thread-safe: the launcher
// records from the run's worker.
class SkippedHandoffs {
 public:
  void add(const std::string& postId, const std::string& accountId);
  // Removes and answers the account ids skipped for the post.
  std::vector<std::string> take(const std::string& postId);
  [[nodiscard]] std::set<std::string> all() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> keys_;
};

struct AppServices::Core {
  WorkspaceMode mode = WorkspaceMode::real;
  std::shared_ptr<AppStorage> storage;
  std::shared_ptr<QTemporaryDir> demoFolder;  // the demo workspace's media, gone with it
  std::shared_ptr<JsonFileStore> files;       // real workspace only

  std::shared_ptr<AccountRepository> accounts;
  std::shared_ptr<PostRepository> posts;  // cancels a post's notifications when it is deleted
  std::shared_ptr<QuotaRepository> quotaRepository;
  std::shared_ptr<PublishJournal> journal;
  std::shared_ptr<SignInStatusStore> signInStatus;
  std::shared_ptr<SignInWarningStore> warningStore;
  std::shared_ptr<KeychainReport> keychainReport = std::make_shared<KeychainReport>();
  std::shared_ptr<SecureSecretStore> keychainStore;  // real workspace only
  std::shared_ptr<SecretStore> accountSecretStore;
  std::shared_ptr<AdapterRegistry> registry;
  // "nostr-unconfirmed.json": real workspace with the built-in registry only.
  std::shared_ptr<UnconfirmedNotes> nostrUnconfirmed;
  std::shared_ptr<SignInStatusTracker> signInTracker;
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<SkippedHandoffs> skippedHandoffs = std::make_shared<SkippedHandoffs>();
  std::shared_ptr<AppHandoffLauncher> handoffLauncher;
  TolvaraHttp http{HttpSettings{.logger = appLogger("http")}};
  std::shared_ptr<MediaLibrary> media;
  std::shared_ptr<AuthBroker> authBroker;
  std::string updateSource;  // empty: TOLVARA's own release record
  std::function<RenditionSteps(const RenditionServices&)> renditionSteps;  // empty: the real ones
  VideoCompositor* videoCompositor = nullptr;  // never null once AppServices is made
  // The post list and the start-up housekeeping wait for the first frame (the application's
  // start); cleared once they have started.
  bool waitForFirstFrame = false;
  std::shared_ptr<SecretStore> bridgeSecrets;
  std::shared_ptr<BrowserBridge> bridge;
  std::shared_ptr<SignInWarningService> warnings;
  std::shared_ptr<QuotaTracker> quota;
  Clock clock = systemClock;
  NotificationService* notifications = nullptr;  // never null once built
  std::shared_ptr<InterruptedRuns> interrupted;
  std::shared_ptr<PublishedRecord> published;  // what the retention let go of
  std::shared_ptr<PostRetention> retention;
  std::shared_ptr<UnseenResults> unseen;

  std::vector<std::string> settingsProblems;
  // The settings in force. Read by workers (the publisher's callbacks), so behind the mutex.
  mutable std::mutex mutex;
  AppSettings settings;
  std::shared_ptr<MediaHost> mediaHost;
  std::function<void(MediaHostNotice)> onMediaHostNotice;  // set on the UI thread
  // Saves settings that cloud sync brought, through the services' own save (set on the UI
  // thread; blocks the calling worker until saved). `hostKeys`: the media host's keys changed in
  // the keychain.
  std::function<void(const AppSettings&, bool hostKeys)> saveSyncedSettings;
  std::atomic<bool> closed{false};  // disposed: a waiting save gives up
  // Renewals through cloud sync, for publish engines built on workers (set on the UI thread).
  CloudSync::Renewer syncRenewer;

  [[nodiscard]] AppSettings currentSettings() const;
  [[nodiscard]] std::shared_ptr<MediaHost> currentMediaHost() const;
};

// The context of sign-in work outside a publish run; any thread. With `cancellation`, a cancel
// also ends a sign-in that waits for the browser.
std::unique_ptr<AdapterContext> connectContextOf(
    const std::shared_ptr<AppServices::Core>& core,
    std::function<void(const std::string&)> onProgress = {},
    std::optional<std::string> networkName = std::nullopt,
    std::shared_ptr<CancellationSignal> cancellation = {});

// A publish engine wired to the workspace with the settings of this moment; any thread.
std::unique_ptr<PublishService> buildPublisher(const std::shared_ptr<AppServices::Core>& core);

// An account reconnector wired to the workspace: renewals through a fresh publisher, and the
// sign-in tracking told of every new connection (its failures ignored); any thread.
std::unique_ptr<AccountReconnector> buildReconnector(
    const std::shared_ptr<AppServices::Core>& core);

// Builds the core of a workspace (worker thread).
std::shared_ptr<AppServices::Core> buildCore(WorkspaceMode mode,
                                             std::shared_ptr<AppStorage> storage,
                                             const AppServices::Options& options);

// The media host the settings name (main, with the fall-back behind it), or none. Never
// throws: a host that cannot be built, even for want of the keychain, is logged and left out.
std::shared_ptr<MediaHost> workspaceMediaHost(const AppSettings& settings, SecretStore& secrets,
                                              const TolvaraHttp& http,
                                              std::function<void(const std::string&)> onNotice);

// Reads "settings.json" leniently; a file that cannot be read as an object is copied to
// "settings.json.bad" (when `keepCopy`) and the defaults are used.
AppSettings readSettingsFile(AppStorage& storage, bool keepCopy,
                             std::vector<std::string>* problems);

// The skipped targets of the post marked skipped; published only when at least one target is
// published or handed off and every target is published, handed off or skipped.
[[nodiscard]] Post withSkippedTargets(const Post& post, const std::vector<std::string>& accountIds,
                                      Timestamp now);

}  // namespace tolvara
