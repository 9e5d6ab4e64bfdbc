#include "theme/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tolvara {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// Portal values arrive wrapped in one or two variants depending on the call.
QVariant unwrapped(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  return value;
}
}  // namespace

DesktopAppearance& DesktopAppearance::instance() {
  static DesktopAppearance* appearance = new DesktopAppearance;
  return *appearance;
}

std::optional<bool> DesktopAppearance::prefersDark() const {
  // The environment can pin the answer (screenshots, tests, a desktop without the portal).
  if (qEnvironmentVariableIsSet("TOLVARA_COLOR_SCHEME"))
    return qEnvironmentVariable("TOLVARA_COLOR_SCHEME") == QLatin1String("dark");
  return portalDark_;
}

bool DesktopAppearance::reduceMotion() const {
  if (qEnvironmentVariableIsSet("TOLVARA_REDUCE_MOTION"))
    return qEnvironmentVariableIntValue("TOLVARA_REDUCE_MOTION") == 1;
  return portalAnimations_.has_value() && !*portalAnimations_;
}

void DesktopAppearance::applyPortalSetting(const QString& group, const QString& key,
                                           const QVariant& value) {
  const QVariant plain = unwrapped(value);
  if (group == kAppearance && key == kColorScheme) {
    // 1 prefers dark, 2 prefers light, 0 (or anything else) no preference.
    bool ok = false;
    const uint scheme = plain.toUInt(&ok);
    const std::optional<bool> dark = !ok           ? std::nullopt
                                     : scheme == 1 ? std::optional<bool>(true)
                                     : scheme == 2 ? std::optional<bool>(false)
                                                   : std::nullopt;
    if (dark == portalDark_) return;
    portalDark_ = dark;
    Q_EMIT changed();
    return;
  }
  if (group == kGnomeInterface && key == kAnimations) {
    if (plain.userType() != QMetaType::Bool) return;
    const bool on = plain.toBool();
    if (portalAnimations_ == on) return;
    portalAnimations_ = on;
    Q_EMIT changed();
  }
}

void DesktopAppearance::portalSettingChanged(const QString& group, const QString& key,
                                             const QDBusVariant& value) {
  applyPortalSetting(group, key, value.variant());
}

void DesktopAppearance::reset() {
  const bool had = portalDark_ || portalAnimations_;
  portalDark_.reset();
  portalAnimations_.reset();
  if (had) Q_EMIT changed();
}

void DesktopAppearance::watchPortal() {
  if (asked_) return;
  asked_ = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Only a portal that already runs is asked: activating one would hold up the first frame.
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(kPortalService))
    return;
  bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
              SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
  QDBusInterface portal(kPortalService, kPortalPath, kPortalSettings, bus);
  if (!portal.isValid()) return;
  portal.setTimeout(300);
  for (const auto& [group, key] :
       {std::pair{kAppearance, kColorScheme}, std::pair{kGnomeInterface, kAnimations}}) {
    const QDBusMessage reply = portal.call(QStringLiteral("Read"), group, key);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      applyPortalSetting(group, key, reply.arguments().first());
  }
}

}  // namespace tolvara
