// The desktop's notification server as the notification service uses it, and its freedesktop
// form: org.freedesktop.Notifications on the session bus.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tolvara {

struct DesktopNotification {
  QString title;
  QString body;
  QStringList actions;  // pairs of action key and button title; "default" is the tap
  QVariantMap hints;
  quint32 replaces = 0;  // the server id of the notification it replaces, or 0
};

class NotificationBackend : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether a notification server runs on the bus, or would be started by it.
  [[nodiscard]] virtual bool reachable() = 0;
  // The server's id of the shown notification; throws std::runtime_error with the reason.
  virtual quint32 notify(const DesktopNotification& notification) = 0;
  virtual void close(quint32 serverId) = 0;

 Q_SIGNALS:
  void actionInvoked(quint32 serverId, const QString& actionKey);
  void closed(quint32 serverId);
};

class FreedesktopNotifications : public NotificationBackend {
  Q_OBJECT
 public:
  explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
  [[nodiscard]] bool reachable() override;
  quint32 notify(const DesktopNotification& notification) override;
  void close(quint32 serverId) override;

 private Q_SLOTS:
  void onActionInvoked(quint32 serverId, const QString& actionKey);
  void onClosed(quint32 serverId, quint32 reason);

 private:
  QDBusConnection bus_;
};

}  // namespace tolvara
