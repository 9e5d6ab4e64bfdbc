#include "platform/folder_access.h"

#include <QVariantMap>

#include "platform/app_log.h"
#include "platform/platform_channel.h"

namespace tolvara {

namespace {

ChannelReply askBookmarks(const char* method, const QVariantMap& arguments) {
  return PlatformChannels::instance().invoke(QString::fromLatin1(PlatformChannels::kBookmarks),
                                             QString::fromLatin1(method), arguments);
}

std::string whyNot(const ChannelReply& reply) {
  return reply.kind == ChannelReply::Kind::notImplemented
             ? std::string("not implemented")
             : reply.error.code.toStdString() + ": " + reply.error.message.toStdString();
}

}  // namespace

std::optional<QString> FolderAccess::remember(const QString& path) {
  const ChannelReply reply = askBookmarks("save", QVariantMap{{QStringLiteral("path"), path}});
  if (!reply.isValue()) {
    appLogger("bookmarks").info("Could not bookmark " + path.toStdString() + ": " + whyNot(reply));
    return std::nullopt;
  }
  if (reply.value.typeId() != QMetaType::QString) return std::nullopt;
  return reply.value.toString();
}

std::optional<QString> FolderAccess::reopen(const QString& bookmark) {
  const ChannelReply reply =
      askBookmarks("open", QVariantMap{{QStringLiteral("bookmark"), bookmark}});
  if (!reply.isValue()) {
    appLogger("bookmarks").info("Could not reopen the sync folder: " + whyNot(reply));
    return std::nullopt;
  }
  if (reply.value.typeId() != QMetaType::QString) return std::nullopt;
  return reply.value.toString();
}

}  // namespace tolvara
