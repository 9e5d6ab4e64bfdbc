// The named channels between the host executable and the application library, in one process:
// a call is a channel name, a method name and one argument value (a string-keyed map where the
// method takes arguments); the answer is a value, an error (code, message, details) or "not
// implemented". Handlers run on the UI thread; a call from a worker waits for the answer.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <mutex>

namespace tolvara {

struct ChannelError {
  QString code;
  QString message;
  QVariant details{};
};

struct ChannelReply {
  enum class Kind { value, error, notImplemented };
  Kind kind = Kind::value;
  QVariant value{};
  ChannelError error{};

  static ChannelReply of(QVariant value) { return {Kind::value, std::move(value), {}}; }
  static ChannelReply failure(QString code, QString message, QVariant details = {}) {
    return {Kind::error, {}, {std::move(code), std::move(message), std::move(details)}};
  }
  static ChannelReply notImplemented() { return {Kind::notImplemented, {}, {}}; }
  [[nodiscard]] bool isValue() const { return kind == Kind::value; }
};

using ChannelHandler =
    std::function<ChannelReply(const QString& method, const QVariant& arguments)>;
// A handler whose work takes time ("tolvara/video"): it answers later, exactly once, on the UI
// thread, through `answer`.
using ChannelAnswer = std::function<void(ChannelReply)>;
using AsyncChannelHandler =
    std::function<void(const QString& method, const QVariant& arguments, ChannelAnswer answer)>;

class PlatformChannels {
 public:
  static constexpr const char* kClipboard = "tolvara/clipboard";
  static constexpr const char* kBookmarks = "tolvara/bookmarks";
  static constexpr const char* kNotificationAccess = "tolvara/notification_access";
  static constexpr const char* kVideo = "tolvara/video";

  // The channels of the process: the host installs its handlers here at start.
  static PlatformChannels& instance();

  void install(const QString& channel, ChannelHandler handler);
  void installAsync(const QString& channel, AsyncChannelHandler handler);
  void remove(const QString& channel);
  [[nodiscard]] bool hasHandler(const QString& channel) const;
  // A channel without a handler answers the error "unsupported".
  [[nodiscard]] ChannelReply invoke(const QString& channel, const QString& method,
                                    const QVariant& arguments = {}) const;
  // From the UI thread: `answer` is called once on the UI thread, possibly before this returns
  // (a refusal is answered at once).
  void invokeAsync(const QString& channel, const QString& method, const QVariant& arguments,
                   ChannelAnswer answer) const;

  // Calls the other way, from the host to the App library (the video channel's "progress"): the
  // library listens on the channel; a call nobody listens to is dropped. UI thread only.
  void listen(const QString& channel, ChannelHandler listener);
  void callListener(const QString& channel, const QString& method, const QVariant& arguments) const;

 private:
  mutable std::mutex mutex_;
  std::map<QString, ChannelHandler> handlers_;
  std::map<QString, AsyncChannelHandler> asyncHandlers_;
  std::map<QString, ChannelHandler> listeners_;
};

}  // namespace tolvara
