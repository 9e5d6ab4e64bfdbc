// "Desktop", "Browser extension" and "Notifications": how TOLVARA lives on this desktop.
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <set>

#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "platform/extension_files.h"
#include "platform/file_export.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "util/ascii.h"
#include "util/whitespace.h"
#include "widgets/flow_layout.h"
#include "widgets/text_label.h"
#include "widgets/time_formatting.h"

#include "platform/browser_bridge.h"
#include "platform/desktop_integration.h"
#include "platform/notification_access.h"
#include "state/app_services.h"
#include "state/notification_access_state.h"
#include "state/providers.h"
#include "ui/settings/browser_pairing.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "widgets/buttons.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

DesktopIntegration& desktopOf(const SettingsContext& ctx) {
  return ctx.hooks.desktop ? *ctx.hooks.desktop : DesktopIntegration::instance();
}

NotificationAccessNotifier& accessOf(const SettingsContext& ctx) {
  return ctx.hooks.notificationAccess ? *ctx.hooks.notificationAccess
                                      : NotificationAccessNotifier::instance();
}

class DesktopSection : public SettingsPageSection {
 public:
  explicit DesktopSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Desktop"), TlIcon::server,
                            QStringLiteral("Scheduled posts go out while TOLVARA is running.")) {}

 protected:
  void build() override {
    DesktopIntegration& desktop = desktopOf(ctx_);
    const AppSettings& s = ctx_.settings();
    const bool supported = desktop.launchAtLoginSupported();
    const bool tray = desktop.trayAvailable();
    const bool enabled = supported ? desktop.isLaunchAtLoginEnabled() : s.startAtLogin;
    const QString help = !supported ? QStringLiteral("Not available on this system.")
                         : tray     ? QStringLiteral("Starts minimized in the tray.")
                                    : QStringLiteral(
                                          "Starts with its window open (this desktop shows no tray "
                                              "icons).");
    std::function<void(bool)> change;
    if (supported)
      change = [this](bool on) {
        DesktopIntegration& d = desktopOf(ctx_);
        if (!d.setLaunchAtLogin(on)) {
          showToast(this, QStringLiteral("Could not change the startup setting"), TlIcon::error);
          refresh();
          return;
        }
        AppSettings::Changes c;
        c.startAtLogin = on;
        ctx_.changes(this, c);
      };
    auto* start = new SettingSwitch(QStringLiteral("Start TOLVARA when I sign in"), help, enabled,
                                    std::move(change));
    start->setObjectName(QStringLiteral("startAtLogin"));
    addRow(start);

    std::function<void(bool)> trayChange;
    if (tray)
      trayChange = [this](bool on) {
        AppSettings::Changes c;
        c.minimizeToTray = on;
        ctx_.changes(this, c);
      };
    auto* keep = new SettingSwitch(
        QStringLiteral("Keep running in the tray when I close the window"),
        tray ? QStringLiteral("Recommended: scheduled posts only go out while TOLVARA runs.")
             : QStringLiteral("This desktop shows no tray icons, so closing the window quits "
                              "TOLVARA. On GNOME, the AppIndicator extension adds them."),
        tray && s.minimizeToTray, std::move(trayChange));
    keep->setObjectName(QStringLiteral("minimizeToTray"));
    addRow(keep);
  }
};

// The key the hand-off sheet's "Post now" answers to on the page.
const QString kHandoffPostShortcut = QStringLiteral("Ctrl+Enter");

// The networks whose terms forbid scripted posting: they start left out, and putting one back
// warns first.
bool forbidsScriptedPosting(const std::string& id) {
  return id == "x" || id == "linkedin" || id == "snapchat";
}

QString browserNetworkName(const AppServices& services, const std::string& id) {
  if (const auto registry = services.registry())
    if (const auto d = registry->descriptor(id)) return QString::fromStdString(d->displayName);
  if (id == "x") return QStringLiteral("X");
  if (id == "linkedin") return QStringLiteral("LinkedIn");
  if (id == "snapchat") return QStringLiteral("Snapchat");
  return QString::fromStdString(id);
}

