// The rows every control group of the card designer is made of: section labels, muted notes,
// switches, sliders with their value text, choice chips and colour rows, plus the rounding and
// value texts the groups share.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "theme/icons.h"
#include "util/enum_names.h"

class QLabel;
class QSlider;
class QVBoxLayout;

namespace tolvara {

class ColorSwatchField;
class TlSwitchField;

// The value rounded to 0, 1 or 2 decimals, as the design stores it.
[[nodiscard]] double roundedTo(double value, int decimals = 2);
// "48": the value rounded to a whole number.
[[nodiscard]] QString pixelsText(double value);
// "35%": the share as a rounded percentage.
[[nodiscard]] QString percentText(double value);
// "45°".
[[nodiscard]] QString degreesText(double value);

// The colour's red, green and blue with the alpha of `alphaFrom`.
[[nodiscard]] std::uint32_t withAlphaOf(std::uint32_t colour, std::uint32_t alphaFrom);
// The colour with alpha round(opacity × 255), opacity clamped to 0 … 1.
[[nodiscard]] std::uint32_t withOpacity(std::uint32_t colour, double opacity);

// A section label in the label style, 16 above and 8 below.
QLabel* addCardSectionLabel(QVBoxLayout* column, const QString& text);
// A wrapped line in the muted colour.
QLabel* addCardMutedLine(QVBoxLayout* column, const QString& text);

// A switch row: the label, the muted subtitle under it when given, the switch at the end.
TlSwitchField* addCardSwitch(QVBoxLayout* column, const QString& label, bool value,
                             std::function<void(bool)> changed, const QString& subtitle = {},
                             const QString& key = {});

struct CardSliderSpec {
  QString label;
  double value = 0;
  double min = 0;
  double max = 1;
  // The resolution of the slider: each step of the handle moves the value by this much.
  double step = 0.01;
  std::function<QString(double)> text;
  QString key{};
};

// A label 104 wide, the slider and its value text 52 wide. The value is clamped into the range.
// Every move of the handle (a drag included) calls `changed` with the new value; the value text
// follows at once.
class CardSliderRow : public QWidget {
  Q_OBJECT
 public:
  CardSliderRow(CardSliderSpec spec, std::function<void(double)> changed,
                QWidget* parent = nullptr);
  [[nodiscard]] QSlider* slider() const { return slider_; }
  [[nodiscard]] QLabel* valueLabel() const { return value_; }
  [[nodiscard]] double value() const;
  // Moves the handle to the value, as a drag to it would.
  void moveTo(double value);

 private:
  [[nodiscard]] int positionOf(double value) const;
  CardSliderSpec spec_;
  QSlider* slider_;
  QLabel* value_;
};

CardSliderRow* addCardSlider(QVBoxLayout* column, CardSliderSpec spec,
                             std::function<void(double)> changed);

struct CardChip {
  QString key;
  QString label;
  bool selected = false;
  std::function<void()> chosen;
  std::optional<TlIcon> icon{};
  QString tooltip{};
};
// A wrap of choice chips, 4 apart.
QWidget* addCardChips(QVBoxLayout* column, const std::vector<CardChip>& chips);

// Chips over every value of an enumeration in order, keyed `prefix` + "-" + the value's name and
// labelled by its label.
template <typename E>
QWidget* addCardEnumChips(QVBoxLayout* column, E current, std::function<void(E)> chosen,
                          const QString& prefix) {
  std::vector<CardChip> chips;
  for (std::size_t i = 0; i < EnumTraits<E>::names.size(); ++i) {
    const auto value = static_cast<E>(i);
    const std::string_view name = enumName(value);
    const std::string_view label = enumLabel(value);
    chips.push_back({prefix + QStringLiteral("-") +
                         QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                     QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())),
                     value == current, [chosen, value] { chosen(value); }});
  }
  return addCardChips(column, chips);
}

// A label 104 wide and the nine preset swatches, the hex field and the custom colour; the
// colour chosen is opaque.
ColorSwatchField* addCardColor(QVBoxLayout* column, const QString& label, std::uint32_t argb,
                               std::function<void(std::uint32_t)> changed);

// A colour row showing the colour made opaque, then an "Opacity" slider over its alpha. A colour
// chosen keeps the opacity, a new opacity keeps the colour.
void addCardColorWithOpacity(QVBoxLayout* column, const QString& label, std::uint32_t argb,
                             std::function<void(std::uint32_t)> changed);

}  // namespace tolvara
