#include "platform/app_log.h"

#include <QLoggingCategory>
#include <QString>

namespace tolvara {

namespace {
Q_LOGGING_CATEGORY(lcTolvara, "tolvara")
}

const Logger::Sink& qtLogSink() {
  static const Logger::Sink sink = [](LogLevel level, std::string_view name,
                                      std::string_view message, const std::exception* error) {
    QString line = QStringLiteral("[%1] %2").arg(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
        QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    if (error) line += QStringLiteral(": ") + QString::fromUtf8(error->what());
    switch (level) {
      case LogLevel::debug:
        qCDebug(lcTolvara).noquote() << line;
        break;
      case LogLevel::info:
        qCInfo(lcTolvara).noquote() << line;
        break;
      case LogLevel::warn:
      case LogLevel::error:
        qCWarning(lcTolvara).noquote() << line;
        break;
    }
  };
  return sink;
}

Logger appLogger(std::string name) {
  return Logger(std::move(name), qtLogSink());
}

}  // namespace tolvara
