// Choosing a colour from nine presets, from the wheel in a dialog, or by its six hex digits.
// Values are 32-bit ARGB; every colour chosen here is opaque.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace tolvara {

inline constexpr std::array<quint32, 9> kPresetSwatches = {
    0xFFFFFFFF, 0xFF000000, 0xFFFFFF00, 0xFF7D00FF, 0xFFFF3B30,
    0xFFFF9500, 0xFF34C759, 0xFF0A84FF, 0xFFFF2D55,
};

// The colour of exactly six hex digits (no "#"), opaque; nothing for anything else.
std::optional<quint32> colorFromHexDigits(const QString& digits);

// One preset: a circle (a square under square corners) with a 1-pixel outline.
class ColorSwatch : public QAbstractButton {
  Q_OBJECT
 public:
  ColorSwatch(quint32 argb, QWidget* parent = nullptr);
  quint32 argb() const { return argb_; }
  // Another colour for the same swatch; its name and label stay.
  void setArgb(quint32 argb);
  // A name for the colour (tooltip and screen readers) in place of its code.
  void setLabel(const QString& label);
  // Marks the chosen swatch with a ring around it as well as the check (the settings' colour
  // rows), instead of only the check.
  void setRingWhenChosen(bool ring) { ring_ = ring; }
  void setChosen(bool chosen);
  bool chosen() const { return isChecked(); }
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  quint32 argb_;
  bool ring_ = false;
};

class ColorSwatchField : public QWidget {
  Q_OBJECT
 public:
  explicit ColorSwatchField(std::optional<quint32> value, QWidget* parent = nullptr);

  std::optional<quint32> value() const { return value_; }
  // An outside change: the swatches and the hex field follow it.
  void setValue(std::optional<quint32> value);

  const std::vector<ColorSwatch*>& swatches() const { return swatches_; }
  QLineEdit* hexField() const { return hex_; }
  QPushButton* customButton() const { return custom_; }

  static QString swatchKey(quint32 argb);
  // Wide enough for the nine presets in one row.
  QSize sizeHint() const override;

 Q_SIGNALS:
  void changed(quint32 argb);

 private:
  void choose(quint32 argb);
  void showValue();
  void openCustomColour();

  std::optional<quint32> value_;
  std::vector<ColorSwatch*> swatches_;
  QLineEdit* hex_;
  QPushButton* custom_;
};

// The wheel in a dialog with "Cancel" and "Use this colour"; the opaque colour chosen, or
// nothing when cancelled.
std::optional<quint32> pickCustomColour(QWidget* parent, quint32 initial);

}  // namespace tolvara
