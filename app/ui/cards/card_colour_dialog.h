// A small dialog that picks one opaque colour for the words of a text card: a colour wheel,
// swatches, a hexadecimal field and a preview. It only answers; the caller stores the answer.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace tolvara {

struct CardColourAnswer {
  // Nothing: the user chose the "no colour" choice (the card picks the words' colour itself).
  std::optional<QColor> colour;
};

// Nothing when the dialog was cancelled. `defaultLabel` names the "no colour" choice; without
// one the choice is not offered. `initial` is the starting point when there is no `current`.
[[nodiscard]] std::optional<CardColourAnswer> showCardColourDialog(
    QWidget* parent, std::optional<QColor> current, const std::optional<QString>& defaultLabel,
    QColor initial, const QString& title);

}  // namespace tolvara
