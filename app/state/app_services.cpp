#include "state/app_services.h"

#include <QTemporaryDir>

#include <future>

#include <algorithm>
#include <chrono>

#include "adapters/builtin/builtin_adapters.h"
#include "http/safe_details.h"
#include "media/audio_probe.h"
#include "media/font_draw_check.h"
#include "media/font_references.h"
#include "platform/app_log.h"
#include "platform/notification_service.h"
#include "publish/publish_service.h"
#include "publish/publish_wiring.h"
#include "resolver/variant_resolver.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/cloud_sync.h"
#include "state/composer/composer_workspace.h"
#include "state/demo_workspace.h"
#include "state/font_downloads.h"
#include "state/notification_cancelling_post_repository.h"
#include "state/providers.h"
#include "state/publish_result_notices.h"
#include "state/publish_run_keeper.h"
#include "state/publish_run_session.h"
#include "state/renditions/rendition_steps.h"
#include "state/scheduler.h"
#include "state/sign_in_notifications.h"
#include "state/update_checks.h"
#include "storage/in_memory_account_repository.h"
#include "storage/in_memory_post_repository.h"
#include "storage/in_memory_quota_repository.h"
#include "storage/in_memory_secret_store.h"
#include "storage/json_file.h"
#include "util/clock.h"

namespace tolvara {

namespace {

const char* const kSettingsFile = "settings.json";

Logger servicesLog() {
  return appLogger("services");
}

// Shares a member of an owner that already lives in a shared_ptr.
template <typename T, typename Owner>
std::shared_ptr<T> alias(const std::shared_ptr<Owner>& owner, T& member) {
  return std::shared_ptr<T>(owner, &member);
}

}  // namespace

// ---- KeychainReport and SkippedHandoffs ------------------------------------------------------

void KeychainReport::report(const std::optional<std::string>& reason) {
  SecureSecretStore::AvailabilityListener forward;
  {
    std::lock_guard lock(mutex_);
    last_ = reason;
    forward = forward_;
  }
  if (forward) forward(reason);
}

std::optional<std::string> KeychainReport::listen(SecureSecretStore::AvailabilityListener forward) {
  std::lock_guard lock(mutex_);
  forward_ = std::move(forward);
  return last_;
}

void SkippedHandoffs::add(const std::string& postId, const std::string& accountId) {
  std::lock_guard lock(mutex_);
  keys_.insert(postId + "|" + accountId);
}

std::vector<std::string> SkippedHandoffs::take(const std::string& postId) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> accountIds;
  const std::string prefix = postId + "|";  // "p1|" never matches "p10|..."
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->starts_with(prefix)) {
      accountIds.push_back(it->substr(prefix.size()));
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  return accountIds;
}

std::set<std::string> SkippedHandoffs::all() const {
  std::lock_guard lock(mutex_);
  return keys_;
}

AppSettings AppServices::Core::currentSettings() const {
  std::lock_guard lock(mutex);
  return settings;
}

std::shared_ptr<MediaHost> AppServices::Core::currentMediaHost() const {
  std::lock_guard lock(mutex);
  return mediaHost;
}

// ---- Building ------------------------------------------------------------------------------

