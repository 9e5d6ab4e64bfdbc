// A wrapped, literal label in one of the theme's text styles and colours, as every sheet lays
// out its headings, explanations and notes.
#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace tolvara {

struct TextStyle;

QLabel* makeTextLabel(const QString& text, const TextStyle& style, const QColor& colour,
                      QWidget* parent = nullptr);
// Recolours a label made by makeTextLabel.
void setTextLabelColour(QLabel* label, const QColor& colour);
// A note in the small body style and the muted colour, named `key` when one is given.
QLabel* makeMutedNote(const QString& text, QWidget* parent, const QString& key = {});

}  // namespace tolvara