// The program a paired browser runs in, by family: Chrome-like browsers that report themselves
// alike count as one program.
std::string programGroup(const PairedBrowser& browser) {
  const std::string id = trimSpace(browser.app.value_or(browserFamily(browser.label)));
  const std::string lower = asciiLower(id);
  if (lower.starts_with("chromium")) return "chromium";
  // A desktop entry path names the program in its file name.
  const auto slash = lower.find_last_of('/');
  const std::string name = slash == std::string::npos ? lower : lower.substr(slash + 1);
  if (name.starts_with("chromium")) return "chromium";
  for (const char* family :
       {"firefox", "edge", "opera", "brave", "vivaldi", "helium", "thorium", "chrome"}) {
    if (name.starts_with(family) || name.find(family) != std::string::npos) return family;
  }
  return name;
}

std::size_t programCount(const std::vector<PairedBrowser>& paired) {
  std::set<std::string> groups;
  for (const auto& browser : paired) groups.insert(programGroup(browser));
  return groups.size();
}

// One paired browser: its name, when it was paired and last used, the program its hand-offs
// open in, and moving it first or unpairing it.
class BrowserTile : public QFrame {
 public:
  BrowserTile(SettingsContext& ctx, const std::shared_ptr<BrowserBridge>& bridge,
              const PairedBrowser& browser, std::size_t index, std::size_t count,
              const std::vector<InstalledBrowser>& installed, QWidget* parent)
      : QFrame(parent) {
    const TlColors& tl = currentTheme().tl;
    const TypeScale& type = currentTheme().text;
    const QString key = QString::number(index);
    const QString name = QString::fromStdString(browser.label);
    setObjectName(QStringLiteral("browser-tile-") + key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    onThemeChange(
        icon, [icon] { icon->setPixmap(iconPixmap(TlIcon::globe, 20, currentTheme().tl.accent)); });
    setThemedStyleSheet(icon, [](const TlColors& c) {
      return QStringLiteral("background: %1; border-radius: %2px;")
          .arg(hexColor(c.accentSoft))
          .arg(Radii::circular(10));
    });
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = makeTextLabel(name, type.titleSmall, tl.text, this);
    title->setWordWrap(false);
    top->addWidget(title);
    if (count > 1 && index == 0)
      top->addWidget(
          new StatusPill(QStringLiteral("First choice"), Tone::success, std::nullopt, true, this));
    top->addStretch(1);
    column->addLayout(top);
    QString when = QStringLiteral("Paired ") +
                   QLocale(QLocale::English)
                       .toString(toDateTime(browser.createdAt).toLocalTime().date(),
                                 QStringLiteral("d MMM yyyy"));
    if (browser.lastSeen > browser.createdAt) {
      TimeWordingOptions wording;
      wording.use24Hour = TimeFormatting::from(ctx.settings()).use24Hour();
      when += QStringLiteral(" \u00b7 Last used ") +
              relativeTime(toDateTime(browser.lastSeen), wording);
    }
    column->addWidget(makeTextLabel(when, type.bodySmall, tl.textMuted, this));

    auto* opens = new QHBoxLayout;
    opens->setSpacing(8);
    auto* opensLabel = makeTextLabel(QStringLiteral("Opens in"), type.bodySmall, tl.text, this);
    opensLabel->setWordWrap(false);
    opens->addWidget(opensLabel);
    auto* program = new QComboBox(this);
    program->setObjectName(QStringLiteral("opens-in-") + key);
    program->setAccessibleName(QStringLiteral("Opens in"));
    program->setPlaceholderText(QStringLiteral("Choose the browser"));
    opensLabel->setBuddy(program);
    std::vector<InstalledBrowser> programs = installed;
    const std::optional<std::string> current = browser.app;
    if (current && std::none_of(programs.begin(), programs.end(),
                                [&](const auto& p) { return p.path == *current; }))
      programs.push_back({*current, browser.appName.value_or(browser.label)});
    for (const auto& p : programs)
      program->addItem(QString::fromStdString(p.name), QString::fromStdString(p.path));
    program->setCurrentIndex(current ? program->findData(QString::fromStdString(*current)) : -1);
    const std::string token = browser.token;
    connect(program, &QComboBox::activated, this, [this, bridge, programs, token](int chosen) {
      if (chosen < 0 || chosen >= static_cast<int>(programs.size())) return;
      const InstalledBrowser picked = programs[static_cast<std::size_t>(chosen)];
      QPointer<QWidget> context(parentWidget());
      bridge->setProgram(token, picked);
      if (context)
        showToast(context,
                  QStringLiteral("Hand-offs for this browser open in ") +
                      QString::fromStdString(picked.name),
                  TlIcon::check);
    });
    opens->addWidget(program);
    opens->addStretch(1);
    column->addLayout(opens);
    row->addLayout(column, 1);

    if (index > 0) {
      auto* first = new ToolButton(TlIcon::arrowUp, QStringLiteral("Make first choice"), 34, this);
      first->setObjectName(QStringLiteral("make-first-") + key);
      first->setAccessibleName(QStringLiteral("Make first choice"));
      connect(first, &QAbstractButton::clicked, this,
              [bridge, token] { bridge->makeFirst(token); });
      row->addWidget(first, 0, Qt::AlignTop);
    }
    auto* remove = makeTextButton(QStringLiteral("Remove"), std::nullopt, this);
    remove->setObjectName(QStringLiteral("remove-browser-") + key);
    setThemedStyleSheet(remove, [](const TlColors& c) {
      return QStringLiteral("QPushButton { color: %1; }").arg(hexColor(c.danger));
    });
    connect(remove, &QPushButton::clicked, this, [this, bridge, token, name] {
      QPointer<QWidget> context(parentWidget());
      bridge->remove(token);
      if (context)
        showToast(context,
                  name + QStringLiteral(" can no longer fill in posts. Pair it again to use it."),
                  TlIcon::info);
    });
    row->addWidget(remove, 0, Qt::AlignTop);
  }
};

class BrowserExtensionSection : public SettingsPageSection {
 public:
  explicit BrowserExtensionSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Browser extension"), TlIcon::globe,
                            QStringLiteral("Fills in hand-offs on the website for you. You check "
                                           "the post and post it, or let it post for you.")) {
    bridge_ = ctx_.services.bridge();
    if (!bridge_) return;
    installed_ = bridge_->installedBrowsers();
    pairing_ = new BrowserPairing(bridge_, ctx_.hooks.clock ? ctx_.hooks.clock : systemClock, this);
    connect(pairing_, &BrowserPairing::shownChanged, this, &BrowserExtensionSection::pairingShown);
    connect(pairing_, &BrowserPairing::ended, this,
            [this](const QString& message, TlIcon icon) { showToast(this, message, icon); });
    QPointer<BrowserExtensionSection> self(this);
    // Later: a change may come while one of this section's own buttons is being handled.
    listener_ = bridge_->addListener({.changed = [self] {
      QTimer::singleShot(0, self, [self] {
        if (self) self->refresh();
      });
    }});
    // The accounts decide which networks the automatic row offers.
    connect(ctx_.services.accounts(), &AccountsNotifier::changed, this,
            &SettingsPageSection::refresh);
  }
  ~BrowserExtensionSection() override {
    if (bridge_) bridge_->removeListener(listener_);
  }

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();
    auto* on = new SettingSwitch(
        QStringLiteral("Let the extension fill in posts"),
        QStringLiteral("When you open a hand-off, the TOLVARA extension puts the text, photos and "
                       "videos into the page. Only this computer can connect."),
        s.browserExtension, [this](bool v) {
          if (!v && pairing_) pairing_->cancel();
          if (!v && bridge_) bridge_->cancelPairing();
          AppSettings::Changes c;
          c.browserExtension = v;
          ctx_.changes(this, c);
        });
    on->setObjectName(QStringLiteral("browserExtension"));
    addRow(on);