AppSettings readSettingsFile(AppStorage& storage, bool keepCopy,
                             std::vector<std::string>* problems) {
  const Logger log = servicesLog();
  std::error_code error;
  const bool exists = std::filesystem::exists(storage.root() / kSettingsFile, error);
  std::optional<Json> json;
  std::string unreadable;
  try {
    json = storage.readJson(kSettingsFile);
    if (!json && exists) unreadable = "it is not a JSON object";
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  if (!unreadable.empty()) {
    std::string message = "Could not read settings.json (" + unreadable + "); using the defaults";
    if (keepCopy && storage.keepDamagedCopy(kSettingsFile)) {
      message += ", a copy is kept as settings.json.bad";
    }
    log.warn(message + ".");
    if (problems) problems->push_back(message + ".");
  }
  std::vector<AppSettings::ReadProblem> keyProblems;
  AppSettings settings = AppSettings::fromJson(json.value_or(Json::object()), &keyProblems);
  for (const auto& problem : keyProblems) {
    log.warn(problem.message);
    if (problems) problems->push_back(problem.message);
  }
  return settings;
}

std::shared_ptr<MediaHost> workspaceMediaHost(const AppSettings& settings, SecretStore& secrets,
                                              const TolvaraHttp& http,
                                              std::function<void(const std::string&)> onNotice) {
  try {
    return buildMediaHost(settings, secrets, http, std::move(onNotice));
  } catch (const std::exception& error) {
    appLogger("media-host").warn("Could not set up the media host: " + safeDetails(error.what()));
    return nullptr;
  }
}

std::shared_ptr<AppServices::Core> buildCore(WorkspaceMode mode,
                                             std::shared_ptr<AppStorage> storage,
                                             const AppServices::Options& options) {
  auto core = std::make_shared<AppServices::Core>();
  core->mode = mode;
  core->storage = storage;
  if (options.clock) core->clock = options.clock;
  core->notifications =
      options.notifications ? options.notifications : &NotificationService::instance();
  const bool demo = mode == WorkspaceMode::demo;

  // The demo reads the user's settings (so it looks the same) but never writes them.
  core->settings = readSettingsFile(*storage, !demo, &core->settingsProblems);

  if (!demo && !options.registry) {
    const JsonFile notes(storage->root() / "nostr-unconfirmed.json",
                         JsonFile::kRecordFileWriteAttempts);
    core->nostrUnconfirmed = std::make_shared<UnconfirmedNotes>(
        UnconfirmedNotesFile{.read = notes.readOperation(), .write = notes.writeOperation()});
  }
  auto builtin = options.registry ? options.registry
                                  : builtinRegistry({.nostrUnconfirmed = core->nostrUnconfirmed});
  core->registry = demo ? demoRegistry(*builtin) : builtin;

  if (demo) {
    core->accounts = std::make_shared<InMemoryAccountRepository>();
    core->posts = std::make_shared<NotificationCancellingPostRepository>(
        std::make_shared<InMemoryPostRepository>(), appLogger("posts"), core->notifications);
    core->quotaRepository = std::make_shared<InMemoryQuotaRepository>();
    core->journal = std::shared_ptr<PublishJournal>(PublishJournal::inMemory(appLogger("journal")));
    core->signInStatus = std::shared_ptr<SignInStatusStore>(SignInStatusStore::inMemory());
    core->warningStore = std::shared_ptr<SignInWarningStore>(SignInWarningStore::inMemory());
    core->accountSecretStore = std::make_shared<InMemorySecretStore>();
    // Demo pictures go to a folder of their own, never into the user's media folder.
    core->demoFolder = std::make_shared<QTemporaryDir>();
    if (!core->demoFolder->isValid()) {
      throw std::runtime_error("Could not make a folder for the demo workspace.");
    }
    auto demoStorage =
        openAppStorage(std::filesystem::path(core->demoFolder->path().toStdString()));
    core->media = std::make_shared<MediaLibrary>(demoStorage, probeAudio, appLogger("media"));
    seedDemo(*core->accounts, *core->media, *core->posts, *core->quotaRepository, *core->registry);
    seedDemoSignIns(*core->accounts, *core->registry, *core->signInStatus);
  } else {
    JsonFileStore::Options fileOptions;
    fileOptions.quotaRetention =
        std::max(JsonQuotaRepository::kDefaultRetention,
                 QuotaTracker::longestWindow(core->registry->descriptors()));
    core->files =
        std::make_shared<JsonFileStore>(storage->root(), appLogger("storage"), fileOptions);
    core->accounts = alias<AccountRepository>(core->files, core->files->accounts());
    core->posts = std::make_shared<NotificationCancellingPostRepository>(
        alias<PostRepository>(core->files, core->files->posts()), appLogger("posts"),
        core->notifications);
    core->quotaRepository = alias<QuotaRepository>(core->files, core->files->quota());
    core->journal = alias(core->files, core->files->publishJournal());
    core->signInStatus = alias(core->files, core->files->signInStatus());
    core->warningStore = alias(core->files, core->files->signInWarnings());
    std::shared_ptr<KeychainBackend> keychain =
        options.keychain ? options.keychain : std::make_shared<QtKeychainBackend>();
    auto report = core->keychainReport;
    auto listener = [report](const std::optional<std::string>& reason) { report->report(reason); };
    core->keychainStore = std::make_shared<SecureSecretStore>(keychain, listener);
    core->accountSecretStore = core->keychainStore;
    // The bridge keeps its pairing in a store of its own (its own cache).
    core->bridgeSecrets = std::make_shared<SecureSecretStore>(keychain, listener);
    core->media = std::make_shared<MediaLibrary>(storage, probeAudio, appLogger("media"));
  }

  core->signInTracker = std::make_shared<SignInStatusTracker>(
      *core->signInStatus, *core->accounts, *core->registry, core->accountSecretStore,
      appLogger("sign-in"), systemClock);
  core->secrets = std::make_shared<SignInStatusSecretStore>(
      core->accountSecretStore, *core->signInTracker, appLogger("sign-in"));
  if (demo) core->bridgeSecrets = core->secrets;
  auto skipped = core->skippedHandoffs;
  core->handoffLauncher = std::make_shared<AppHandoffLauncher>(
      [skipped](const std::string& postId, const std::string& accountId) {
        skipped->add(postId, accountId);
      });
  core->authBroker = options.authBroker ? options.authBroker : std::make_shared<AppAuthBroker>();
  core->updateSource = options.updateSource;
  core->renditionSteps = options.renditionSteps;
  // The application's client is taken in the constructor, on the window's thread: the core may be
  // built on a worker, and the client answers on the thread it was made on.
  core->videoCompositor = options.videoCompositor;
  core->waitForFirstFrame = options.waitForFirstFrame;
  core->bridge =
      createBrowserBridge(core->bridgeSecrets, core->media->storage()->mediaFolder(), demo);
  core->warnings = std::make_shared<SignInWarningService>(
      core->warningStore, core->signInStatus, core->accounts,
      demo ? std::shared_ptr<SignInWarningSink>(std::make_shared<SilentSignInSink>())
           : std::make_shared<SignInNotificationSink>(core->accounts, core->registry,
                                                      *core->notifications, core->clock),
      false, appLogger("sign-in"), core->clock);
  if (!demo) forgetPlannedSignInWarnings(*core->warningStore);
  core->quota =
      std::make_shared<QuotaTracker>(*core->quotaRepository, appLogger("quota"), systemClock);
  std::weak_ptr<AppServices::Core> rolling = core;
  core->interrupted = std::make_shared<InterruptedRuns>(
      InterruptedRuns::Dependencies{.posts = core->posts,
                                    .accounts = core->accounts,
                                    .registry = core->registry,
                                    .journal = core->journal,
                                    .rollup =
                                        [rolling](const Post& post) {
                                          auto self = rolling.lock();
                                          return self ? buildPublisher(self)->rollup(post) : post;
                                        },
                                    .clock = core->clock,
                                    .log = appLogger("recovery")});
  core->published = std::make_shared<PublishedRecord>(storage, appLogger("retention"));
  core->retention = std::make_shared<PostRetention>(core->posts, storage, appLogger("retention"),
                                                    core->clock, core->published);
  core->unseen = std::make_shared<UnseenResults>(storage, appLogger("unseen-results"));

  std::weak_ptr<AppServices::Core> weak = core;
  core->mediaHost = workspaceMediaHost(core->settings, *core->secrets, core->http,
                                       [weak](const std::string& text) {
                                         auto self = weak.lock();
                                         if (!self) return;
                                         std::function<void(MediaHostNotice)> notify;
                                         {
                                           std::lock_guard lock(self->mutex);
                                           notify = self->onMediaHostNotice;
                                         }
                                         if (notify) notify({systemClock(), text});
                                       });
  return core;
}

Post withSkippedTargets(const Post& post, const std::vector<std::string>& accountIds,
                        Timestamp now) {
  std::vector<PostTarget> targets = post.targets;
  for (const auto& accountId : accountIds) {
    for (auto& target : targets) {
      if (target.accountId != accountId) continue;
      PostTarget::Changes changes;
      changes.status = TargetStatus::skipped;
      target = target.copyWith(changes);
    }
  }
  Post::Changes changes;
  changes.targets = targets;
  changes.updatedAt = now;
  // A post counts as published only when something of it went out: a post whose targets were
  // all skipped was not published anywhere.
  const bool settled = std::all_of(targets.begin(), targets.end(), [](const PostTarget& t) {
    return t.status == TargetStatus::published || t.status == TargetStatus::handedOff ||
           t.status == TargetStatus::skipped;
  });
  const bool wentOut = std::any_of(targets.begin(), targets.end(), [](const PostTarget& t) {
    return t.status == TargetStatus::published || t.status == TargetStatus::handedOff;
  });
  if (settled && wentOut) changes.status = PostStatus::published;
  return post.copyWith(changes);
}

// ---- AppServices -----------------------------------------------------------------------------

void AppServices::create(WorkspaceMode mode, std::shared_ptr<AppStorage> storage, QObject* context,
                         Ready onReady, Failed onFailed, Options options) {
  runInBackground(
      context, [mode, storage, options] { return buildCore(mode, storage, options); },
      [onReady](std::shared_ptr<Core> core) {
        onReady(std::unique_ptr<AppServices>(new AppServices(std::move(core))));
      },
      [onFailed](std::exception_ptr error) {
        const std::string reason = describeError(error);
        servicesLog().warn("Could not open the workspace: " + reason);
        if (onFailed) onFailed(QString::fromStdString(reason));
      });
}

AppServices::AppServices(std::shared_ptr<Core> core, QObject* parent)
    : QObject(parent), core_(std::move(core)) {
  if (!core_->videoCompositor) core_->videoCompositor = &VideoCompositor::instance();
  keychainStatus_ = new KeychainStatus(this);
  const auto last = core_->keychainReport->listen(keychainStatus_->listener());
  if (last) keychainStatus_->report(QString::fromStdString(*last));

  mediaHostNotice_ = new MediaHostNoticeNotifier(this);
  {
    QPointer<MediaHostNoticeNotifier> notice(mediaHostNotice_);
    std::lock_guard lock(core_->mutex);
    core_->onMediaHostNotice = [notice](MediaHostNotice value) {
      onUiThread([notice, value] {
        if (notice) notice->set(value);
      });
    };
  }

  settingsNotifier_ = new SettingsNotifier(*this, this);
  auto accounts = core_->accounts;
  accounts_ = new AccountsNotifier([accounts] { return accounts->all(); }, accounts->changes(),
                                   appLogger("accounts"), this);
  auto posts = core_->posts;
  posts_ = new PostsNotifier(
      [posts] { return posts->all(); }, posts->changes(), appLogger("posts"), this,
      core_->waitForFirstFrame ? LiveListStart::whenAsked : LiveListStart::now);
  publishRun_ = new PublishRunNotifier(this);
  activePublishing_ = new ActivePublishingNotifier(this);
  publishProgress_ = new PublishProgressNotifier(systemClock, this);
  refreshTick_ = new RefreshTick(this);
  publishSheetOpen_ = new PublishSheetOpenNotifier(this);
  keepAliveRefused_ = new PublishKeepAliveRefused(this);
  {
    PublishRunKeeperOptions keeper;
    keeper.host = createPublishHost();
    // The last run's results reach the other devices before the run is let go.
    keeper.sync =
        [self = QPointer<AppServices>(this)](std::function<void(std::optional<std::string>)> done) {
          if (!self || !self->cloudSync_ || !self->cloudSync_->hasEngine()) {
            done(std::nullopt);
            return;
          }
          auto sync = self->cloudSync_;
          sync->syncNow([sync, done](std::optional<SyncReport> report) {
            if (report) {
              done(std::nullopt);
            } else {
              done(sync->status()->state().error.value_or("The sync did not run."));
            }
          });
        };
    keeper.onRefused = [refused = QPointer<PublishKeepAliveRefused>(keepAliveRefused_)] {
      if (refused) refused->bump();
    };
    keeper.log = appLogger("publish-keeper");
    runKeeper_ = new PublishRunKeeper(std::move(keeper), this);
  }
  publishedRecord_ = new PublishedRecordNotifier(core_->published, this);
  unseenResults_ = core_->unseen;  // one writer of the file for the whole workspace
  publishSurface_ =
      new PublishSurfaceNotifier(runKeeper_, systemClock, appLogger("publish-run"), this);
  {
    UpdateCheckOptions updates;
    if (!core_->updateSource.empty())
      updates.fetch = [source = core_->updateSource] { return fetchLatestRelease(source); };
    updateCheck_ = new UpdateCheckNotifier(*settingsNotifier_, isDemo(), std::move(updates), this);
  }
  {
    RenditionServices rendition;
    rendition.storage = core_->media->storage();  // the demo's media live in a folder of their own
    rendition.accounts = core_->accounts;
    rendition.posts = core_->posts;
    rendition.registry = core_->registry;
    rendition.media = core_->media;
    rendition.video = compositorRenditionVideo(*core_->videoCompositor);
    rendition.jobs = std::make_shared<RenditionJobs>();
    RenditionSteps steps =
        core_->renditionSteps ? core_->renditionSteps(rendition) : realRenditionSteps(rendition);
    renditions_ = std::make_shared<PostRenditions>(
        rendition, std::move(steps), [core = core_] { return core->currentSettings(); },
        appLogger("renditions"));
    // Copies a previous process made and died before storing are nobody's.
    if (!isDemo()) {
      runInBackground(
          this, [renditions = renditions_] { renditions->sweepOrphans(); }, [] {});
    }
  }
  {
    FontDownloadsServices fonts;
    fonts.dataDir = core_->storage->root();
    fonts.client.debugLog = [](const std::string& line) { appLogger("fonts").debug(line); };
    fonts.endpoints = fontServiceEndpoints();
    fonts.clock = systemClock;
    fonts.drawCheck = [](const std::string& bytes) {
      return fontFileDraws(QByteArray::fromStdString(bytes));
    };
    SettingsNotifier* settings = settingsNotifier_;
    fonts.mode = [settings] { return settings->state().fontDownloads; };
    fonts.storeMode = [settings](FontDownloadMode mode) {
      settings->update([mode](const AppSettings& current) {
        AppSettings next = current;
        next.fontDownloads = mode;
        return next;
      });
    };
    const std::filesystem::path dataDir = core_->storage->root();
    fonts.fontArrived = [dataDir](const DownloadedFont& font) {
      (void)CaptionFonts::instance().prepare(dataDir, captionFontOf(font));
    };
    fonts.forgetFamily = [](const QString& family) {
      CaptionFonts::instance().forgetDownloadedFont(family);
    };
    fonts.weightsAdded = [](const DownloadedFont& font, const AddedFontFiles& files) {
      CaptionFonts::instance().registerAddedFontWeights(font, files);
    };
    fonts.remakePictures = [renditions = renditions_](const std::string& family) {
      return renditions->remakePicturesDrawnWithout(family, FontDownloadsNotifier::drawnWithout);
    };
    fontDownloads_ = new FontDownloadsNotifier(std::move(fonts), this);
  }
  scheduler_ = new AppScheduler(*this, {}, this);
  {
    // Due-post runs are held in the keeper like every other run.
    QPointer<PublishRunKeeper> keeper(runKeeper_);
    RunHolds holds;
    holds.hold = [keeper](const std::string& postId) {
      if (keeper) keeper->hold(postId);
    };
    holds.planned = [keeper](const std::string& postId, const PublishRunPlan& plan) {
      if (keeper) keeper->planned(postId, plan);
    };
    holds.progress = [keeper](const std::string& postId, const PostProgress& progress) {
      if (keeper) keeper->progress(postId, progress);
    };
    holds.end = [keeper](const std::string& postId) {
      if (keeper) keeper->end(postId);
    };
    scheduler_->setHolds(std::move(holds));
  }
  composer_ = new ComposerWorkspace(*this, this);

  if (!isDemo()) verifyKeychain();

  cloudSync_ = std::make_shared<CloudSync>(cloudSyncOptions());
  QPointer<AppServices> self(this);
  std::weak_ptr<Core> weak = core_;
  std::lock_guard lock(core_->mutex);
  core_->syncRenewer = cloudSync_->renewer();
  core_->saveSyncedSettings = [self, weak](const AppSettings& next, bool hostKeys) {
    auto result = std::make_shared<std::promise<std::optional<QString>>>();
    auto answer = result->get_future();
    onUiThread([self, next, hostKeys, result] {
      if (!self || self->disposed()) {
        result->set_value(QStringLiteral("The workspace is closed."));
        return;
      }
      // The host is built again (its keys read from the keychain) only when the host's record
      // or its keys changed; every other synced setting leaves it running.
      self->saveSettings(
          next, [result](const std::optional<QString>& error) { result->set_value(error); },
          hostKeys);
    });
    // Timed, so that a worker never outwaits the workspace it saves into.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      auto core = weak.lock();
      if (!core || core->closed) throw std::runtime_error("The workspace is closed.");
    }
    if (auto error = answer.get()) throw std::runtime_error(error->toStdString());
  };
}

