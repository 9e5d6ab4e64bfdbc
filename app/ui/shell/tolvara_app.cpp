#include "ui/shell/tolvara_app.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QStyleHints>

#include "adapters/adapter_registry.h"
#include "platform/desktop_integration.h"
#include "state/app_services.h"
#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_workspace.h"
#include "state/looks_from_settings.h"
#include "state/notification_access_state.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "theme/desktop_appearance.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/theme_switch.h"
#include "ui/accounts/accounts_screen.h"
#include "ui/accounts/add_account_screen.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/compose/article_editor.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/customize_sheet.h"
#include "ui/compose/document_import.h"
#include "ui/compose/open_in_composer.h"
#include "ui/compose/paragraph_media_editor.h"
#include "ui/compose/poll_sheet.h"
#include "ui/compose/publishing_order_editor.h"
#include "ui/compose/schedule_notes_view.h"
#include "ui/compose/track_details_sheet.h"
#include "ui/handoff/handoff_ui_bridge.h"
#include "ui/posts/activity_screen.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/posts/queue_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/sheets/guide_sheet.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/first_start_prompts.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/nav_input.h"
#include "ui/shell/notification_controls.h"
#include "ui/shell/render_warning_banner.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_empty_state.h"
#include "ui/shell/shell_model.h"
#include "ui/shell/shell_ui_bridge.h"
#include "ui/shell/tolvara_root.h"
#include "ui/shell/update_prompts.h"
#include "ui/sign_ins/account_connection_section.h"
#include "ui/sign_ins/reconnect_account.h"
#include "ui/sign_ins/sign_in_banner.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "ui/sign_ins/sign_ins_screen.h"
#include "widgets/return_presses_buttons.h"
#include "widgets/toast.h"
#include "widgets/ui_zoom.h"

