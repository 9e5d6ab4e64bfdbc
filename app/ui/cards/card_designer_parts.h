// Small helpers the card designer's files share: a muted line, a quoted name.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "theme/theme.h"
#include "widgets/text_label.h"

namespace tolvara::card_designer_parts {

inline QLabel* mutedLine(const QString& text, QWidget* parent) {
  const Theme& theme = currentTheme();
  return makeTextLabel(text, theme.text.bodyMedium, theme.tl.textMuted, parent);
}

inline QString quoted(const QString& name) {
  return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

}  // namespace tolvara::card_designer_parts
