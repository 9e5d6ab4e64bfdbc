#include "state/composer/composer_workspace.h"

#include "media/video_compositor_client.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/composer/card_font_readiness.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_draft.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/gif_animations.h"
#include "state/composer/media_imports.h"
#include "state/composer/post_actions.h"
#include "state/composer/video_device_facts.h"
#include "state/notification_cancelling_post_repository.h"
#include "state/providers.h"
#include "state/renditions/gif_videos.h"
#include "state/renditions/post_renditions.h"
#include "state/scheduler.h"

namespace tolvara {

ComposerWorkspace::ComposerWorkspace(AppServices& services, QObject* parent) : QObject(parent) {
  AppServices* s = &services;
  ComposerInputs inputs;
  inputs.accounts = [s]() -> const std::vector<ConnectedAccount>& {
    return s->accounts()->items();
  };
  inputs.settings = [s]() -> const AppSettings& { return s->settingsNotifier()->state(); };
  inputs.registry = [s] { return s->registry(); };
  inputs.posts = [s]() -> const std::vector<Post>* {
    return s->posts()->state().loaded ? &s->posts()->items() : nullptr;
  };
  inputs.updateSettings = [s](std::function<AppSettings(const AppSettings&)> change) {
    s->settingsNotifier()->update(std::move(change));
  };
  const std::shared_ptr<PostRenditions> renditions = s->renditions();
  inputs.withoutRenditions = [renditions](const Post& post) {
    return renditions->withoutRenditions(post);
  };
  notifier_ = new ComposerNotifier(std::move(inputs), this);
  mediaImports_ = new MediaImports(s->media(), this);

  ComposerPreviews::Inputs previewInputs;
  previewInputs.accounts = [s]() -> const std::vector<ConnectedAccount>& {
    return s->accounts()->items();
  };
  previewInputs.settings = [s]() -> const AppSettings& { return s->settingsNotifier()->state(); };
  previewInputs.registry = [s] { return s->registry(); };
  previewInputs.demo = [s] { return s->isDemo(); };
  previewInputs.mediaHostConfigured = [s] { return s->mediaHost() != nullptr; };
  gifAnimations_ = new GifAnimations(std::make_shared<GifAnimationProvider>(s->storage()), this);
  previewInputs.device.gifAnimation = [gifs = gifAnimations_](const MediaAttachment& gif) {
    return gifs->animation(gif.path);
  };
  // The host's video engine answers what this device can do with videos.
  videoFacts_ = new VideoDeviceFacts(s->videoCompositor(), this);
  previewInputs.device.videoDurationMs = [facts = videoFacts_](const MediaAttachment& video) {
    return facts->durationMs(video.path);
  };
  previewInputs.device.canMakeVideos = [facts = videoFacts_] { return facts->videosSupported(); };
  previewInputs.device.canShrinkVideos = [facts = videoFacts_] { return facts->videosSupported(); };
  previewInputs.device.videoCaptionsSupported = [facts = videoFacts_] {
    return facts->videosSupported();
  };
  previewInputs.device.audioFormats = [facts = videoFacts_] { return facts->audioFormats(); };
  cardFonts_ = new CardFontReadiness(s->storage()->root(), this);
  previewInputs.device.fontReady = [fonts = cardFonts_](const Json& font) {
    return fonts->ready(font);
  };
  previews_ = new ComposerPreviews(*notifier_, std::move(previewInputs), this);
  connect(cardFonts_, &CardFontReadiness::changed, previews_, &ComposerPreviews::inputsChanged);
  connect(gifAnimations_, &GifAnimations::changed, previews_, &ComposerPreviews::inputsChanged);
  connect(videoFacts_, &VideoDeviceFacts::changed, previews_, &ComposerPreviews::inputsChanged);

  connect(s->accounts(), &AccountsNotifier::changed, this, [this] {
    notifier_->accountsChanged();
    previews_->inputsChanged();
  });
  // Light or dark is no input of a preview: a theme switch builds none of them again.
  connect(s->settingsNotifier(), &SettingsNotifier::changed, this,
          [this, s, seen = s->settingsNotifier()->value()]() mutable {
            const auto now = s->settingsNotifier()->value();
            const bool same = sameButThemeMode(*seen, *now);
            seen = now;
            notifier_->settingsChanged();
            if (!same) previews_->inputsChanged();
          });
  connect(s->posts(), &PostsNotifier::changed, this, [this] { notifier_->postsChanged(); });

  const auto core = s->core();
  PostActionsServices actionServices;
  actionServices.posts = core->posts;
  actionServices.accounts = core->accounts;
  actionServices.registry = core->registry;
  actionServices.composer = notifier_;
  actionServices.settings = [s] { return s->settingsNotifier()->state(); };
  actionServices.accountList = [s] { return s->accounts()->items(); };
  actionServices.delegateSchedules = [core](const std::string& postId) {
    return buildPublisher(core)->delegateSchedules(postId);
  };
  actionServices.releaseSchedules = [core](const std::string& postId,
                                           const std::optional<std::set<std::string>>& only) {
    return buildPublisher(core)->releaseSchedules(postId, only);
  };
  AppScheduler* scheduler = s->scheduler();
  actionServices.planReminders = [scheduler](const Post& post) { scheduler->planReminders(post); };
  actionServices.cancelReminders = [scheduler](const Post& post) {
    scheduler->cancelReminders(post);
  };
  actionServices.plainPosts =
      std::static_pointer_cast<NotificationCancellingPostRepository>(core->posts)->inner();
  actionServices.publisher = [core] { return buildPublisher(core); };
  actionServices.discardPosts = [s](std::vector<Post> posts, std::vector<Json> inUse,
                                    std::function<void(std::exception_ptr)> done) {
    s->discardPosts(std::move(posts), std::move(inUse), std::move(done));
  };
  actionServices.discardIfComplete = [s](const std::string& postId, std::vector<Json> inUse,
                                         std::function<void(bool, std::exception_ptr)> done) {
    s->discardIfComplete(postId, std::move(inUse), std::move(done));
  };
  actionServices.activePostIds = [s] {
    std::set<std::string> ids;
    for (const auto& [id, signal] : s->activePublishing()->state()) ids.insert(id);
    return ids;
  };
  actionServices.applySkips = [s](const std::string& postId, auto done) {
    s->applySkips(postId, std::move(done));
  };
  actionServices.cancelNotification = [s](const std::string& key) {
    s->notifications().cancel(key);
  };
  actionServices.updateTrayStatus = [scheduler] { scheduler->updateTrayStatus(); };
  actionServices.composerReferences = [this, s] {
    // The post being written, as a stored post would name its files.
    return std::vector<Json>{notifier_->value()
                                 ->toPost("composer", s->clock()(), PostStatus::draft, std::nullopt)
                                 .toJson()};
  };
  actionServices.attachRenditions =
      [renditions](const Post& post, PostStatus status, const ComposerState& choices,
                   const AppSettings& settings, const PostStore& store) {
        return renditions->save(post, status, choices, settings, store);
      };
  actionServices.clock = s->clock();
  actionServices.log = appLogger("post-actions");

  characters_ = new CharacterCatalogState(installedCharacterDataFolder(), this);

  // The demo workspace keeps no draft file.
  if (!s->isDemo()) {
    draftKeeper_ = new ComposerDraftKeeper(s->storage(), *notifier_, appLogger("composer-draft"),
                                           systemClock, nullptr, this);
  }

  // Publishing drives the workspace's run tracking. Reminders, retention, the settling of
  // stopped runs and the result notifications join these steps where the workspace has them.
  auto& runs = actionServices.runs;
  runs.run = s->publishRun();
  runs.active = s->activePublishing();
  runs.progress = s->publishProgress();
  runs.keeper = s->runKeeper();
  runs.surface = s->publishSurface();
  runs.draftKeeper = draftKeeper_;
  runs.journal = core->journal;
  runs.publisher = [core] { return buildPublisher(core); };
  runs.attachRenditions = [renditions](const std::string& postId, const PostStore& store) {
    return renditions->prepareForPublish(postId, store);
  };
  runs.attachShrunkVideos =
      [renditions](const std::string& postId,
                   const std::function<void(const std::string&, const std::string&)>& onProgress,
                   const std::shared_ptr<CancellationSignal>& cancellation,
                   const std::vector<std::string>& onlyAccountIds, const PostStore& store) {
        return renditions->shrinkForRun(postId, ShrinkRun{onProgress, cancellation, onlyAccountIds},
                                        store);
      };
  runs.applySkips = [s](const std::string& postId,
                        std::function<void(std::optional<Post>, std::optional<std::string>)> done) {
    s->applySkips(postId, [done](std::optional<Post> post, std::optional<QString> error) {
      done(std::move(post),
           error ? std::optional<std::string>(error->toStdString()) : std::nullopt);
    });
  };
  runs.cancelResults = [s](const std::string& postId, const std::vector<std::string>& accountIds) {
    s->notifications().cancelResults(postId, accountIds);
  };
  runs.concludeStoppedRun = [s](const std::string& postId, std::exception_ptr error,
                                std::function<void()> done) {
    s->concludeStoppedRun(postId, std::move(error), std::move(done));
  };
  runs.discardIfComplete = [core](const std::string& postId, const std::vector<Json>& inUse) {
    return core->retention->discardIfComplete(
        postId, core->currentSettings().publishedPostRetention, inUse);
  };
  runs.updateTrayStatus = [scheduler] { scheduler->updateTrayStatus(); };
  runs.announcePublishResult = [s](const Post& post, const std::set<std::string>& accountIds,
                                   bool discarded, RunEndDelivery delivery) {
    announcePublishResult(*s, post, accountIds, delivery, discarded);
  };
  runs.lifecycleState = currentAppLifecycleState;
  runs.publishSheetsOpen = [s] { return s->publishSheetOpen()->state(); };
  actions_ = new PostActions(std::move(actionServices), this);
}

ComposerWorkspace::~ComposerWorkspace() {
  // The keeper writes what is pending while the composer still exists.
  delete draftKeeper_;
  draftKeeper_ = nullptr;
}

}  // namespace tolvara
