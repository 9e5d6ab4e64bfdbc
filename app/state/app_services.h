// The composition root of one workspace (the user's real data or the demo): builds and owns
// every long-lived service, the current settings and the state notifiers the screens read.
//
// Threading: the core is synchronous, so every core call runs on the worker pool and comes
// back to the UI thread as a queued call; the UI thread never waits on a file, the keychain or
// the network. The core services live in a shared bundle that worker tasks keep alive, so the
// services can be disposed while work is still in flight; a result that arrives after that is
// dropped.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/app_settings.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

class AccountRepository;
class AdapterContext;
class AdapterRegistry;
class AccountReconnector;
class AdapterContext;
class AppHandoffLauncher;
class AppStorage;
class AuthBroker;
class BrowserBridge;
class CloudSync;
struct CloudSyncOptions;
class KeychainBackend;
class KeychainStatus;
class FontDownloadsNotifier;
class PostRenditions;
struct RenditionServices;
struct RenditionSteps;
class MediaHost;
class MediaLibrary;
class NotificationService;
class PostRetention;
class UnseenResults;
class VideoCompositor;
class AppScheduler;
class PostRepository;
class PublishJournal;
class PublishService;
class QuotaRepository;
class QuotaTracker;
class SecretStore;
class SignInStatusStore;
class SignInStatusTracker;
class SignInWarningService;
class SignInWarningStore;
class TolvaraHttp;
struct Post;

class AccountsNotifier;
class PostsNotifier;
class SettingsNotifier;
class PublishRunNotifier;
class PublishedRecordNotifier;
class ActivePublishingNotifier;
class PublishProgressNotifier;
class RefreshTick;
class PublishSheetOpenNotifier;
class MediaHostNoticeNotifier;
class PublishRunKeeper;
class PublishKeepAliveRefused;
class PublishSurfaceNotifier;
class UpdateCheckNotifier;
class ComposerWorkspace;

enum class WorkspaceMode { real, demo };

// What a screen shows about the media host's fall-back: when and what it said.
struct MediaHostNotice {
  Timestamp at{};
  std::string text{};
};

// What tests replace; the application leaves every member at its default.
struct AppServicesOptions {
  // The keychain behind the account and bridge secret stores; default the Secret Service.
  std::shared_ptr<KeychainBackend> keychain{};
  // Where notifications go; default the application's notification service.
  NotificationService* notifications = nullptr;
  // The time the scheduler, recovery and retention read; default the system clock.
  Clock clock{};
  // The networks of the real workspace; default the built-in adapters.
  std::shared_ptr<AdapterRegistry> registry{};
  // Where browser sign-ins go; default the system browser with the loopback relay.
  std::shared_ptr<AuthBroker> authBroker{};
  // The address of the release record the update check reads; empty: TOLVARA's own.
  std::string updateSource{};
  // The steps that prepare a post's media per network; default the real ones.
  std::function<RenditionSteps(const RenditionServices&)> renditionSteps{};
  // The video engine's client; default the application's one.
  VideoCompositor* videoCompositor = nullptr;
  // The application's start sets this: the post list and the start-up housekeeping wait for
  // `AppServices::startAfterFirstFrame`, since the first frame shows neither.
  bool waitForFirstFrame = false;
};

class AppServices : public QObject {
  Q_OBJECT

 public:
  using Ready = std::function<void(std::unique_ptr<AppServices>)>;
  using Failed = std::function<void(const QString& reason)>;
  using Done = std::function<void(const std::optional<QString>& error)>;

  // The core services of the workspace, shared with the worker tasks that use them.
  struct Core;

  using Options = AppServicesOptions;

  // Builds the services of a workspace off the UI thread and hands them over on it (or the
  // reason it failed). `context` guards the callbacks: nothing is called once it is gone.
  static void create(WorkspaceMode mode, std::shared_ptr<AppStorage> storage, QObject* context,
                     Ready onReady, Failed onFailed, Options options = {});

  ~AppServices() override;

  [[nodiscard]] WorkspaceMode mode() const;
  [[nodiscard]] bool isDemo() const { return mode() == WorkspaceMode::demo; }
  [[nodiscard]] bool disposed() const { return disposed_; }

  // The settings in force: replaced only when a save has been written and applied whole.
  [[nodiscard]] const AppSettings& settings() const;