AppServices::~AppServices() {
  dispose();
  std::lock_guard lock(core_->mutex);
  core_->onMediaHostNotice = nullptr;
  core_->saveSyncedSettings = nullptr;
  core_->syncRenewer = nullptr;
}

WorkspaceMode AppServices::mode() const {
  return core_->mode;
}

const AppSettings& AppServices::settings() const {
  // Only the UI thread replaces the record, so handing out a reference here is safe.
  return core_->settings;
}

KeychainStatus* AppServices::keychainStatus() const {
  return keychainStatus_;
}

std::shared_ptr<AppStorage> AppServices::storage() const {
  return core_->storage;
}
std::shared_ptr<AccountRepository> AppServices::accountRepository() const {
  return core_->accounts;
}
std::shared_ptr<PostRepository> AppServices::postRepository() const {
  return core_->posts;
}
std::shared_ptr<PublishJournal> AppServices::journal() const {
  return core_->journal;
}
std::shared_ptr<SecretStore> AppServices::secrets() const {
  return core_->secrets;
}
std::shared_ptr<const AdapterRegistry> AppServices::registry() const {
  return core_->registry;
}
std::shared_ptr<MediaLibrary> AppServices::media() const {
  return core_->media;
}
std::shared_ptr<QuotaTracker> AppServices::quota() const {
  return core_->quota;
}
std::shared_ptr<SignInStatusStore> AppServices::signInStatus() const {
  return core_->signInStatus;
}
std::shared_ptr<SignInWarningService> AppServices::warnings() const {
  return core_->warnings;
}
std::shared_ptr<BrowserBridge> AppServices::bridge() const {
  return core_->bridge;
}
std::shared_ptr<CloudSync> AppServices::cloudSync() const {
  return cloudSync_;
}
std::shared_ptr<MediaHost> AppServices::mediaHost() const {
  return core_->currentMediaHost();
}

