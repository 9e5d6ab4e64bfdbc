#include "channels/host_channels.h"

#include <QCoreApplication>

#include "channels/video_compositor_plugin.h"

namespace tolvara {

void installHostChannels(PlatformChannels& channels) {
  channels.install(QString::fromLatin1(PlatformChannels::kClipboard), answerClipboard);
  channels.install(QString::fromLatin1(PlatformChannels::kBookmarks), answerBookmarks);
  channels.install(QString::fromLatin1(PlatformChannels::kNotificationAccess),
                   [](const QString& method, const QVariant& arguments) {
                     return answerNotificationAccess(method, arguments);
                   });
  cancelVideoWorkAtQuit(VideoCompositorPlugin::registerWith(channels));
}

void cancelVideoWorkAtQuit(VideoCompositorPlugin* plugin) {
  auto* app = QCoreApplication::instance();
  if (!app || !plugin) return;
  // The job then ends at its next step and removes its half-written file; the plugin, deleted
  // with the application, waits for that end.
  QObject::connect(app, &QCoreApplication::aboutToQuit, plugin,
                   &VideoCompositorPlugin::cancelRunning);
}

}  // namespace tolvara
