#include "theme/own_style.h"

#include <QVariant>
#include <QWidget>
#include <atomic>

namespace tolvara {

QString ownStyleSelector(QWidget& widget, const char* type) {
  static std::atomic<unsigned long long> next{0};
  QString token = widget.property("tlOwnStyle").toString();
  if (token.isEmpty()) {
    token = QStringLiteral("s") + QString::number(++next);
    widget.setProperty("tlOwnStyle", token);
  }
  return QStringLiteral("%1[tlOwnStyle=\"%2\"]").arg(QLatin1String(type), token);
}

}  // namespace tolvara