const std::vector<std::string>& AppServices::settingsReadProblems() const {
  return core_->settingsProblems;
}

void AppServices::saveSettings(const AppSettings& next, Done done, bool rebuildMediaHost) {
  saveQueue_.push_back({next, std::move(done), rebuildMediaHost});
  if (!saving_) processNextSave();
}

void AppServices::processNextSave() {
  if (saveQueue_.empty()) {
    saving_ = false;
    return;
  }
  saving_ = true;
  PendingSave save = std::move(saveQueue_.front());
  saveQueue_.erase(saveQueue_.begin());
  const AppSettings next = save.next;
  auto core = core_;
  const bool hostChanged = save.rebuildMediaHost || core_->settings.mediaHostDiffers(next);

  // Everything that may block (the file, the keychain for the host's secrets) happens here;
  // the UI thread then swaps the record and the host in one step.
  auto work = [core, next, hostChanged]() -> std::shared_ptr<MediaHost> {
    if (core->mode != WorkspaceMode::demo) core->storage->writeJson(kSettingsFile, next.toJson());
    if (!hostChanged) return core->currentMediaHost();
    std::weak_ptr<Core> weak = core;
    return workspaceMediaHost(next, *core->secrets, core->http, [weak](const std::string& text) {
      auto self = weak.lock();
      if (!self) return;
      std::function<void(MediaHostNotice)> notify;
      {
        std::lock_guard lock(self->mutex);
        notify = self->onMediaHostNotice;
      }
      if (notify) notify({systemClock(), text});
    });
  };
  auto finish = [this, save, next](std::shared_ptr<MediaHost> host) {
    const AppSettings previous = core_->settings;
    {
      std::lock_guard lock(core_->mutex);
      core_->settings = next;
      core_->mediaHost = std::move(host);
    }
    applySaved(previous, next);
    if (save.done) save.done(std::nullopt);
    processNextSave();
  };
  auto failed = [this, save](std::exception_ptr error) {
    const QString reason = QString::fromStdString(describeError(error));
    servicesLog().warn("Could not save the settings: " + reason.toStdString());
    if (save.done) save.done(reason);
    processNextSave();
  };
  runInBackground(this, std::move(work), std::move(finish), std::move(failed));
}

