#include "ui/cards/card_designer_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "theme/theme.h"
#include "widgets/color_swatch_field.h"
#include "widgets/flow_layout.h"
#include "widgets/selection_marks.h"
#include "widgets/switch_field.h"
#include "widgets/text_label.h"

namespace tolvara {

namespace {

constexpr int kRowLabelWidth = 104;
constexpr int kValueTextWidth = 52;

// The controls column scrolls; a wheel turned over a slider scrolls it instead of changing the
// design under the pointer.
class ColumnSlider : public QSlider {
 public:
  using QSlider::QSlider;

 protected:
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

QLabel* rowLabel(const QString& text, QWidget* parent) {
  auto* label = makeTextLabel(text, currentTheme().text.bodyMedium, currentTheme().tl.text, parent);
  label->setWordWrap(false);
  label->setFixedWidth(kRowLabelWidth);
  return label;
}

}  // namespace

double roundedTo(double value, int decimals) {
  const double scale = std::pow(10.0, std::clamp(decimals, 0, 2));
  return std::round(value * scale) / scale;
}

QString pixelsText(double value) {
  return QString::number(std::lround(value));
}

QString percentText(double value) {
  return QString::number(std::lround(value * 100)) + QStringLiteral("%");
}

QString degreesText(double value) {
  return QString::number(std::lround(value)) + QStringLiteral("°");
}

std::uint32_t withAlphaOf(std::uint32_t colour, std::uint32_t alphaFrom) {
  return (alphaFrom & 0xFF000000u) | (colour & 0x00FFFFFFu);
}

std::uint32_t withOpacity(std::uint32_t colour, double opacity) {
  const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
  return (alpha << 24) | (colour & 0x00FFFFFFu);
}

QLabel* addCardSectionLabel(QVBoxLayout* column, const QString& text) {
  column->addSpacing(16);
  auto* label = makeTextLabel(text, currentTheme().text.labelLarge, currentTheme().tl.text);
  column->addWidget(label);
  column->addSpacing(8);
  return label;
}

QLabel* addCardMutedLine(QVBoxLayout* column, const QString& text) {
  auto* label = makeTextLabel(text, currentTheme().text.bodySmall, currentTheme().tl.textMuted);
  column->addWidget(label);
  return label;
}

TlSwitchField* addCardSwitch(QVBoxLayout* column, const QString& label, bool value,
                             std::function<void(bool)> changed, const QString& subtitle,
                             const QString& key) {
  auto* row = new TlSwitchField(label, subtitle, value);
  row->setPlain(true);
  row->layout()->setContentsMargins(0, 4, 0, 4);
  if (!key.isEmpty()) row->setObjectName(key);
  QObject::connect(row, &TlSwitchField::changed, row, std::move(changed));
  column->addWidget(row);
  return row;
}

CardSliderRow::CardSliderRow(CardSliderSpec spec, std::function<void(double)> changed,
                             QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)) {
  setAccessibleName(spec_.label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(8);
  row->addWidget(rowLabel(spec_.label, this));
  slider_ = new ColumnSlider(Qt::Horizontal, this);
  if (!spec_.key.isEmpty()) slider_->setObjectName(spec_.key);
  slider_->setAccessibleName(spec_.label);
  slider_->setRange(0, positionOf(spec_.max));
  slider_->setSingleStep(1);
  slider_->setPageStep(std::max(1, slider_->maximum() / 10));
  const double shown = std::clamp(spec_.value, spec_.min, spec_.max);
  slider_->setValue(positionOf(shown));
  row->addWidget(slider_, 1);
  value_ = makeTextLabel(spec_.text(shown), currentTheme().text.labelLarge,
                         currentTheme().tl.textMuted, this);
  value_->setWordWrap(false);
  value_->setFixedWidth(kValueTextWidth);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(value_);
  slider_->setToolTip(value_->text());
  connect(slider_, &QSlider::valueChanged, this, [this, changed = std::move(changed)] {
    const double now = value();
    value_->setText(spec_.text(now));
    slider_->setToolTip(value_->text());
    changed(now);
  });
}

int CardSliderRow::positionOf(double value) const {
  return static_cast<int>(std::lround((value - spec_.min) / spec_.step));
}

double CardSliderRow::value() const {
  return std::clamp(spec_.min + slider_->value() * spec_.step, spec_.min, spec_.max);
}

void CardSliderRow::moveTo(double value) {
  slider_->setValue(positionOf(std::clamp(value, spec_.min, spec_.max)));
}

CardSliderRow* addCardSlider(QVBoxLayout* column, CardSliderSpec spec,
                             std::function<void(double)> changed) {
  auto* row = new CardSliderRow(std::move(spec), std::move(changed));
  column->addWidget(row);
  return row;
}

QWidget* addCardChips(QVBoxLayout* column, const std::vector<CardChip>& chips) {
  auto* wrap = new QWidget;
  auto* flow = new FlowLayout(wrap, 4, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const CardChip& chip : chips) {
    auto* pill = new OptionPill(chip.label, chip.selected, chip.icon, chip.tooltip, wrap);
    pill->setObjectName(chip.key);
    QObject::connect(pill, &QAbstractButton::clicked, pill, chip.chosen);
    flow->addWidget(pill);
  }
  column->addWidget(wrap);
  return wrap;
}

ColorSwatchField* addCardColor(QVBoxLayout* column, const QString& label, std::uint32_t argb,
                               std::function<void(std::uint32_t)> changed) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 4);
  line->setSpacing(8);
  line->addWidget(rowLabel(label, row), 0, Qt::AlignTop);
  auto* field = new ColorSwatchField(argb | 0xFF000000u, row);
  field->setAccessibleName(label);
  line->addWidget(field, 1);
  QObject::connect(
      field, &ColorSwatchField::changed, field,
      [changed = std::move(changed)](quint32 chosen) { changed(chosen | 0xFF000000u); });
  column->addWidget(row);
  return field;
}

void addCardColorWithOpacity(QVBoxLayout* column, const QString& label, std::uint32_t argb,
                             std::function<void(std::uint32_t)> changed) {
  // Both rows change one value; each keeps the part the other one set last.
  auto shown = std::make_shared<std::uint32_t>(argb);
  addCardColor(column, label, argb, [shown, changed](std::uint32_t chosen) {
    *shown = withAlphaOf(chosen, *shown);
    changed(*shown);
  });
  addCardSlider(
      column, {QStringLiteral("Opacity"), ((argb >> 24) & 0xFFu) / 255.0, 0, 1, 0.01, percentText},
      [shown, changed](double opacity) {
        *shown = withOpacity(*shown, opacity);
        changed(*shown);
      });
}

}  // namespace tolvara
