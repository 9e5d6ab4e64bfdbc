// The host's handlers of the small channels: the clipboard, folder bookmarks and the
// notification status. Each answers on the UI thread and never raises an error: failures
// answer nothing, false or an empty map.
#pragma once

#include <QDBusConnection>

#include "platform/platform_channel.h"

namespace tolvara {

class VideoCompositorPlugin;

// "tolvara/clipboard": "readImage", "copyImage", "copyHtml" on the system clipboard.
ChannelReply answerClipboard(const QString& method, const QVariant& arguments);
// "tolvara/bookmarks": "save" and "open". No sandbox here: a bookmark is the folder's path.
ChannelReply answerBookmarks(const QString& method, const QVariant& arguments);
// "tolvara/notification_access": "read" answers "authorized" when a notification server
// answers on the bus (no permission is asked on this desktop), nothing otherwise.
ChannelReply answerNotificationAccess(const QString& method, const QVariant& arguments,
                                      const QDBusConnection& bus = QDBusConnection::sessionBus());

// Installs the three handlers and the video engine ("tolvara/video") on the process's channels.
void installHostChannels(PlatformChannels& channels = PlatformChannels::instance());
// When the application quits, the video being written is stopped so that no half-written file
// stays behind.
void cancelVideoWorkAtQuit(VideoCompositorPlugin* plugin);

}  // namespace tolvara