void AppServices::applySaved(const AppSettings& previous, const AppSettings& next) {
  if (previous.browserExtension != next.browserExtension) startOrStopBridge();
  if (!isDemo()) cloudSync_->settingsChanged();
  // A save made without the notifier shows in it too; while later saves wait, the notifier
  // keeps showing the newest of them.
  if (saveQueue_.empty()) settingsNotifier_->set(next);
  Q_EMIT settingsApplied();
}

CloudSyncOptions AppServices::cloudSyncOptions() const {
  std::weak_ptr<Core> weak = core_;
  CloudSyncOptions sync;
  sync.storage = core_->storage;
  sync.accounts = core_->accounts;
  sync.posts = core_->posts;
  sync.secrets = core_->secrets;
  // The sync entries are not account keys: they bypass the sign-in recorder.
  sync.keychain = core_->keychainStore ? std::shared_ptr<SecretStore>(core_->keychainStore)
                                       : core_->accountSecretStore;
  sync.http = core_->http;
  sync.clock = core_->clock;
  sync.settings = [weak] {
    auto self = weak.lock();
    return self ? self->currentSettings() : AppSettings{};
  };
  sync.saveSettings = [weak](const AppSettings& next, bool hostKeys) {
    auto self = weak.lock();
    std::function<void(const AppSettings&, bool)> save;
    if (self) {
      std::lock_guard lock(self->mutex);
      save = self->saveSyncedSettings;
    }
    if (!save) throw std::runtime_error("The workspace is closed.");
    save(next, hostKeys);
  };
  return sync;
}

