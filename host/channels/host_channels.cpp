#include "channels/host_channels.h"

#include "channels/video_compositor_plugin.h"

namespace tolvara {

void installHostChannels(PlatformChannels& channels) {
  channels.install(QString::fromLatin1(PlatformChannels::kClipboard), answerClipboard);
  channels.install(QString::fromLatin1(PlatformChannels::kBookmarks), answerBookmarks);
  channels.install(QString::fromLatin1(PlatformChannels::kNotificationAccess),
                   [](const QString& method, const QVariant& arguments) {
                     return answerNotificationAccess(method, arguments);
                   });
  VideoCompositorPlugin::registerWith(channels);
}

}  // namespace tolvara