  // State the screens read and watch (owned here, live as long as the services).
  [[nodiscard]] SettingsNotifier* settingsNotifier() const { return settingsNotifier_; }
  [[nodiscard]] AccountsNotifier* accounts() const { return accounts_; }
  [[nodiscard]] PostsNotifier* posts() const { return posts_; }
  [[nodiscard]] PublishRunNotifier* publishRun() const { return publishRun_; }
  [[nodiscard]] ActivePublishingNotifier* activePublishing() const { return activePublishing_; }
  [[nodiscard]] PublishProgressNotifier* publishProgress() const { return publishProgress_; }
  [[nodiscard]] RefreshTick* refreshTick() const { return refreshTick_; }
  [[nodiscard]] PublishSheetOpenNotifier* publishSheetOpen() const { return publishSheetOpen_; }
  [[nodiscard]] MediaHostNoticeNotifier* mediaHostNotice() const { return mediaHostNotice_; }
  [[nodiscard]] UpdateCheckNotifier* updateCheck() const { return updateCheck_; }
  // The runs in progress as the platform's publish host is told about them.
  [[nodiscard]] PublishRunKeeper* runKeeper() const { return runKeeper_; }
  [[nodiscard]] PublishKeepAliveRefused* keepAliveRefused() const { return keepAliveRefused_; }
  // The sessions of the interactive runs and the surface state they show.
  [[nodiscard]] PublishSurfaceNotifier* publishSurface() const { return publishSurface_; }
  // "unseen-results.json" of the data folder; its calls do file work, so call them on a worker.
  [[nodiscard]] std::shared_ptr<UnseenResults> unseenResults() const { return unseenResults_; }
  // Posts the retention discarded once every network had them (Activity still counts them).
  [[nodiscard]] PublishedRecordNotifier* publishedRecord() const { return publishedRecord_; }
  // The post being written, its draft file, actions and previews.
  [[nodiscard]] ComposerWorkspace* composer() const { return composer_; }
  // Whether the keychain answers, and why not (shown by the shell's keychain banner).
  [[nodiscard]] KeychainStatus* keychainStatus() const;

  // The core services, for work that runs on worker threads.
  [[nodiscard]] std::shared_ptr<Core> core() const { return core_; }
  [[nodiscard]] std::shared_ptr<AppStorage> storage() const;
  [[nodiscard]] std::shared_ptr<AccountRepository> accountRepository() const;
  [[nodiscard]] std::shared_ptr<PostRepository> postRepository() const;
  [[nodiscard]] std::shared_ptr<PublishJournal> journal() const;
  [[nodiscard]] std::shared_ptr<SecretStore> secrets() const;
  [[nodiscard]] std::shared_ptr<const AdapterRegistry> registry() const;
  [[nodiscard]] std::shared_ptr<MediaLibrary> media() const;
  // The sequences that prepare a post's media per network, one at a time per post; call them
  // on workers.
  [[nodiscard]] std::shared_ptr<PostRenditions> renditions() const { return renditions_; }
  // Downloadable fonts: consent, the catalogue, installs and previews.
  [[nodiscard]] FontDownloadsNotifier* fontDownloads() const { return fontDownloads_; }
  [[nodiscard]] std::shared_ptr<QuotaTracker> quota() const;
  [[nodiscard]] std::shared_ptr<SignInStatusStore> signInStatus() const;
  [[nodiscard]] std::shared_ptr<SignInWarningService> warnings() const;
  [[nodiscard]] std::shared_ptr<BrowserBridge> bridge() const;
  [[nodiscard]] std::shared_ptr<CloudSync> cloudSync() const;
  [[nodiscard]] std::shared_ptr<MediaHost> mediaHost() const;

  // Writes "settings.json" (in memory only in the demo workspace) on a worker, then applies
  // the record, the media host, the browser bridge and the sync notice together. On failure
  // nothing changes and `done` gets the reason. The media host is built again when its settings
  // changed, or always with `rebuildMediaHost` (its keys live in the keychain, not the record).
  void saveSettings(const AppSettings& next, Done done = {}, bool rebuildMediaHost = false);

  // Starts the browser bridge when the setting allows it (never before this call).
  void startBrowserBridge();
  // Starts cloud sync; nothing in the demo workspace.
  void startCloudSync();
  // Whether a settings save is written or waits to be (quitting lets it finish).
  [[nodiscard]] bool savesPending() const { return saving_ || !saveQueue_.empty(); }
  // Stops the bridge and sync and closes the HTTP client; results of work still running are
  // dropped. Also run by the destructor.
  void dispose();

  // The context of sign-in work outside a publish run (connecting, disconnecting, reading a
  // plan): this workspace's HTTP client, sign-in broker and media host. `onProgress` is called
  // on the worker that uses the context. Any thread.
  [[nodiscard]] std::unique_ptr<AdapterContext> connectContext(
      std::function<void(const std::string&)> onProgress = {},
      std::optional<std::string> networkName = std::nullopt) const;

  // A publish engine wired to this workspace, with the settings of this moment. Use it on a
  // worker thread.
  [[nodiscard]] std::unique_ptr<PublishService> publisher() const;
  // Reconnects accounts of this workspace. Use it on a worker thread.
  [[nodiscard]] std::unique_ptr<AccountReconnector> reconnector() const;
  // Whether the browser extension fills hand-off pages (never in the demo workspace).
  [[nodiscard]] bool extensionFillsHandoffs() const;

