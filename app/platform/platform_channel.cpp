#include "platform/platform_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace tolvara {

PlatformChannels& PlatformChannels::instance() {
  static PlatformChannels channels;
  return channels;
}

void PlatformChannels::install(const QString& channel, ChannelHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[channel] = std::move(handler);
}

void PlatformChannels::remove(const QString& channel) {
  std::lock_guard lock(mutex_);
  handlers_.erase(channel);
}

ChannelReply PlatformChannels::invoke(const QString& channel, const QString& method,
                                      const QVariant& arguments) const {
  ChannelHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = handlers_.find(channel); it != handlers_.end()) handler = it->second;
  }
  if (!handler) {
    return ChannelReply::failure(QStringLiteral("unsupported"),
                                 QStringLiteral("Nothing answers %1 here.").arg(channel));
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return handler(method, arguments);
  // The clipboard and the desktop belong to the UI thread.
  ChannelReply reply;
  QMetaObject::invokeMethod(
      app, [&] { reply = handler(method, arguments); }, Qt::BlockingQueuedConnection);
  return reply;
}

}  // namespace tolvara
