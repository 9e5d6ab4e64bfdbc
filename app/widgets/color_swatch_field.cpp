#include "widgets/color_swatch_field.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/color_wheel.h"
#include "widgets/flow_layout.h"
#include "widgets/selection_marks.h"

namespace tolvara {

std::optional<quint32> colorFromHexDigits(const QString& digits) {
  static const QRegularExpression sixHex(QStringLiteral("^[0-9a-fA-F]{6}$"));
  if (!sixHex.match(digits).hasMatch()) return std::nullopt;
  return 0xFF000000u | digits.toUInt(nullptr, 16);
}

ColorSwatch::ColorSwatch(quint32 argb, QWidget* parent) : QAbstractButton(parent), argb_(argb) {
  setObjectName(ColorSwatchField::swatchKey(argb));
  const QString hex = hexColor(QColor::fromRgba(argb));
  setAccessibleName(hex);
  setToolTip(hex);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void ColorSwatch::setLabel(const QString& label) {
  setToolTip(label);
  setAccessibleName(label);
}

void ColorSwatch::setArgb(quint32 argb) {
  if (argb == argb_) return;
  argb_ = argb;
  update();
}

void ColorSwatch::setChosen(bool chosen) {
  setChecked(chosen);
  update();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  const QColor colour = QColor::fromRgba(argb_);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (ring_) {
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double ro = Radii::circular(outer.width() / 2);
    // The outer ring says chosen (text colour) or focused (accent); a chosen swatch with the
    // focus takes the focus ring outside and its chosen ring round the colour itself.
    if (hasFocus()) {
      paintFocusRing(p, QRectF(rect()), ro);
    } else if (isChecked()) {
      p.setPen(QPen(tl.text, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(outer, ro, ro);
    }
    const bool chosenAndFocused = isChecked() && hasFocus();
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double ri = Radii::circular(inner.width() / 2);
    p.setPen(chosenAndFocused ? QPen(tl.text, 2) : QPen(tl.border, 1));
    p.setBrush(colour);
    p.drawRoundedRect(inner, ri, ri);
    if (isChecked()) paintSwatchCheck(p, inner, colour, 14);
    return;
  }
  const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
  const double r = Radii::circular(box.width() / 2);
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 2));
    p.setBrush(Qt::NoBrush);
    const double fr = Radii::circular(width() / 2.0);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), fr, fr);
  }
  p.setPen(QPen(tl.borderStrong, 1));
  p.setBrush(colour);
  p.drawRoundedRect(box, r, r);
  if (isChecked()) paintSwatchCheck(p, box, colour, 16);
}

QString ColorSwatchField::swatchKey(quint32 argb) {
  return QStringLiteral("color-swatch-") + hexColor(QColor::fromRgba(argb)).mid(1);
}

ColorSwatchField::ColorSwatchField(std::optional<quint32> value, QWidget* parent)
    : QWidget(parent), value_(value) {
  setObjectName(QStringLiteral("color-swatch-field"));
  const TlColors& tl = currentTheme().tl;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* swatchRow = new QWidget(this);
  auto* flow = new FlowLayout(swatchRow, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  for (quint32 argb : kPresetSwatches) {
    auto* swatch = new ColorSwatch(argb, swatchRow);
    flow->addWidget(swatch);
    swatches_.push_back(swatch);
    connect(swatch, &QAbstractButton::clicked, this, [this, argb] { choose(argb); });
  }
  column->addWidget(swatchRow);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  custom_ = makeTextButton(QStringLiteral("Custom colour"), TlIcon::palette, this);
  custom_->setObjectName(QStringLiteral("color-custom"));
  connect(custom_, &QPushButton::clicked, this, &ColorSwatchField::openCustomColour);
  row->addWidget(custom_);
  row->addStretch(1);
  auto* hash = new QLabel(QStringLiteral("#"), this);
  hash->setFont(monoFont(13));
  hash->setProperty("tlRole", QStringLiteral("muted"));
  hex_ = new QLineEdit(this);
  hex_->setObjectName(QStringLiteral("color-hex"));
  hex_->setAccessibleName(QStringLiteral("Hex colour"));
  hex_->setFont(monoFont(13));
  hex_->setMaxLength(6);
  hex_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F]*")), hex_));
  hex_->setFixedWidth(96);
  hex_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                     " border-radius: %4px; padding: 4px 8px; }"
                                     " QLineEdit:focus { border: 1px solid %5; }")
                          .arg(hexColor(tl.surface), hexColor(tl.text), hexColor(tl.border))
                          .arg(Radii::circular(10))
                          .arg(hexColor(tl.accent)));
  connect(hex_, &QLineEdit::textEdited, this, [this](const QString& digits) {
    if (auto argb = colorFromHexDigits(digits)) choose(*argb);
  });
  row->addWidget(hash);
  row->addWidget(hex_);
  column->addLayout(row);
  showValue();
}

QSize ColorSwatchField::sizeHint() const {
  const int presets = static_cast<int>(kPresetSwatches.size());
  const int row = presets * swatches_.front()->sizeHint().width() + (presets - 1) * 6;
  const QSize natural = QWidget::sizeHint();
  return {std::max(natural.width(), row), natural.height()};
}

void ColorSwatchField::setValue(std::optional<quint32> value) {
  if (value == value_) return;
  value_ = value;
  showValue();
}

void ColorSwatchField::choose(quint32 argb) {
  const quint32 opaqueArgb = 0xFF000000u | argb;
  const bool same = value_ == opaqueArgb;
  value_ = opaqueArgb;
  showValue();
  if (!same) Q_EMIT changed(opaqueArgb);
}

void ColorSwatchField::showValue() {
  for (ColorSwatch* swatch : swatches_)
    swatch->setChosen(value_ && (*value_ | 0xFF000000u) == swatch->argb());
  // Follow the value, but leave digits that already say this colour as the user typed them.
  const std::optional<quint32> typed = colorFromHexDigits(hex_->text());
  const bool saysValue = value_ ? typed && *typed == (*value_ | 0xFF000000u) : !typed;
  if (!saysValue) hex_->setText(value_ ? hexColor(QColor::fromRgba(*value_)).mid(1) : QString());
}

void ColorSwatchField::openCustomColour() {
  if (auto chosen = pickCustomColour(this, value_.value_or(0xFF7D00FF))) choose(*chosen);
}

std::optional<quint32> pickCustomColour(QWidget* parent, quint32 initial) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("custom-colour-dialog"));
  dialog.setWindowTitle(QStringLiteral("Custom colour"));
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(16);
  auto* wheel = new ColorWheel(QColor::fromRgba(initial), &dialog);
  column->addWidget(wheel);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("custom-colour-cancel"));
  cancel->setProperty("tlRole", QStringLiteral("text"));
  auto* use = new QPushButton(QStringLiteral("Use this colour"), &dialog);
  use->setObjectName(QStringLiteral("custom-colour-use"));
  use->setProperty("tlRole", QStringLiteral("primary"));
  use->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(use);
  column->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(use, &QPushButton::clicked, &dialog, &QDialog::accept);
  wheel->disc()->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return 0xFF000000u | wheel->color().rgb();
}

}  // namespace tolvara
