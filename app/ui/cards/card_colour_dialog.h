// Asks for the colour of a card's words (wheel, swatches, hex code, preview) and returns it;
// storing it is the caller's job.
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

// Empty on cancel. With `defaultLabel`, an extra choice lets the card pick the colour itself;
// `initial` seeds the dialog when `current` is unset.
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