    const BrowserBridgeStatus state = bridge_ ? bridge_->status() : BrowserBridgeStatus{};
    const std::vector<PairedBrowser> paired =
        bridge_ ? bridge_->paired() : std::vector<PairedBrowser>{};
    const bool listening = state.state == BrowserBridgeState::listening;
    addStatus(state, s.browserExtension);
    addInstall();

    addPairRow(listening);
    addPaired(paired);

    QString firstHelp;
    if (paired.empty()) {
      firstHelp = QStringLiteral(
          "Once a browser is paired, hand-offs open in it instead of your default browser.");
    } else {
      firstHelp = QStringLiteral("Hand-offs open in ") +
                  QString::fromStdString(paired.front().label) +
                  (paired.size() > 1 ? QStringLiteral(" (the first one above that is installed)")
                                     : QString()) +
                  QStringLiteral(", not your default browser.");
    }
    auto* first = new SettingSwitch(QStringLiteral("Open hand-offs in my first-choice browser"),
                                    firstHelp, s.browserOpenInFirst, [this](bool v) {
                                      AppSettings::Changes c;
                                      c.browserOpenInFirst = v;
                                      ctx_.changes(this, c);
                                    });
    first->setObjectName(QStringLiteral("browserOpenInFirst"));
    addRow(first);