namespace tolvara {

namespace {
QString themeKey(const ThemeOptions& o) {
  return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
      .arg(o.dark)
      .arg(static_cast<int>(o.accent))
      .arg(static_cast<int>(o.cornerStyle))
      .arg(static_cast<int>(o.chrome))
      .arg(o.chromeColor ? o.chromeColor->rgba() : 0u)
      .arg(o.chromeTint ? o.chromeTint->rgba() : 0u)
      .arg(o.customAccent ? o.customAccent->rgba() : 0u)
      .arg(static_cast<int>(o.density))
      .arg(o.seamless)
      .arg(o.reduceMotion);
}
}  // namespace

bool TolvaraApp::systemPrefersDark() {
  // Without a word from the desktop, the platform's palette decides; it is read once, before the
  // application's own palette replaced it.
  static const bool platformDark =
      QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  return DesktopAppearance::instance().prefersDark().value_or(platformDark);
}

void TolvaraApp::applyTheme(const AppSettings& settings) {
  static QString applied;
  DesktopAppearance::instance().watchPortal();
  const bool dark = settings.themeMode == ThemeModeSetting::dark ||
                    (settings.themeMode == ThemeModeSetting::system && systemPrefersDark());
  ThemeOptions options = themeOptionsFrom(settings, dark);
  // Qt reads no reduce-motion wish on Linux; the desktop's animation switch comes through the
  // settings portal.
  options.reduceMotion = DesktopAppearance::instance().reduceMotion();
  const QString key = themeKey(options);
  if (key == applied) return;
  applied = key;
  installThemeFonts();
  installTokenStyle();
  const Theme theme = buildTheme(options);
  // A new font passes over every widget: one that stays (light to dark) is not set again.
  const QFont base = theme.text.bodyMedium.font();
  if (QApplication::font() != base) QApplication::setFont(base);
  putThemeInForce(options);
}

ShellLook TolvaraApp::shellLookFrom(const AppSettings& settings) {
  ShellLook look;
  if (settings.backgroundImagePath && !settings.backgroundImagePath->empty())
    look.backgroundImagePath = QString::fromStdString(*settings.backgroundImagePath);
  look.backgroundBlur = settings.backgroundBlur;
  look.backgroundDim = settings.backgroundDim;
  if (settings.navigationChrome == NavigationChromeStyle::transparent)
    look.seeThrough =
        ShellLook::SeeThrough{settings.navigationChromeOpacity, settings.navigationChromeBlur};
  return look;
}

TolvaraApp::TolvaraApp(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      model_(new ServicesShellModel(services, this)),
      router_(new Router(
          [this](const RouteMatch& match, QWidget* parent) -> QWidget* {
            if (match.route == RouteName::compose) {
              ComposeScreenHooks hooks;
              hooks.go = [this](const QString& location) { router_->go(location); };
              hooks.exploreDemo = [this] { exploreDemo(); };
              hooks.notificationHint = [this](QWidget* p) -> QWidget* {
                return new NotificationHintLine(FirstStartEnv::forServices(services_, {}), p);
              };
              hooks.sheets.showParagraphMedia = [this](QWidget* p) {
                showParagraphMediaSheet(p, services_);
              };
              hooks.sheets.editPoll = [](QWidget* p, const PollEditorRequest& request) {
                return showPollEditor(p, request);
              };
              hooks.sheets.customizeTarget = [this](QWidget* p, const TargetPreview& preview) {
                showCustomizeSheet(p, services_, preview);
              };
              hooks.sheets.openEmojiPanel = emojiPanelHook(services_);
              hooks.sheets.editTrackDetails = [this](QWidget* p, const std::string& mediaId) {
                showTrackDetailsEditor(p, services_, mediaId);
              };
              hooks.sheets.showPublishingOrder = [this](QWidget* p) {
                showComposerPublishingOrder(p, services_);
              };
              hooks.sheets.scheduleNotes = [this](QWidget* p, const Post& post) {
                return makeScheduleNotes(p, services_, post);
              };
              installArticleSheets(hooks.sheets, services_);
              hooks.sheets.pickDocumentForThread = [this](QWidget* p) {
                pickDocumentForThread(p, services_);
              };
              hooks.sheets.isDocument = [](const QString& name) { return isDocumentFile(name); };
              hooks.sheets.importDroppedDocument = [this](QWidget* p, const QString& path) {
                importDroppedDocument(p, services_, path);
              };
              std::optional<QString> postId;
              if (match.queryParams.contains(QStringLiteral("post")))
                postId = match.queryParams.value(QStringLiteral("post"));
              auto* page = new ComposeScreen(services_, postId, std::move(hooks), parent);
              return page;
            }
            if (match.route == RouteName::signIns) {
              SignInsScreenHooks hooks;
              hooks.go = [this](const QString& location) { router_->go(location); };
              return new SignInsScreen(services_, std::move(hooks), parent);
            }
            if (match.route == RouteName::accounts)
              return new AccountsScreen(services_, accountScreensHooks(), parent);
            if (match.route == RouteName::addAccount)
              return new AddAccountScreen(services_, match.queryParams, accountScreensHooks(),
                                          parent);
            if (match.route == RouteName::queue) {
              QueueScreenHooks hooks;
              hooks.menu = postMenuHooks();
              hooks.riskNotes = [this](const Post& post, QWidget* parent) -> QWidget* {
                auto* notes = new SignInRiskNotes(
                    {}, true, [this](const QString& location) { router_->go(location); }, parent);
                auto* risks = watchPostSignInRisks(services_, post, notes);
                const auto show = [notes, risks] {
                  notes->setRisks(risks->risks());
                  notes->setVisible(!risks->risks().empty());
                };
                QObject::connect(risks, &PostSignInRisks::changed, notes, show);
                show();
                return notes;
              };
              return new QueueScreen(services_, std::move(hooks), parent);
            }
            if (match.route == RouteName::activity) {
              ActivityScreenHooks hooks;
              hooks.menu = postMenuHooks();
              hooks.targets.go = [this](const QString& location) { router_->go(location); };
              hooks.notificationsPill = [this] { return new NotificationsOffPill(firstStart_); };
              hooks.targets.reconnect = [this](QWidget* context, const std::string& accountId,
                                               std::function<void(bool)> done) {
                const auto account = services_.accounts()->byId(accountId);
                if (!account) {
                  if (done) done(false);
                  return;
                }
                reconnectAccount(
                    context, services_, *account,
                    [this](const QString& location) { router_->go(location); }, std::move(done));
              };
              return new ActivityScreen(services_, std::move(hooks), parent);
            }
            if (match.route == RouteName::postDetail) {
              PostDetailHooks hooks;
              hooks.stepBackTo = [this](const QString& location) {
                history_->stepBackTo(location);
              };
              hooks.go = [this](const QString& location) { router_->go(location); };
              hooks.menu = postMenuHooks();
              return new PostDetailScreen(services_, match.pathParams.value(QStringLiteral("id")),
                                          std::move(hooks), parent);
            }
            if (match.route == RouteName::settings) {
              SettingsScreenHooks hooks;
              hooks.go = [this](const QString& location) { router_->go(location); };
              hooks.desktop = &DesktopIntegration::instance();
              hooks.turnOnNotifications = [this](QWidget*) {
                turnOnNotifications(this, firstStart_);
              };
              hooks.setDemo = [](QWidget* context, bool demo) {
                TolvaraRoot::of(context).setDemo(demo);
              };
              std::optional<QString> section;
              if (match.queryParams.contains(QStringLiteral("section")))
                section = match.queryParams.value(QStringLiteral("section"));
              return new SettingsScreen(services_, std::move(hooks), section, parent);
            }
            return new ShellEmptyState(match, parent);
          },
          this)),
      modalWatch_(new NavModalWatch(this)),
      history_(new NavHistory(router_, modalWatch_, this)),
      shell_(nullptr),
      zoom_(nullptr) {
  setObjectName(QStringLiteral("tolvara-app"));
  applyTheme(services.settingsNotifier()->state());
  connect(services.settingsNotifier(), &SettingsNotifier::changed, this,
          [this] { applyTheme(services_.settingsNotifier()->state()); });
  // The desktop's light or dark switch and its animation switch are followed while running.
  connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this,
          [this] { applyTheme(services_.settingsNotifier()->state()); });
  new NavKeyboardShortcuts(history_, this);
  new NavMouseButtons(history_, this);
  new ReturnPressesButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shell_ = new AppShell(router_, history_, model_, this);
  shell_->setNewPostAction([this] { startNewPostInComposer(this, services_); });
  // Pictures made without a font or style the user chose say so above every page. No font can
  // be fetched from here yet, so a missing font's line says to install or import it.
  shell_->addBanner(new RenderWarningBanner(
      [this] { return services_.settingsNotifier()->state().fontDownloads; }, {}));
  layout->addWidget(shell_);
  new ToastHost(this);
  shell_->setLook(shellLookFrom(services.settingsNotifier()->state()));
  connect(services.settingsNotifier(), &SettingsNotifier::changed, shell_,
          [this] { shell_->setLook(shellLookFrom(services_.settingsNotifier()->state())); });

  // The first-start questions, the notifications banner and the sign-in paste dialog.
  firstStart_ = FirstStartEnv::forServices(
      services, [this](const QString& location) { router_->go(location); });
  auto* notificationsBanner = new NotificationsBanner(firstStart_);
  shell_->addBanner(notificationsBanner);
  connect(services.settingsNotifier(), &SettingsNotifier::changed, notificationsBanner,
          &NotificationsBanner::refresh);
  // Below them the newer release, then the sign-ins that need the user.
  shell_->addBanner(new UpdateBanner(services.updateCheck(), services.settingsNotifier()));
  shell_->addBanner(
      new SignInBanner(services_, [this](const QString& location) { router_->go(location); }));
  // What follows the first frame waits for the next turn of the event loop, so that the frame's
  // own signal has reached every listener before any of this work runs.
  connect(
      shell_, &AppShell::firstPainted, this,
      [this] {
        NotificationAccessNotifier::instance().refresh();
        // The character tabs' catalogue is read once the window is up, so the panel opens filled.
        if (auto* composer = services_.composer()) composer->characters()->load();
        runFirstStartQuestions(this, firstStart_);
      },
      Qt::QueuedConnection);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) return;
            NotificationAccessNotifier::instance().refresh();
            showUnseenResultsIfAny(this, firstStart_, {});
          });
  // Guides show the names of the networks of this workspace.
  setGuidePlatformNames(
      [registry = services.registry()](const QString& id) -> std::optional<QString> {
        if (!registry) return std::nullopt;
        const auto descriptor = registry->descriptor(id.toStdString());
        if (!descriptor) return std::nullopt;
        return QString::fromStdString(descriptor->displayName);
      });
  // A pointer to a settings section lands on it, also when the page was already open there.
  connect(router_, &Router::locationChanged, this, [this](const QString& location) {
    const auto match = matchRoute(location);
    if (!match || match->route != RouteName::settings) return;
    const QString section = match->queryParams.value(QStringLiteral("section"));
    auto* page = qobject_cast<SettingsScreen*>(router_->currentPage());
    if (!section.isEmpty() && page && page->isVisible()) page->jumpTo(section, true);
  });
  bridge_ = std::make_shared<ShellUiBridge>(this);
  UiBridge::install(bridge_);
  // Hand-offs that publish runs reach open their sheet over this frame while it exists; the
  // sign-in paste questions go on to the shell's bridge.
  installHandoffUiBridge(this, services_, {.openGuide = [](QWidget* context) {
                           showGuideSheet(context, QStringLiteral("browser-extension"),
                                          QStringLiteral("browser-extension.md"));
                         }});

  // Keys and the wheel zoom the window and store the zoom; the settings screen changes it from
  // outside.
  zoom_ = new UiZoom(
      this, services.settingsNotifier()->state().uiZoom,
      [this](double zoom) {
        QPointer<TolvaraApp> guard(this);
        services_.settingsNotifier()->update(
            [zoom](const AppSettings& current) {
              AppSettings next = current;
              next.uiZoom = zoom;
              return next;
            },
            [guard](const std::optional<QString>& error) {
              if (guard && error)
                showToast(guard, QStringLiteral("Could not save the zoom: ") + *error,
                          TlIcon::error);
            });
      },
      this);
  connect(services.settingsNotifier(), &SettingsNotifier::changed, zoom_,
          [this] { zoom_->setZoomFromOutside(services_.settingsNotifier()->state().uiZoom); });
}

