#include "ui/shell/tolvara_app.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStyleHints>

#include "state/app_services.h"
#include "state/providers.h"
#include "theme/theme.h"
#include "ui/compose/compose_screen.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/nav_history.h"
#include "ui/shell/nav_input.h"
#include "ui/shell/router.h"
#include "ui/shell/shell_empty_state.h"
#include "ui/shell/shell_model.h"
#include "ui/sign_ins/sign_in_banner.h"
#include "ui/sign_ins/sign_ins_screen.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {
// The freedesktop appearance portal: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> portalPrefersDark() {
  if (qEnvironmentVariableIsSet("TOLVARA_COLOR_SCHEME")) {
    return qEnvironmentVariable("TOLVARA_COLOR_SCHEME") == QLatin1String("dark");
  }
  // Only ask a portal that already runs: activating one would hold up the first frame.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")))
    return std::nullopt;
  QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                        QStringLiteral("/org/freedesktop/portal/desktop"),
                        QStringLiteral("org.freedesktop.portal.Settings"));
  if (!portal.isValid()) return std::nullopt;
  portal.setTimeout(300);
  const QDBusMessage reply =
      portal.call(QStringLiteral("Read"), QStringLiteral("org.freedesktop.appearance"),
                  QStringLiteral("color-scheme"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  QVariant value = reply.arguments().first();
  while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  if (value.toUInt() == 0) return std::nullopt;
  return value.toUInt() == 1;
}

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
  static const bool dark = [] {
    if (const auto portal = portalPrefersDark()) return *portal;
    const QPalette platform = QGuiApplication::palette();
    return platform.color(QPalette::Window).lightness() < 128;
  }();
  return dark;
}

void TolvaraApp::applyTheme(const AppSettings& settings) {
  static QString applied;
  const bool dark = settings.themeMode == ThemeModeSetting::dark ||
                    (settings.themeMode == ThemeModeSetting::system && systemPrefersDark());
  ThemeOptions options = themeOptionsFrom(settings, dark);
  // Linux desktops publish no reduce-motion wish that Qt reads; the environment can ask.
  options.reduceMotion = qEnvironmentVariableIntValue("TOLVARA_REDUCE_MOTION") == 1;
  const QString key = themeKey(options);
  if (key == applied) return;
  applied = key;
  installThemeFonts();
  const Theme theme = buildTheme(options);
  QFont base = theme.text.bodyMedium.font();
  QApplication::setFont(base);
  QApplication::setPalette(theme.palette());
  qApp->setStyleSheet(theme.styleSheet());
  ThemeHost::instance().setTheme(theme);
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
            return new ShellEmptyState(match, parent);
          },
          this)),
      modalWatch_(new NavModalWatch(this)),
      history_(new NavHistory(router_, modalWatch_, this)),
      shell_(nullptr) {
  setObjectName(QStringLiteral("tolvara-app"));
  applyTheme(services.settingsNotifier()->state());
  connect(services.settingsNotifier(), &SettingsNotifier::changed, this,
          [this] { applyTheme(services_.settingsNotifier()->state()); });
  new NavKeyboardShortcuts(history_, this);
  new NavMouseButtons(history_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shell_ = new AppShell(router_, history_, model_, this);
  shell_->addBanner(
      new SignInBanner(services_, [this](const QString& location) { router_->go(location); }));
  layout->addWidget(shell_);
  new ToastHost(this);
}

TolvaraApp::~TolvaraApp() = default;

}  // namespace tolvara
