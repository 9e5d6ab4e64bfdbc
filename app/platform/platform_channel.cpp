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

void PlatformChannels::installAsync(const QString& channel, AsyncChannelHandler handler) {
  std::lock_guard lock(mutex_);
  asyncHandlers_[channel] = std::move(handler);
}

void PlatformChannels::remove(const QString& channel) {
  std::lock_guard lock(mutex_);
  handlers_.erase(channel);
  asyncHandlers_.erase(channel);
}

bool PlatformChannels::hasHandler(const QString& channel) const {
  std::lock_guard lock(mutex_);
  return handlers_.count(channel) > 0 || asyncHandlers_.count(channel) > 0;
}

void PlatformChannels::invokeAsync(const QString& channel, const QString& method,
                                   const QVariant& arguments, ChannelAnswer answer) const {
  AsyncChannelHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = asyncHandlers_.find(channel); it != asyncHandlers_.end()) handler = it->second;
  }
  if (!handler) {
    answer(invoke(channel, method, arguments));
    return;
  }
  handler(method, arguments, std::move(answer));
}

void PlatformChannels::listen(const QString& channel, ChannelHandler listener) {
  std::lock_guard lock(mutex_);
  listeners_[channel] = std::move(listener);
}

void PlatformChannels::callListener(const QString& channel, const QString& method,
                                    const QVariant& arguments) const {
  ChannelHandler listener;
  {
    std::lock_guard lock(mutex_);
    if (auto it = listeners_.find(channel); it != listeners_.end()) listener = it->second;
  }
  if (listener) (void)listener(method, arguments);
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
