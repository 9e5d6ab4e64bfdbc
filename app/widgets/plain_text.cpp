#include "widgets/plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace tolvara {

QLabel* plainLabel(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  // Screens refresh their tool tips on every edit; an unchanged one sends no change event.
  const QString tip = plainToolTip(text);
  if (widget->toolTip() != tip) widget->setToolTip(tip);
}

}  // namespace tolvara
