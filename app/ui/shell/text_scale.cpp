#include "ui/shell/text_scale.h"

#include <QWidget>

namespace tolvara {

QString LinearTextScaler::toString() const {
  return QStringLiteral("linear (") + QString::number(factor) + QStringLiteral("x)");
}

std::optional<LinearTextScaler> platformTextScaler() {
  return std::nullopt;
}

QString CombinedTextScaler::toString() const {
  return QStringLiteral("combined (") + base_.toString() + QStringLiteral(" × ") +
         QString::number(factor_) + QStringLiteral(")");
}

std::optional<CombinedTextScaler> TextScale::scalerFor(
    std::optional<LinearTextScaler> platform) const {
  if (scale == 1.0) return std::nullopt;
  return CombinedTextScaler(platform.value_or(LinearTextScaler{}), scale);
}

QWidget* TextScale::wrap(QWidget* child) const {
  const auto scaler = scalerFor(platformTextScaler());
  if (!scaler || !child) return child;
  QFont font = child->font();
  if (font.pixelSize() > 0)
    font.setPixelSize(qRound(scaler->scale(font.pixelSize())));
  else
    font.setPointSizeF(scaler->scale(font.pointSizeF()));
  child->setFont(font);
  return child;
}

}  // namespace tolvara
