#include "widgets/failure_text.h"

#include <stdexcept>

#include "http/safe_details.h"

namespace tolvara {

QString failureReason(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const std::string cleaned = safeDetails(e.what());
    return cleaned.empty() ? QStringLiteral("unknown error") : QString::fromStdString(cleaned);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

QString cleanFailureText(const std::string& text) {
  return QString::fromStdString(safeDetails(text));
}

}  // namespace tolvara
