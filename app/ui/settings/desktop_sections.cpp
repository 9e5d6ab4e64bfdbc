// "Desktop", "Browser extension" and "Notifications": how TOLVARA lives on this desktop.
#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "platform/browser_bridge.h"
#include "platform/desktop_integration.h"
#include "platform/notification_access.h"
#include "state/app_services.h"
#include "state/notification_access_state.h"
#include "state/providers.h"
#include "ui/settings/pair_browser_dialog.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "ui/shell/first_start_prompts.h"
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

class BrowserExtensionSection : public SettingsPageSection {
 public:
  explicit BrowserExtensionSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Browser extension"), TlIcon::globe,
                            QStringLiteral("Fills in hand-offs on the website for you. You check "
                                           "the post and post it, or let it post for you.")) {
    bridge_ = ctx_.services.bridge();
    if (!bridge_) return;
    QPointer<BrowserExtensionSection> self(this);
    // Later: a change may come while one of this section's own buttons is being handled.
    listener_ = bridge_->addListener({.changed = [self] {
      QTimer::singleShot(0, self, [self] {
        if (self) self->refresh();
      });
    }});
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
          AppSettings::Changes c;
          c.browserExtension = v;
          ctx_.changes(this, c);
        });
    on->setObjectName(QStringLiteral("browserExtension"));
    addRow(on);

    const auto bridge = ctx_.services.bridge();
    const BrowserBridgeStatus state = bridge ? bridge->status() : BrowserBridgeStatus{};
    const std::vector<PairedBrowser> paired =
        bridge ? bridge->paired() : std::vector<PairedBrowser>{};
    const bool listening = bridge && bridge->running();
    const QString ports = QString::fromStdString(
        describePorts(std::vector<int>(kBrowserBridgePorts.begin(), kBrowserBridgePorts.end())));
    QString statusText;
    StatusPill* pill = nullptr;
    if (listening && !paired.empty()) {
      statusText = QStringLiteral("Paired browsers can reach TOLVARA. Web pages cannot.");
      pill = new StatusPill(QStringLiteral("Listening"), Tone::success, TlIcon::check);
    } else if (listening) {
      statusText = QStringLiteral(
          "No browser is paired yet. Pair one so the extension can fill "
          "in hand-offs.");
      pill = new StatusPill(QStringLiteral("Listening"), Tone::neutral);
    } else if (state.state == BrowserBridgeState::portBusy) {
      statusText = QStringLiteral("Other programs hold ports ") + ports +
                   QStringLiteral(", so the extension cannot reach TOLVARA.");
      pill = new StatusPill(QStringLiteral("Ports busy"), Tone::warning);
    } else if (state.state == BrowserBridgeState::portBlocked) {
      statusText = QStringLiteral("This computer refused to open ports ") + ports +
                   QStringLiteral(", so the extension cannot reach TOLVARA.");
      pill = new StatusPill(QStringLiteral("Blocked"), Tone::warning);
    } else {
      statusText = s.browserExtension
                       ? QStringLiteral("Starting\u2026")
                       : QStringLiteral("Hand-offs work as before: copy, open, paste.");
      pill = new StatusPill(QStringLiteral("Off"), Tone::neutral);
    }
    auto* status = new SettingRow(QStringLiteral("Status"), statusText, pill);
    status->setObjectName(QStringLiteral("browser-extension-status"));
    addRow(status);

    if (listening && !ctx_.services.isDemo()) {
      QStringList names;
      for (const auto& browser : paired) names << QString::fromStdString(browser.label);
      auto* buttons = new QWidget;
      auto* row = new QHBoxLayout(buttons);
      row->setContentsMargins(0, 0, 0, 0);
      auto* pair = makeOutlinedButton(QStringLiteral("Pair a browser"));
      pair->setObjectName(QStringLiteral("browser-extension-pair"));
      connect(pair, &QPushButton::clicked, this, [this, bridge] {
        auto* dialog = new PairBrowserDialog(bridge, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
      });
      row->addWidget(pair);
      if (!paired.empty()) {
        auto* forget = makeTextButton(QStringLiteral("Forget all"));
        forget->setObjectName(QStringLiteral("browser-extension-forget"));
        connect(forget, &QPushButton::clicked, this, [bridge] { bridge->forgetAll(); });
        row->addWidget(forget);
      }
      row->addStretch(1);
      auto* browsers = new SettingRow(
          QStringLiteral("Paired browsers"),
          names.isEmpty() ? QStringLiteral("None yet.") : names.join(QStringLiteral(", ")));
      browsers->setObjectName(QStringLiteral("browser-extension-paired"));
      browsers->setUnder(buttons);
      addRow(browsers);
    }

    auto* install = new SettingRow(
        QStringLiteral("Install the extension"),
        QStringLiteral("This copy of TOLVARA comes without the extension. With a copy of its "
                       "folder, load it in Chrome, Edge or Firefox: the guide shows how."));
    auto* buttons = new QWidget(install);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* files = makeOutlinedButton(QStringLiteral("Show extension files"), TlIcon::folder);
    files->setObjectName(QStringLiteral("browser-extension-files"));
    // This copy carries no extension folder to reveal; the guide says how to load one.
    connect(files, &QPushButton::clicked, this, [this] {
      showToast(this,
                QStringLiteral("This copy of TOLVARA has no extension files. The guide says how to "
                               "load a copy of the extension's folder."),
                TlIcon::info);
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
  std::shared_ptr<BrowserBridge> bridge_;
  int listener_ = 0;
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
