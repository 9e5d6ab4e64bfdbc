#include "platform/notification_backend.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <stdexcept>

namespace tolvara {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 3000;  // the UI thread waits for the server's answer
}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : NotificationBackend(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(quint32, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(quint32, quint32)));
}

bool FreedesktopNotifications::reachable() {
  if (!bus_.isConnected() || !bus_.interface()) return false;
  // A session without a notification daemon answers every Notify with an error.
  const QDBusReply<bool> owned = bus_.interface()->isServiceRegistered(kService);
  if (owned.isValid() && owned.value()) return true;
  // A daemon the bus starts on the first call counts as well.
  const QDBusReply<QStringList> startable = bus_.interface()->activatableServiceNames();
  return startable.isValid() && startable.value().contains(kService);
}

quint32 FreedesktopNotifications::notify(const DesktopNotification& n) {
  if (!bus_.isConnected()) throw std::runtime_error("no session bus");
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("TOLVARA") << n.replaces << QStringLiteral("org.tolvara.TOLVARA")
       << n.title << n.body << n.actions << n.hints << qint32(-1);
  const QDBusReply<quint32> reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) throw std::runtime_error(reply.error().message().toStdString());
  return reply.value();
}

void FreedesktopNotifications::close(quint32 serverId) {
  if (!bus_.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("CloseNotification"));
  call << serverId;
  bus_.call(call, QDBus::Block, kCallTimeoutMs);
}

void FreedesktopNotifications::onActionInvoked(quint32 serverId, const QString& actionKey) {
  Q_EMIT actionInvoked(serverId, actionKey);
}

void FreedesktopNotifications::onClosed(quint32 serverId, quint32) {
  Q_EMIT closed(serverId);
}

}  // namespace tolvara
