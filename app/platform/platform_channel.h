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

class PlatformChannels {
 public:
  static constexpr const char* kClipboard = "tolvara/clipboard";
  static constexpr const char* kBookmarks = "tolvara/bookmarks";
  static constexpr const char* kNotificationAccess = "tolvara/notification_access";

  // The channels of the process: the host installs its handlers here at start.
  static PlatformChannels& instance();

  void install(const QString& channel, ChannelHandler handler);
  void remove(const QString& channel);
  // A channel without a handler answers the error "unsupported".
  [[nodiscard]] ChannelReply invoke(const QString& channel, const QString& method,
                                    const QVariant& arguments = {}) const;

 private:
  mutable std::mutex mutex_;
  std::map<QString, ChannelHandler> handlers_;
};

}  // namespace tolvara
