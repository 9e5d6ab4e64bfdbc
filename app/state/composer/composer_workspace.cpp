#include "state/composer/composer_workspace.h"

#include "platform/app_log.h"
#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_draft.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/gif_frame_counts.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"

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
  notifier_ = new ComposerNotifier(std::move(inputs), this);

  ComposerPreviews::Inputs previewInputs;
  previewInputs.accounts = [s]() -> const std::vector<ConnectedAccount>& {
    return s->accounts()->items();
  };
  previewInputs.settings = [s]() -> const AppSettings& { return s->settingsNotifier()->state(); };
  previewInputs.registry = [s] { return s->registry(); };
  previewInputs.demo = [s] { return s->isDemo(); };
  previewInputs.mediaHostConfigured = [s] { return s->mediaHost() != nullptr; };
  gifFrames_ = new GifFrameCounts(this);
  previewInputs.device.gifFrames = [gifs = gifFrames_](const MediaAttachment& gif) {
    return gifs->frames(gif.path);
  };
  previews_ = new ComposerPreviews(*notifier_, std::move(previewInputs), this);
  connect(gifFrames_, &GifFrameCounts::changed, previews_, &ComposerPreviews::inputsChanged);

  connect(s->accounts(), &AccountsNotifier::changed, this, [this] {
    notifier_->accountsChanged();
    previews_->inputsChanged();
  });
  connect(s->settingsNotifier(), &SettingsNotifier::changed, this, [this] {
    notifier_->settingsChanged();
    previews_->inputsChanged();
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
  runs.applySkips = [s](const std::string& postId,
                        std::function<void(std::optional<Post>, std::optional<std::string>)> done) {
    s->applySkips(postId, [done](std::optional<Post> post, std::optional<QString> error) {
      done(std::move(post),
           error ? std::optional<std::string>(error->toStdString()) : std::nullopt);
    });
  };
  runs.cancelResults = [](const std::string& postId, const std::vector<std::string>& accountIds) {
    NotificationService::instance().cancelResults(postId, accountIds);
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
