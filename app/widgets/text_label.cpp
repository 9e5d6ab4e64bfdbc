#include "widgets/text_label.h"

#include <QLabel>

#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/plain_text.h"

namespace tolvara {

QLabel* makeTextLabel(const QString& text, const TextStyle& style, const QColor& colour,
                      QWidget* parent) {
  auto* label = plainLabel(new QLabel(parent));
  label->setText(text);
  label->setWordWrap(true);
  label->setFont(style.font());
  setTextLabelColour(label, colour);
  return label;
}

void setTextLabelColour(QLabel* label, const QColor& colour) {
  // A colour of the theme follows it when the theme changes, even in a sheet left open.
  setTextColour(label, colour);
}

QLabel* makeMutedNote(const QString& text, QWidget* parent, const QString& key) {
  auto* label =
      makeTextLabel(text, currentTheme().text.bodySmall, currentTheme().tl.textMuted, parent);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

}  // namespace tolvara