    auto* quick = new SettingSwitch(
        QStringLiteral("Post with ") + kHandoffPostShortcut,
        QStringLiteral("After filling in a page, the extension presses the site's Post button "
                       "when you press ") +
            kHandoffPostShortcut +
            QStringLiteral(" or its Post now button. Sites may count scripted clicks as "
                           "automation, so check the post first."),
        s.browserQuickPost, [this](bool v) {
          AppSettings::Changes c;
          c.browserQuickPost = v;
          ctx_.changes(this, c);
        });
    quick->setObjectName(QStringLiteral("browserQuickPost"));
    addRow(quick);

    auto* automatic = new SettingSwitch(
        QStringLiteral("Post automatically"),
        QStringLiteral(
            "TOLVARA opens each hand-off in your browser by itself. The extension fills it in, "
            "counts down 3 seconds (Stop on the page keeps it unposted), then presses the site's "
            "Post button. Scheduled posts go out the same way while TOLVARA is open on this "
            "computer. If anything is missing, nothing is posted and the hand-off waits for you. "
            "A network where you have more than one account always waits for you, since the "
            "browser posts as whichever one is signed in. Sites may treat this as automation, so "
            "read their rules."),
        s.automaticHandoffPosting, [this](bool v) {
          AppSettings::Changes c;
          c.automaticHandoffPosting = v;
          ctx_.changes(this, c);
        });
    automatic->setObjectName(QStringLiteral("automaticHandoffPosting"));
    addRow(automatic);
    if (s.automaticHandoffPosting) addAutomaticNetworks(s);

