// Choosing any colour: the colour wheel, a hexadecimal field and a row of swatches, with an
// optional preview of what the colour will do and an optional reset. Colours are 32-bit ARGB.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/color_swatch_field.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class ColorWheel;

// The 18 accent and tint swatches.
const std::vector<quint32>& accentSwatches();
// TOLVARA purple, the 18 swatches, black and white.
const std::vector<quint32>& navigationChromeSwatches();
inline constexpr quint32 kBrandChromeColor = 0xFF16062F;

struct ColorChoiceRequest {
  QString title;
  QString message;
  std::optional<quint32> initial;
  std::vector<quint32> swatches;
  // The sample shown under the controls for the picked colour.
  std::function<QWidget*(quint32 picked)> preview;
  // A button that closes the dialog with 0.
  std::optional<QString> resetLabel;
};

// One round (square under square corners) colour swatch, ringed when selected.
class ColorChoiceDialog : public QDialog {
  Q_OBJECT
 public:
  ColorChoiceDialog(ColorChoiceRequest request, QWidget* parent = nullptr);

  std::optional<quint32> picked() const { return picked_; }
  // After the dialog closed: the picked colour, 0 for the reset, nothing when cancelled.
  std::optional<quint32> answer() const { return answer_; }
  QLineEdit* hexField() const { return hex_; }
  QLabel* errorLabel() const { return error_; }
  ColorWheel* wheel() const { return wheel_; }
  QPushButton* useButton() const { return use_; }
  const std::vector<ColorSwatch*>& swatches() const { return swatches_; }

 private:
  void pick(quint32 argb, bool showInField);
  void typed(const QString& text);
  void showPreview();

  ColorChoiceRequest request_;
  std::optional<quint32> picked_;
  std::optional<quint32> answer_;
  ColorWheel* wheel_;
  QLineEdit* hex_;
  QLabel* error_;
  QPushButton* use_;
  QVBoxLayout* previewBox_;
  std::vector<ColorSwatch*> swatches_;
};

// Blocks until the user closes it; 0 means "back to the default", nothing means cancelled.
std::optional<quint32> runColorChoiceDialog(QWidget* parent, const ColorChoiceRequest& request);

}  // namespace tolvara
