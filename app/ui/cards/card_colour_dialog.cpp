#include "ui/cards/card_colour_dialog.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <algorithm>

#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/color_swatch_field.h"
#include "widgets/color_wheel.h"
#include "widgets/flow_layout.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

constexpr quint32 kOpaqueMask = 0xFF000000u;

QString hexOf(quint32 argb) {
  return hexColor(QColor::fromRgba(argb));
}

QString sampleStyle(quint32 argb) {
  return QStringLiteral(
             "QFrame#card-colour-sample { background: %1; border: 1px solid %2;"
             " border-radius: %3px; }")
      .arg(hexOf(argb), hexColor(currentTheme().tl.borderStrong))
      .arg(Radii::circular(10));
}

}  // namespace

std::vector<quint32> CardColourDialog::swatchColours(QColor initial) {
  std::vector<quint32> out{initial.rgba() | kOpaqueMask};
  for (const quint32 preset : kPresetSwatches)
    if (std::find(out.begin(), out.end(), preset) == out.end()) out.push_back(preset);
  return out;
}

CardColourDialog::CardColourDialog(std::optional<QColor> current,
                                   std::optional<QString> defaultLabel, QColor initial,
                                   const QString& title, QWidget* parent)
    : QDialog(parent), colour_((current ? current->rgba() : initial.rgba()) | kOpaqueMask) {
  setObjectName(QStringLiteral("card-colour-dialog"));
  setWindowTitle(title);
  const QWidget* top = parent ? parent->window() : nullptr;
  const bool narrow = (top ? top->width() : 1024) < 600;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 16);
  outer->setSpacing(16);
  auto* heading = plainLabel(new QLabel(title, this));
  heading->setFont(currentTheme().text.titleLarge.font());
  heading->setWordWrap(true);
  outer->addWidget(heading);

  auto* scroll = makeSheetScroll(this, QStringLiteral("card-colour-scroll"));
  auto* content = new QWidget;
  content->setMaximumWidth(440);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* message = plainLabel(new QLabel(
      QStringLiteral("Pick a colour on the wheel or below it, or type its hex code."), content));
  message->setWordWrap(true);
  message->setFont(currentTheme().text.bodySmall.font());
  setTextTone(message, TextTone::muted);
  column->addWidget(message);
  column->addSpacing(16);

  auto* swatchBox = new QWidget(content);
  auto* flow = new FlowLayout(swatchBox, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const quint32 c : swatchColours(initial)) {
    auto* swatch = new ColorSwatch(c, swatchBox);
    swatch->setRingWhenChosen(true);
    swatch->setObjectName(QStringLiteral("card-colour-swatch-") + hexOf(c).mid(1));
    connect(swatch, &QAbstractButton::clicked, this, [this, c] { pick(c); });
    swatches_.push_back(swatch);
    flow->addWidget(swatch);
  }
  column->addWidget(swatchBox);
  column->addSpacing(16);

  wheel_ = new ColorWheel(QColor::fromRgba(colour_), content);
  wheel_->setObjectName(QStringLiteral("card-colour-wheel"));
  const int across = narrow ? 180 : 164;
  wheel_->setFixedWidth(across);
  // The disc and its brightness bar ask for more room than the wheel is given here.
  wheel_->disc()->setFixedSize(across, across);
  wheel_->brightness()->setMinimumWidth(0);
  connect(wheel_, &ColorWheel::colorChanged, this,
          [this](const QColor& c, bool) { pick(c.rgba()); });

  auto* fields = new QWidget(content);
  auto* fieldColumn = new QVBoxLayout(fields);
  fieldColumn->setContentsMargins(0, 0, 0, 0);
  fieldColumn->setSpacing(4);
  auto* hexLabel = plainLabel(new QLabel(QStringLiteral("Hex colour"), fields));
  hexLabel->setFont(currentTheme().text.labelMedium.font());
  fieldColumn->addWidget(hexLabel);
  hex_ = new QLineEdit(hexOf(colour_), fields);
  hex_->setObjectName(QStringLiteral("card-colour-hex"));
  hex_->setAccessibleName(QStringLiteral("Hex colour"));
  hex_->setPlaceholderText(QStringLiteral("#7D00FF"));
  hex_->setMaxLength(7);
  hex_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#0-9a-fA-F]*")), hex_));
  hex_->setFont(monoFont(13));
  connect(hex_, &QLineEdit::textEdited, this, &CardColourDialog::typed);
  connect(hex_, &QLineEdit::returnPressed, this, [this] {
    if (error_.isEmpty()) finish(CardColourAnswer{QColor::fromRgba(colour_)});
  });
  fieldColumn->addWidget(hex_);
  errorLabel_ = plainLabel(new QLabel(fields));
  errorLabel_->setObjectName(QStringLiteral("card-colour-error"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setFont(currentTheme().text.bodySmall.font());
  setTextTone(errorLabel_, TextTone::danger);
  errorLabel_->setVisible(false);
  fieldColumn->addWidget(errorLabel_);
  fieldColumn->addSpacing(12);
  sample_ = new QFrame(fields);
  sample_->setObjectName(QStringLiteral("card-colour-sample"));
  sample_->setFixedHeight(40);
  fieldColumn->addWidget(sample_);
  fieldColumn->addStretch(1);

  if (narrow) {
    column->addWidget(wheel_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(fields);
  } else {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(wheel_, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(0, 14, 0, 0);
    side->addWidget(fields);
    row->addLayout(side, 1);
    column->addLayout(row);
  }
  column->addStretch(1);
  scroll->setWidget(content);
  // Open as tall as the content where the screen allows; scroll only when it does not.
  scroll->setMinimumHeight(std::min(content->sizeHint().height(), 480));
  outer->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  std::vector<QPushButton*> buttons;
  if (current && defaultLabel) {
    auto* none = makeTextButton(*defaultLabel, std::nullopt, this);
    none->setObjectName(QStringLiteral("card-colour-default"));
    connect(none, &QPushButton::clicked, this, [this] { finish(CardColourAnswer{}); });
    buttons.push_back(none);
  }
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("card-colour-cancel"));
  setThemedStyleSheet(cancel, [](const TlColors& tl) {
    return QStringLiteral("color: %1;").arg(hexColor(tl.textMuted));
  });
  connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
  buttons.push_back(cancel);
  auto* use = makeFilledButton(QStringLiteral("Use this colour"), std::nullopt, this);
  use->setObjectName(QStringLiteral("card-colour-use"));
  connect(use, &QPushButton::clicked, this,
          [this] { finish(CardColourAnswer{QColor::fromRgba(colour_)}); });
  buttons.push_back(use);
  for (auto* b : buttons) {
    // Enter belongs to the hex field, which refuses it while its code is wrong.
    b->setAutoDefault(false);
    b->setDefault(false);
    actions->addWidget(b);
  }
  outer->addLayout(actions);

  showColour(colour_);
  resize(narrow ? 360 : 520, sizeHint().height());
}

void CardColourDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CardColourDialog::pick(quint32 argb) {
  colour_ = argb | kOpaqueMask;
  error_.clear();
  hex_->setText(hexOf(colour_));
  hex_->setCursorPosition(static_cast<int>(hex_->text().size()));
  showColour(colour_);
}

void CardColourDialog::typed(const QString& text) {
  if (const auto parsed = parseHexColor(text)) {
    colour_ = *parsed | kOpaqueMask;
    error_.clear();
  } else {
    // An unfinished code keeps the colour picked before it.
    error_ =
        text.trimmed().isEmpty() ? QString() : QStringLiteral("Use six hex digits, like #7D00FF.");
  }
  showColour(colour_);
}

void CardColourDialog::showColour(quint32 argb) {
  errorLabel_->setText(error_);
  errorLabel_->setVisible(!error_.isEmpty());
  if (wheel_->color().rgb() != QColor::fromRgba(argb).rgb()) {
    const QSignalBlocker quiet(wheel_);
    wheel_->setColor(QColor::fromRgba(argb));
  }
  for (auto* s : swatches_) s->setChosen(s->argb() == argb);
  sample_->setStyleSheet(sampleStyle(argb));
  sample_->setAccessibleName(QStringLiteral("The colour picked, ") + hexOf(argb));
}

void CardColourDialog::finish(std::optional<CardColourAnswer> answer) {
  answer_ = std::move(answer);
  if (answer_)
    accept();
  else
    reject();
}

std::optional<CardColourAnswer> showCardColourDialog(QWidget* parent, std::optional<QColor> current,
                                                     const std::optional<QString>& defaultLabel,
                                                     QColor initial, const QString& title) {
  CardColourDialog dialog(current, defaultLabel, initial, title,
                          parent ? parent->window() : nullptr);
  dialog.exec();
  return dialog.answer();
}

}  // namespace tolvara