    auto* advance = new SettingSwitch(
        QStringLiteral("Copy the next part when I come back"),
        QStringLiteral("Without a paired browser, a hand-off copies its text first. When you come "
                       "back to TOLVARA after pasting it, the next part (a poll answer, the tags, "
                       "a photo) is already copied, and the hand-off says what it is."),
        s.advanceHandoffOnReturn, [this](bool v) {
          AppSettings::Changes c;
          c.advanceHandoffOnReturn = v;
          ctx_.changes(this, c);
        });
    advance->setObjectName(QStringLiteral("advanceHandoffOnReturn"));
    addRow(advance);
  }

 private:
  void addStatus(const BrowserBridgeStatus& state, bool extensionOn) {
    const auto portsOf = [](std::size_t from, std::size_t to) {
      return QString::fromStdString(describePorts(
          std::vector<int>(kBrowserBridgePorts.begin() + static_cast<std::ptrdiff_t>(from),
                           kBrowserBridgePorts.begin() + static_cast<std::ptrdiff_t>(to))));
    };
    const QString all = portsOf(0, kBrowserBridgePorts.size());
    QString help;
    StatusPill* pill = nullptr;
    if (state.state == BrowserBridgeState::listening) {
      const int port = state.port.value_or(0);
      pill = new StatusPill(QStringLiteral("Listening on port ") + QString::number(port),
                            Tone::success, TlIcon::check);
      help = QStringLiteral("Paired browsers can reach TOLVARA. Web pages cannot.");
      if (isFallbackPort(port))
        help += QStringLiteral(" The usual ports (") + portsOf(0, kBrowserBridgePorts.size() / 2) +
                QStringLiteral(
                    ") could not be opened, so the extension finds TOLVARA only from version "
                    "1.0.1 on. If it says TOLVARA is not running, update it (see the guide).");
    } else if (state.state == BrowserBridgeState::portBusy) {
      pill = new StatusPill(QStringLiteral("Port busy"), Tone::warning);
      help = QStringLiteral("Ports ") + all +
             QStringLiteral(
                 " are all used by other programs. Close one of them, then turn the "
                 "extension off and on again.");
    } else if (state.state == BrowserBridgeState::portBlocked) {
      pill = new StatusPill(QStringLiteral("Ports blocked"), Tone::warning);
      help = QStringLiteral("TOLVARA could not open ports ") + all +
             QStringLiteral(
                 ": the system refused them (a firewall or security tool may block them), or "
                 "other programs use them. Free one, then turn the extension off and on again.");
    } else {
      pill = new StatusPill(QStringLiteral("Off"), Tone::neutral);
      help = extensionOn ? QStringLiteral("Starting\u2026")
                         : QStringLiteral("Hand-offs work as before: copy, open, paste.");
    }
    auto* status = new SettingRow(QStringLiteral("Status"), help, pill);
    status->setObjectName(QStringLiteral("browser-extension-status"));
    addRow(status);
  }

  // "Pair a browser": the button, or the code panel under the row while a code is on screen.
  void addPairRow(bool listening) {
    QPushButton* pair = nullptr;
    if (!pairing_ || !pairing_->showing()) {
      pair = makeOutlinedButton(QStringLiteral("Pair a browser"));
      pair->setObjectName(QStringLiteral("browser-extension-pair"));
      pair->setEnabled(pairing_ && listening && !ctx_.services.isDemo());
      connect(pair, &QPushButton::clicked, this, [this] {
        if (pairing_) pairing_->start();
      });
    }
    auto* row = new SettingRow(
        QStringLiteral("Pair a browser"),
        QStringLiteral("In the extension, choose Pair and type the code TOLVARA shows here."),
        pair);
    row->setObjectName(QStringLiteral("browser-extension-pair-row"));
    if (!pair) row->setUnder(new PairingCodePanel(*pairing_, row));
    addRow(row);
  }

  // The panel came or went: the row changes, and the keyboard follows what the user did there,
  // into the panel's first control or back to the button, never to a control that went.
  void pairingShown() {
    refreshFocusing(!pairing_->showing()  ? QStringLiteral("browser-extension-pair")
                    : pairing_->expired() ? QStringLiteral("pairing-new-code")
                                          : QStringLiteral("pairing-cancel"));
  }

  void addInstall() {
    const auto folder =
        ctx_.hooks.extensionFiles ? ctx_.hooks.extensionFiles() : installedExtensionFiles();
    auto* install = new SettingRow(
        QStringLiteral("Install the extension"),
        folder
            ? QStringLiteral(
                  "Load the bundled extension in Chrome, Edge or Firefox. The guide shows how.")
            : QStringLiteral("This copy of TOLVARA comes without the extension. With a copy of its "
                             "folder, load it in Chrome, Edge or Firefox: the guide shows how."));
    install->setObjectName(QStringLiteral("browser-extension-install"));
    auto* buttons = new QWidget(install);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* files = makeOutlinedButton(QStringLiteral("Show extension files"), TlIcon::folder);
    files->setObjectName(QStringLiteral("browser-extension-files"));
    connect(files, &QPushButton::clicked, this, [this] {
      // Looked up again: a package may have added or removed the folder meanwhile.
      const auto now =
          ctx_.hooks.extensionFiles ? ctx_.hooks.extensionFiles() : installedExtensionFiles();
      const auto reveal =
          ctx_.hooks.revealFolder
              ? ctx_.hooks.revealFolder
              : std::function<bool(const std::filesystem::path&)>(
                    [](const std::filesystem::path& p) { return revealInFileManager(p); });
      if (now && revealExtensionFiles(*now, reveal)) return;
      showToast(this,
                now ? QStringLiteral("Could not show the extension files in ") +
                          QString::fromStdString(now->string()) + QStringLiteral(".")
                    : QStringLiteral("This copy of TOLVARA has no extension files. The guide "
                                     "says how to load a copy of the extension's folder."),
                now ? TlIcon::error : TlIcon::info);
    });
    auto* guide = makeTextButton(QStringLiteral("Guide"));
    guide->setObjectName(QStringLiteral("browser-extension-guide"));
    connect(guide, &QPushButton::clicked, this, [this] {
      ctx_.openGuide(this, QStringLiteral("browser-extension"),
                     QStringLiteral("browser-extension.md"));
    });
    row->addWidget(files);
    row->addWidget(guide);
    row->addStretch(1);
    install->setUnder(buttons);
    addRow(install);
  }

  void addPaired(const std::vector<PairedBrowser>& paired) {
    const bool several = programCount(paired) > 1;
    QString help;
    if (paired.empty()) {
      help = QStringLiteral("None yet.");
    } else {
      help = (several ? QStringLiteral("In order of choice. Hand-offs open in the first one, and "
                                       "only that one fills them in on its own. ")
                      : QString()) +
             QStringLiteral(
                 "\"Opens in\" is the program each browser is. Chromium browsers "
                 "(Chrome, Helium, Vivaldi, Brave...) can look alike, so change it if "
                 "it is wrong.");
    }
    QPushButton* swap = nullptr;
    if (several) {
      swap = makeOutlinedButton(QStringLiteral("Swap"));
      swap->setObjectName(QStringLiteral("browser-extension-swap"));
      connect(swap, &QPushButton::clicked, this, [this] {
        bridge_->swapFirstTwo();
        const auto now = bridge_->paired();
        if (!now.empty())
          showToast(this,
                    QString::fromStdString(now.front().label) +
                        QStringLiteral(" is now your first choice"),
                    TlIcon::check);
      });
    }
    auto* browsers = new SettingRow(QStringLiteral("Paired browsers"), help, swap);
    browsers->setObjectName(QStringLiteral("browser-extension-paired"));
    if (!paired.empty()) {
      auto* tiles = new QWidget(browsers);
      auto* column = new QVBoxLayout(tiles);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(4);
      for (std::size_t i = 0; i < paired.size(); ++i)
        column->addWidget(
            new BrowserTile(ctx_, bridge_, paired[i], i, paired.size(), installed_, tiles));
      browsers->setUnder(tiles);
    }
    addRow(browsers);
  }

  void addAutomaticNetworks(const AppSettings& s) {
    const auto& postable = automaticHandoffPlatformIds();
    std::set<std::string> ids{"x", "linkedin", "snapchat"};
    for (const auto& account : ctx_.services.accounts()->state().items) {
      if (account.enabled && account.tier == PlatformTier::handoff &&
          std::find(postable.begin(), postable.end(), account.platformId) != postable.end())
        ids.insert(account.platformId);
    }
    std::vector<std::pair<QString, std::string>> named;
    for (const auto& id : ids) named.emplace_back(browserNetworkName(ctx_.services, id), id);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
      return QString::localeAwareCompare(a.first, b.first) < 0;
    });

    const TlColors& tl = currentTheme().tl;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* warningRow = new QHBoxLayout;
    auto* warningIcon = new QLabel(box);
    warningIcon->setPixmap(iconPixmap(TlIcon::warning, 16, tl.warning));
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    const QString forbidding = browserNetworkName(ctx_.services, "x") + QStringLiteral(", ") +
                               browserNetworkName(ctx_.services, "linkedin") +
                               QStringLiteral(" and ") +
                               browserNetworkName(ctx_.services, "snapchat");
    auto* warning = makeTextLabel(
        QStringLiteral("The terms of ") + forbidding +
            QStringLiteral(" forbid scripted posting, and they can suspend accounts for it, so "
                           "they start left out. You can still put them in."),
        currentTheme().text.bodySmall, tl.textMuted, box);
    warning->setObjectName(QStringLiteral("automatic-warning"));
    warningRow->addWidget(warning, 1);
    column->addLayout(warningRow);

    auto* chips = new QWidget(box);
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [name, id] : named) {
      const bool selected = std::find(postable.begin(), postable.end(), id) != postable.end() &&
                            std::find(s.automaticHandoffExcludedPlatforms.begin(),
                                      s.automaticHandoffExcludedPlatforms.end(),
                                      id) == s.automaticHandoffExcludedPlatforms.end();
      const bool risky = forbidsScriptedPosting(id);
      auto* chip = makeChip(
          name, selected, risky ? std::nullopt : std::optional<QString>(QString::fromStdString(id)),
          chips);
      if (risky) {
        auto* icon = new QLabel(chip);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setPixmap(iconPixmap(TlIcon::warning, 16, selected ? tl.onAccent : tl.warning));
        static_cast<QBoxLayout*>(chip->layout())->insertWidget(0, icon);
        chip->layout()->setContentsMargins(8, 4, 12, 4);
        chip->setMinimumWidth(chip->layout()->sizeHint().width());
      }
      chip->setObjectName(QStringLiteral("automatic-") + QString::fromStdString(id));
      connect(chip, &QPushButton::clicked, this, [this, id, selected, risky, name] {
        ctx_.update(this, [id, selected](const AppSettings& a) {
          AppSettings next = a;
          // Leaving a network out adds it to the list; putting it back removes it.
          next.automaticHandoffExcludedPlatforms =
              toggledIn(a.automaticHandoffExcludedPlatforms, id, selected);
          return next;
        });
        if (!selected && risky)
          showToast(
              this,
              name + QStringLiteral(" forbids scripted posting: your account may be suspended."),
              TlIcon::warning);
      });
      flow->addWidget(chip);
    }
    column->addWidget(chips);

    auto* row = new SettingRow(
        QStringLiteral("Networks that post automatically"),
        QStringLiteral("Click a network to leave it out (it then waits for you, as before) or to "
                       "put it back."));
    row->setObjectName(QStringLiteral("automaticHandoffExcludedPlatforms"));
    row->setUnder(box);
    addRow(row);
  }

  std::shared_ptr<BrowserBridge> bridge_;
  std::vector<InstalledBrowser> installed_;
  int listener_ = 0;
  BrowserPairing* pairing_ = nullptr;
};

