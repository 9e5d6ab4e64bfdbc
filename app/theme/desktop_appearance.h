// What the desktop says about looks while the application runs: whether it prefers dark colours
// and whether it wants animations off. The freedesktop settings portal reports both and announces
// every change, so the theme follows a switch made in the desktop's settings without a restart.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

class QDBusVariant;

namespace tolvara {

class DesktopAppearance : public QObject {
  Q_OBJECT
 public:
  static DesktopAppearance& instance();

  // True for dark, false for light, nothing when the desktop states no preference.
  [[nodiscard]] std::optional<bool> prefersDark() const;
  // Whether animations should be left out.
  [[nodiscard]] bool reduceMotion() const;

  // Reads the portal's current values and listens for its changes. Only the first call asks;
  // without a session bus or a running portal nothing changes.
  void watchPortal();
  // One setting as the portal reports it, from a read or from its change signal.
  void applyPortalSetting(const QString& group, const QString& key, const QVariant& value);
  // Forgets what the portal said (tests start from a desktop that says nothing).
  void reset();

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  DesktopAppearance() = default;
  std::optional<bool> portalDark_;
  std::optional<bool> portalAnimations_;
  bool asked_ = false;
};

}  // namespace tolvara
