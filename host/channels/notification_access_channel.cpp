#include <QDBusConnectionInterface>

#include "channels/host_channels.h"

namespace tolvara {

ChannelReply answerNotificationAccess(const QString& method, const QVariant&,
                                      const QDBusConnection& bus) {
  if (method != QLatin1String("read")) return ChannelReply::notImplemented();
  if (!bus.isConnected() || !bus.interface()) return ChannelReply::of({});
  const auto owned =
      bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
  if (!owned.isValid() || !owned.value()) return ChannelReply::of({});
  return ChannelReply::of(QVariantMap{{QStringLiteral("status"), QStringLiteral("authorized")}});
}

}  // namespace tolvara