TolvaraApp::~TolvaraApp() {
  // Services asking after this frame is gone are answered as if nobody could be asked.
  if (UiBridge::instance() == bridge_) UiBridge::reset();
}

PostMenuHooks TolvaraApp::postMenuHooks() {
  PostMenuHooks hooks;
  hooks.go = [this](const QString& location) { router_->go(location); };
  hooks.confirmRisks = [](QWidget* parent, const std::vector<SignInRisk>& risks) {
    return confirmSignInRisks(parent, risks);
  };
  return hooks;
}

void TolvaraApp::exploreDemo() {
  for (QWidget* w = this; w; w = w->parentWidget())
    if (auto* root = qobject_cast<TolvaraRoot*>(w)) {
      root->setDemo(true);
      return;
    }
}

AccountScreensHooks TolvaraApp::accountScreensHooks() {
  AccountScreensHooks hooks;
  hooks.go = [this](const QString& location) { router_->go(location); };
  hooks.stepBackTo = [this](const QString& location) { history_->stepBackTo(location); };
  hooks.replaceNext = [this] { history_->replaceNext(); };
  hooks.exploreDemo = [this] { exploreDemo(); };
  hooks.connectionSection = [this](const ConnectedAccount& account, const QString&,
                                   QWidget* parent) -> QWidget* {
    return new AccountConnectionSection(services_, account, parent);
  };
  hooks.reconnect = [this](QWidget* parent, const ConnectedAccount& account) {
    reconnectAccount(parent, services_, account,
                     [this](const QString& location) { router_->go(location); });
  };
  hooks.reconnecting = [this](const std::string& accountId) {
    return SignInProviders::of(services_).reconnecting()->contains(accountId);
  };
  hooks.keysTravel = [this] { return currentKeysTravel(services_); };
  hooks.showGuide = [](QWidget* parent, const QString& platformId) {
    showGuideSheet(parent, platformId);
  };
  hooks.hasGuide = [](const QString& platformId) { return hasGuide(platformId); };
  return hooks;
}

}  // namespace tolvara