void AppServices::startOrStopBridge() {
  if (bridgeStarted_ && !disposed_ && core_->settings.browserExtension) {
    core_->bridge->start();
  } else {
    core_->bridge->stop();
  }
}

void AppServices::startBrowserBridge() {
  bridgeStarted_ = true;
  startOrStopBridge();
}

void AppServices::startCloudSync() {
  if (isDemo() || disposed_) return;
  cloudSync_->start();
}

void AppServices::dispose() {
  if (disposed_) return;
  disposed_ = true;
  core_->closed = true;
  cloudSync_->dispose();
  core_->bridge->dispose();
  core_->http.close();
}

std::unique_ptr<AdapterContext> AppServices::connectContext(
    std::function<void(const std::string&)> onProgress,
    std::optional<std::string> networkName) const {
  return connectContextOf(core_, std::move(onProgress), std::move(networkName));
}

std::unique_ptr<AdapterContext> connectContextOf(const std::shared_ptr<AppServices::Core>& core,
                                                 std::function<void(const std::string&)> onProgress,
                                                 std::optional<std::string> networkName,
                                                 std::shared_ptr<CancellationSignal> cancellation) {
  AdapterContextOptions options{.log = appLogger("connect")};
  options.clock = core->clock;
  options.networkName = std::move(networkName);
  options.cancellation = cancellation;
  return std::make_unique<AdapterContext>(
      cancellableAuthBroker(core->authBroker, std::move(cancellation)), core->http,
      core->currentMediaHost(), onProgress ? std::move(onProgress) : [](const std::string&) {},
      [core](const MediaAttachment& attachment) { return core->media->read(attachment); },
      std::move(options));
}