  // Marks the targets the user skipped during a run of the post as skipped on the stored post.
  // `done` gets the stored post afterwards (none when there is no such post) or the error.
  void applySkips(const std::string& postId,
                  std::function<void(std::optional<Post>, std::optional<QString>)> done);

  // The start-up housekeeping (nothing in the demo workspace); each step fails alone.
  void performStartupMaintenance(std::function<void()> done = {});
  // With `Options::waitForFirstFrame`: loads the post list and runs the start-up housekeeping,
  // once; otherwise nothing (both started with the services).
  void startAfterFirstFrame();

  // ---- Runs that stopped, retention and unused media (worker work, answered on this thread)
  using CountDone = std::function<void(int count, std::exception_ptr error)>;

  [[nodiscard]] NotificationService& notifications() const;
  [[nodiscard]] Clock clock() const;
  [[nodiscard]] VideoCompositor& videoCompositor() const;
  // The timed part: due posts, retention and recovery passes, the tray tooltip.
  [[nodiscard]] AppScheduler* scheduler() const { return scheduler_; }

  // Settles the runs nobody works on any more (stale journal entries; at start-up also posts
  // stuck in publishing for two hours) and saves the outcomes of stopped runs kept in memory.
  // `announce` tells the user about each settled post.
  void recoverInterruptedPublishing(bool announce, bool atStartup, std::set<std::string> exclude,
                                    CountDone done = {});
  // Settles a run of this process that failed or was cancelled; never fails.
  void concludeStoppedRun(const std::string& postId, std::exception_ptr error,
                          std::function<void()> done = {});
  // "Posting stopped" for the post, and an unseen result (not in the demo, not when the user
  // turned result notifications off).
  void announceInterrupted(const Post& post);

  // Discards the post when the retention says "on completion" and it is complete.
  void discardIfComplete(const std::string& postId, std::vector<Json> inUse,
                         std::function<void(bool discarded, std::exception_ptr error)> done = {});
  void applyRetention(std::vector<Json> inUse, CountDone done = {});
  void discardPosts(std::vector<Post> posts, std::vector<Json> inUse,
                    std::function<void(std::exception_ptr error)> done = {});
  void deleteUnreferencedMedia(CountDone done = {});

  // Asks the keychain whether it answers and updates keychainStatus (the banner's retry).
  void verifyKeychain(std::function<void(bool available)> done = {});

  // Why "settings.json" could not be used whole at start, for a notice; empty when it could.
  [[nodiscard]] const std::vector<std::string>& settingsReadProblems() const;

 Q_SIGNALS:
  // The settings in force were replaced (after a successful save).
  void settingsApplied();

 private:
  AppServices(std::shared_ptr<Core> core, QObject* parent = nullptr);
  void processNextSave();
  void applySaved(const AppSettings& previous, const AppSettings& next);
  void startOrStopBridge();
  [[nodiscard]] CloudSyncOptions cloudSyncOptions() const;

  std::shared_ptr<Core> core_;
  std::shared_ptr<CloudSync> cloudSync_;  // lives and dies on the UI thread
  bool disposed_ = false;
  bool bridgeStarted_ = false;

  struct PendingSave {
    AppSettings next;
    Done done;
    bool rebuildMediaHost = false;
  };
  std::vector<PendingSave> saveQueue_;
  bool saving_ = false;
  KeychainStatus* keychainStatus_ = nullptr;
  // The newest keychain check: an older one that answers late must not undo its verdict.
  std::uint64_t keychainCheck_ = 0;

  SettingsNotifier* settingsNotifier_ = nullptr;
  AccountsNotifier* accounts_ = nullptr;
  PostsNotifier* posts_ = nullptr;
  PublishRunNotifier* publishRun_ = nullptr;
  ActivePublishingNotifier* activePublishing_ = nullptr;
  PublishProgressNotifier* publishProgress_ = nullptr;
  RefreshTick* refreshTick_ = nullptr;
  PublishSheetOpenNotifier* publishSheetOpen_ = nullptr;
  MediaHostNoticeNotifier* mediaHostNotice_ = nullptr;
  UpdateCheckNotifier* updateCheck_ = nullptr;
  PublishKeepAliveRefused* keepAliveRefused_ = nullptr;
  PublishRunKeeper* runKeeper_ = nullptr;
  std::shared_ptr<UnseenResults> unseenResults_;
  PublishedRecordNotifier* publishedRecord_ = nullptr;
  PublishSurfaceNotifier* publishSurface_ = nullptr;
  ComposerWorkspace* composer_ = nullptr;
  AppScheduler* scheduler_ = nullptr;
  std::shared_ptr<PostRenditions> renditions_;
  FontDownloadsNotifier* fontDownloads_ = nullptr;

  friend class SettingsNotifier;
};

}  // namespace tolvara
