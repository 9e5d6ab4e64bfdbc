#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include "channels/host_channels.h"

namespace tolvara {

namespace {

QVariant textArgument(const QVariantMap& map, const QString& name) {
  const QVariant value = map.value(name);
  return value.typeId() == QMetaType::QString ? value : QVariant();
}

// A folder this process can use: it exists and can be listed and written.
bool usableFolder(const QFileInfo& info) {
  return info.isDir() && info.isReadable() && info.isWritable() && info.isExecutable();
}

}  // namespace

ChannelReply answerBookmarks(const QString& method, const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return ChannelReply::notImplemented();
  const QVariantMap map = arguments.toMap();
  if (method == QLatin1String("save")) {
    const QVariant path = textArgument(map, QStringLiteral("path"));
    if (path.isNull()) return ChannelReply::of({});
    const QFileInfo info(path.toString());
    if (!usableFolder(info)) return ChannelReply::of({});
    return ChannelReply::of(QString::fromLatin1(info.absoluteFilePath().toUtf8().toBase64()));
  }
  if (method == QLatin1String("open")) {
    const QVariant bookmark = textArgument(map, QStringLiteral("bookmark"));
    if (bookmark.isNull()) return ChannelReply::of({});
    const auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return ChannelReply::of({});
    const QString path = QString::fromUtf8(decoded.decoded);
    // Only an absolute path that still names a usable folder comes back.
    if (!QDir::isAbsolutePath(path) || !usableFolder(QFileInfo(path))) return ChannelReply::of({});
    return ChannelReply::of(QDir::cleanPath(path));
  }
  return ChannelReply::notImplemented();
}

}  // namespace tolvara
