#include "widgets/failure_text.h"

#include <QRegularExpression>
#include <stdexcept>

#include "http/safe_details.h"

namespace tolvara {

namespace {

// What the logs keep (scheme, host and port) is more than a person needs on screen: the port
// and the numeric addresses of a machine say nothing to them and tell where it listens.
QString withoutAddressesAndPorts(QString text) {
  static const QRegularExpression bracketedIp(
      QStringLiteral(R"(\[[0-9A-Fa-f.]*:[0-9A-Fa-f:.]*(%[A-Za-z0-9]+)?\](:\d{1,5})?)"));
  static const QRegularExpression ipv4(QStringLiteral(R"(\b\d{1,3}(\.\d{1,3}){3}(:\d{1,5})?\b)"));
  static const QRegularExpression hostPort(
      QStringLiteral(R"(\b(localhost|[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+):\d{1,5}\b)"));
  const QString removed = QStringLiteral("(address removed)");
  text.replace(bracketedIp, removed);
  text.replace(ipv4, removed);
  text.replace(hostPort, QStringLiteral("\\1"));
  return text;
}

}  // namespace

QString failureReason(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const QString cleaned = cleanFailureText(e.what());
    return cleaned.isEmpty() ? QStringLiteral("unknown error") : cleaned;
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString cleanFailureText(const std::string& text) {
  return withoutAddressesAndPorts(QString::fromStdString(safeDetails(text)));
}

}  // namespace tolvara