std::unique_ptr<PublishService> AppServices::publisher() const {
  return buildPublisher(core_);
}

std::unique_ptr<PublishService> buildPublisher(const std::shared_ptr<AppServices::Core>& core) {
  const AppSettings settings = core->currentSettings();
  PublishServiceDependencies d{.http = core->http, .log = appLogger("publish")};
  d.registry = core->registry;
  d.accounts = core->accounts;
  d.posts = core->posts;
  d.secrets = core->secrets;
  useQuotaTracker(d, core->quota);
  d.mediaHost = [core] { return core->currentMediaHost(); };
  const bool demo = core->mode == WorkspaceMode::demo;
  d.browserFills = [core, demo] { return !demo && core->bridge->canFill(); };
  d.authBroker = core->authBroker;
  d.handoffLauncher = core->handoffLauncher;
  useVariantResolver(d, VariantResolver{settings.resolverOptions()});
  d.options = settings.publishOptions();
  // Renewals of rotating refresh tokens go through cloud sync, which lets one device at a time
  // renew while sync runs and renews directly otherwise.
  if (!demo) {
    std::lock_guard lock(core->mutex);
    d.syncLease = core->syncRenewer;
  }
  d.journal = core->journal;
  d.signInFinished = [core](const ConnectedAccount& account, AdapterContext* context,
                            bool signInFailed, bool succeeded) {
    core->signInTracker->publishFinished(account, context, signInFailed, succeeded);
  };
  d.clock = core->clock;
  d.publishingOrder = [core] { return core->currentSettings().publishingOrder; };
  d.readMedia = [core](const MediaAttachment& attachment) { return core->media->read(attachment); };
  return std::make_unique<PublishService>(std::move(d));
}