class NotificationSection : public SettingsPageSection {
 public:
  explicit NotificationSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Notifications"), TlIcon::bell) {
    connect(&accessOf(ctx_), &NotificationAccessNotifier::changed, this,
            &SettingsPageSection::refresh);
  }

 protected:
  void build() override {
    const NotificationRowText text =
        notificationRowText(accessOf(ctx_).view(), false, notificationOsName().toStdString());
    QPushButton* action = nullptr;
    if (text.action) {
      action = makeOutlinedButton(QString::fromStdString(*text.action));
      action->setObjectName(QStringLiteral("notifications-turn-on"));
      connect(action, &QPushButton::clicked, this, [this] {
        if (ctx_.hooks.turnOnNotifications)
          ctx_.hooks.turnOnNotifications(this);
        else
          accessOf(ctx_).ask();
      });
    }
    auto* access = new SettingRow(QString::fromStdString(text.title),
                                  QString::fromStdString(text.text), action);
    access->setObjectName(QStringLiteral("notification-access"));
    addRow(access);
    auto* results = new SettingSwitch(QStringLiteral("Tell me how each post went"), {},
                                      ctx_.settings().notifyOnPublish, [this](bool v) {
                                        AppSettings::Changes c;
                                        c.notifyOnPublish = v;
                                        ctx_.changes(this, c);
                                      });
    results->setObjectName(QStringLiteral("notifyOnPublish"));
    addRow(results);
  }
};

}  // namespace

SettingsPageSection* makeDesktopSection(SettingsContext& c) {
  return new DesktopSection(c);
}
SettingsPageSection* makeBrowserExtensionSection(SettingsContext& c) {
  return new BrowserExtensionSection(c);
}
SettingsPageSection* makeNotificationSection(SettingsContext& c) {
  return new NotificationSection(c);
}

}  // namespace tolvara
