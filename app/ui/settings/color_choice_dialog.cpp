#include "ui/settings/color_choice_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>

#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/color_wheel.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"

namespace tolvara {

const std::vector<quint32>& accentSwatches() {
  static const std::vector<quint32> swatches{
      0xFF7D00FF, 0xFF5B3CC4, 0xFF3F51B5, 0xFF1677FF, 0xFF0288D1, 0xFF00838F,
      0xFF0F9F6E, 0xFF2E7D32, 0xFF7CB342, 0xFFF9A825, 0xFFC77800, 0xFFEF6C00,
      0xFFF2542D, 0xFFD32F2F, 0xFFD6338A, 0xFF8E24AA, 0xFF6D4C41, 0xFF546E7A};
  return swatches;
}

const std::vector<quint32>& navigationChromeSwatches() {
  static const std::vector<quint32> swatches = [] {
    std::vector<quint32> out{kBrandChromeColor};
    for (const quint32 c : accentSwatches()) out.push_back(c);
    out.push_back(0xFF000000);
    out.push_back(0xFFFFFFFF);
    return out;
  }();
  return swatches;
}

// ---- ColorChoiceDialog ----------------------------------------------------------------------

ColorChoiceDialog::ColorChoiceDialog(ColorChoiceRequest request, QWidget* parent)
    : QDialog(parent), request_(std::move(request)), picked_(request_.initial) {
  setObjectName(QStringLiteral("color-choice-dialog"));
  setWindowTitle(request_.title);
  const QWidget* top = parent ? parent->window() : nullptr;
  const bool compact = isCompactWidth(top ? top->width() : 1024);

  auto* outer = new QVBoxLayout(this);
  auto* title = new QLabel(request_.title, this);
  title->setFont(currentTheme().text.titleLarge.font());
  outer->addWidget(title);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setMaximumWidth(440);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* message = new QLabel(request_.message, content);
  message->setWordWrap(true);
  message->setFont(currentTheme().text.bodySmall.font());
  setTextTone(message, TextTone::muted);
  column->addWidget(message);

  wheel_ = new ColorWheel(QColor::fromRgba(picked_.value_or(0xFFFFFFFF)), content);
  wheel_->setObjectName(QStringLiteral("color-choice-wheel"));
  wheel_->setFixedWidth(compact ? 180 : 164);
  auto* side = new QWidget(content);
  auto* sideColumn = new QVBoxLayout(side);
  sideColumn->setContentsMargins(0, 0, 0, 0);
  sideColumn->setSpacing(12);
  auto* hexLabel = new QLabel(QStringLiteral("Hex color"), side);
  hexLabel->setFont(currentTheme().text.labelMedium.font());
  sideColumn->addWidget(hexLabel);
  hex_ = new QLineEdit(picked_ ? hexColor(QColor::fromRgba(*picked_)) : QString(), side);
  hex_->setObjectName(QStringLiteral("color-choice-hex"));
  hex_->setPlaceholderText(QStringLiteral("#7D00FF"));
  hex_->setMaxLength(7);
  hex_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#0-9a-fA-F]*")), hex_));
  sideColumn->addWidget(hex_);
  error_ = new QLabel(side);
  error_->setObjectName(QStringLiteral("color-choice-error"));
  error_->setFont(currentTheme().text.bodySmall.font());
  setTextTone(error_, TextTone::danger);
  error_->setVisible(false);
  sideColumn->addWidget(error_);
  auto* swatchBox = new QWidget(side);
  auto* flow = new FlowLayout(swatchBox, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const quint32 c : request_.swatches) {
    const QString label = hexColor(QColor::fromRgba(c));
    auto* swatch = new ColorSwatch(c, swatchBox);
    swatch->setRingWhenChosen(true);
    swatch->setLabel(label);
    swatch->setChosen(picked_ == c);
    swatch->setObjectName(QStringLiteral("color-choice-swatch-") + label.mid(1));
    connect(swatch, &QAbstractButton::clicked, this, [this, c] { pick(c, true); });
    swatches_.push_back(swatch);
    flow->addWidget(swatch);
  }
  sideColumn->addWidget(swatchBox);
  if (compact) {
    column->addWidget(wheel_, 0, Qt::AlignHCenter);
    column->addWidget(side);
  } else {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(wheel_, 0, Qt::AlignTop);
    row->addWidget(side, 1);
    column->addLayout(row);
  }
  previewBox_ = new QVBoxLayout;
  previewBox_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(previewBox_);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  if (request_.resetLabel) {
    auto* reset = makeTextButton(*request_.resetLabel, std::nullopt, this);
    reset->setObjectName(QStringLiteral("color-choice-reset"));
    connect(reset, &QPushButton::clicked, this, [this] {
      answer_ = 0;
      accept();
    });
    actions->addWidget(reset);
  }
  actions->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("color-choice-cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] {
    answer_.reset();
    reject();
  });
  actions->addWidget(cancel);
  use_ = makeFilledButton(QStringLiteral("Use this color"), std::nullopt, this);
  use_->setObjectName(QStringLiteral("color-choice-use"));
  connect(use_, &QPushButton::clicked, this, [this] {
    if (!picked_) return;
    answer_ = picked_;
    accept();
  });
  actions->addWidget(use_);
  outer->addLayout(actions);

  connect(wheel_, &ColorWheel::colorChanged, this,
          [this](const QColor& c, bool) { pick(c.rgba() | 0xFF000000u, true); });
  connect(hex_, &QLineEdit::textEdited, this, &ColorChoiceDialog::typed);
  use_->setEnabled(picked_.has_value());
  showPreview();
  resize(compact ? 360 : 520, sizeHint().height());
}

void ColorChoiceDialog::pick(quint32 argb, bool showInField) {
  picked_ = argb;
  error_->setVisible(false);
  error_->clear();
  if (showInField) {
    hex_->setText(hexColor(QColor::fromRgba(argb)));
    hex_->setCursorPosition(static_cast<int>(hex_->text().size()));
  }
  if (wheel_->color().rgb() != QColor::fromRgba(argb).rgb()) {
    const QSignalBlocker quiet(wheel_);
    wheel_->setColor(QColor::fromRgba(argb));
  }
  for (auto* s : swatches_) s->setChosen(s->argb() == argb);
  use_->setEnabled(true);
  showPreview();
}

void ColorChoiceDialog::typed(const QString& text) {
  if (const auto colour = parseHexColor(text)) {
    pick(*colour, false);
    return;
  }
  // An unfinished code keeps the colour picked before it.
  const bool empty = text.trimmed().isEmpty();
  error_->setText(empty ? QString() : QStringLiteral("Use six hex digits, like #7D00FF."));
  error_->setVisible(!empty);
}

void ColorChoiceDialog::showPreview() {
  clearLayout(previewBox_);
  if (!request_.preview || !picked_) return;
  if (QWidget* sample = request_.preview(*picked_)) previewBox_->addWidget(sample);
}

std::optional<quint32> runColorChoiceDialog(QWidget* parent, const ColorChoiceRequest& request) {
  ColorChoiceDialog dialog(request, parent ? parent->window() : nullptr);
  dialog.exec();
  return dialog.answer();
}

}  // namespace tolvara