bool AppServices::extensionFillsHandoffs() const {
  return !isDemo() && core_->bridge->canFill();
}

void AppServices::applySkips(
    const std::string& postId,
    std::function<void(std::optional<Post>, std::optional<QString>)> done) {
  auto core = core_;
  runInBackground(
      this,
      [core, postId]() -> std::optional<Post> {
        const auto accountIds = core->skippedHandoffs->take(postId);
        auto post = core->posts->get(postId);
        if (accountIds.empty() || !post) return post;
        Post updated = withSkippedTargets(*post, accountIds, systemClock());
        core->posts->upsert(updated);
        return updated;
      },
      [done](std::optional<Post> post) {
        if (done) done(std::move(post), std::nullopt);
      },
      [done](std::exception_ptr error) {
        if (done) done(std::nullopt, QString::fromStdString(describeError(error)));
      });
}

void AppServices::verifyKeychain(std::function<void(bool)> done) {
  auto store = core_->keychainStore;
  if (!store) {
    if (done) onUiThread([done] { done(true); });
    return;
  }
  const std::uint64_t check = ++keychainCheck_;
  runInBackground(
      this, [store] { return store->probe(); },
      [this, done, check](std::optional<std::string> reason) {
        if (check == keychainCheck_) {
          keychainStatus_->report(reason ? std::optional<QString>(QString::fromStdString(*reason))
                                         : std::nullopt);
        }
        if (done) done(!reason);
      });
}

}  // namespace tolvara
