// A small dialog that picks one opaque colour for the words of a text card: a colour wheel,
// swatches, a hexadecimal field and a preview. It only answers; the caller stores the answer.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;

namespace tolvara {

class ColorSwatch;
class ColorWheel;

struct CardColourAnswer {
  // Nothing: the user chose the "no colour" choice (the card picks the words' colour itself).
  std::optional<QColor> colour;
};

// Nothing when the dialog was cancelled. `defaultLabel` names the "no colour" choice; without
// one the choice is not offered. `initial` is the starting point when there is no `current`.
[[nodiscard]] std::optional<CardColourAnswer> showCardColourDialog(
    QWidget* parent, std::optional<QColor> current, const std::optional<QString>& defaultLabel,
    QColor initial, const QString& title);

// The dialog itself; `showCardColourDialog` runs it.
class CardColourDialog : public QDialog {
  Q_OBJECT
 public:
  CardColourDialog(std::optional<QColor> current, std::optional<QString> defaultLabel,
                   QColor initial, const QString& title, QWidget* parent = nullptr);

  // The initial colour made opaque, then the presets, each colour once.
  [[nodiscard]] static std::vector<quint32> swatchColours(QColor initial);

  // The colour picked, always opaque.
  [[nodiscard]] quint32 colour() const { return colour_; }
  // The message under the hexadecimal field; empty when there is none.
  [[nodiscard]] QString error() const { return error_; }
  // After the dialog closed: what it answered; nothing when cancelled.
  [[nodiscard]] const std::optional<CardColourAnswer>& answer() const { return answer_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void pick(quint32 argb);
  void typed(const QString& text);
  void showColour(quint32 argb);
  void finish(std::optional<CardColourAnswer> answer);

  quint32 colour_;
  QString error_;
  std::optional<CardColourAnswer> answer_;
  QLineEdit* hex_;
  QLabel* errorLabel_;
  ColorWheel* wheel_;
  QFrame* sample_;
  std::vector<ColorSwatch*> swatches_;
};

}  // namespace tolvara
