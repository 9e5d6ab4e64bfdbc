#include "ui/accounts/accounts_page_parts.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/page_layout.h"
#include "widgets/toast.h"

namespace tolvara {

bool AccountScreensHooks::ask(QWidget* parent, const QString& title, const QString& message,
                              const QString& confirmLabel) const {
  if (confirm) return confirm(parent, title, message, confirmLabel);
  return confirmDialog(parent, title, message, confirmLabel, true);
}

void AccountScreensHooks::copy(const QString& text) const {
  if (copyText) {
    copyText(text);
    return;
  }
  if (auto* clipboard = QApplication::clipboard()) clipboard->setText(text);
}

AccountsPageHeader::AccountsPageHeader(const QString& eyebrow, const QString& title,
                                       QWidget* parent)
    : QWidget(parent) {
  const TlColors& tl = currentTheme().tl;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  auto* eyebrowLabel = new QLabel(eyebrow.toUpper(), this);
  eyebrowLabel->setObjectName(QStringLiteral("page-eyebrow"));
  eyebrowLabel->setTextFormat(Qt::PlainText);
  eyebrowLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;"
                                             " letter-spacing: 1.6px;")
                                  .arg(hexColor(tl.textMuted)));
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("page-title"));
  title_->setTextFormat(Qt::PlainText);
  QFont display(QStringLiteral("Bricolage"));
  display.setPixelSize(32);
  display.setWeight(QFont::Bold);
  title_->setFont(display);
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  subtitle_ = accountsLabel({}, true, 14, 400, this);
  subtitle_->setObjectName(QStringLiteral("page-subtitle"));
  subtitle_->setWordWrap(true);
  text->addWidget(eyebrowLabel);
  text->addSpacing(6);
  text->addWidget(title_);
  text->addSpacing(4);
  text->addWidget(subtitle_);
  row->addLayout(text, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  row->addLayout(actions_);
  row->setAlignment(actions_, Qt::AlignBottom);
}

void AccountsPageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

QWidget* accountsSectionHeader(const QString& title, const QString& subtitle, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* titleLabel = accountsLabel(title, false, 17, 700, box);
  titleLabel->setObjectName(QStringLiteral("section-title"));
  column->addWidget(titleLabel);
  if (!subtitle.isEmpty()) {
    auto* sub = accountsLabel(subtitle, true, 13, 400, box);
    sub->setObjectName(QStringLiteral("section-subtitle"));
    sub->setWordWrap(true);
    column->addWidget(sub);
  }
  return box;
}

QLabel* accountsLabel(const QString& text, bool muted, double size, int weight, QWidget* parent) {
  const TlColors& tl = currentTheme().tl;
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;"
                                      " background: transparent; border: none;")
                           .arg(hexColor(muted ? tl.textMuted : tl.text))
                           .arg(size)
                           .arg(weight));
  return label;
}

namespace {

// Paints its text on one line, elided at the right.
class AccountsElision : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* label = static_cast<QLabel*>(watched);
    QPainter p(label);
    p.setFont(label->font());
    p.setPen(label->palette().color(label->foregroundRole()));
    const QRect box = label->contentsRect();
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               label->fontMetrics().elidedText(label->text(), Qt::ElideRight, box.width()));
    return true;
  }
};

}  // namespace

void accountsElide(QLabel* label) {
  label->setWordWrap(false);
  label->setMinimumWidth(24);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setToolTip(label->text());
  label->installEventFilter(new AccountsElision(label));
}

QLayout* accountsCentred(QLabel* label, int maxWidth) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  label->setMaximumWidth(maxWidth);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addStretch(1);
  row->addWidget(label, 100);
  row->addStretch(1);
  return row;
}

QWidget* accountsDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_StyledBackground);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(hexColor(currentTheme().tl.divider)));
  return line;
}

QPushButton* accountsOutlinedButton(const QString& label, QWidget* parent) {
  const TlColors& tl = currentTheme().tl;
  auto* b = new QPushButton(label, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(36);
  b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent;"
                                  " border: 1px solid %2; border-radius: %3px;"
                                  " padding: 0 14px; font-weight: 600; }"
                                  " QPushButton:hover { background: %4; }"
                                  " QPushButton:disabled { color: %5; }")
                       .arg(hexColor(tl.text), hexColor(tl.borderStrong))
                       .arg(Radii::circular(10))
                       .arg(hexColor(tl.surfaceHover), hexColor(tl.textFaint)));
  return b;
}

AccountsSwitch::AccountsSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void AccountsSwitch::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn at 82 % of the full switch, centred.
  const QSizeF full(38, 22);
  const QRectF track(QPointF((width() - full.width()) / 2.0, (height() - full.height()) / 2.0),
                     full);
  QColor fill = isChecked() ? tl.selectedFill() : tl.surfaceSunken;
  if (!isEnabled()) fill.setAlphaF(0.45);
  p.setPen(isChecked() ? Qt::NoPen : QPen(tl.borderStrong, 1));
  p.setBrush(fill);
  const double radius = Radii::circular(track.height() / 2);
  p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  const double knob = track.height() - 6;
  const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
  QColor knobColor = isChecked() ? QColor(Qt::white) : tl.textMuted;
  if (!isEnabled()) knobColor.setAlphaF(0.6);
  p.setPen(Qt::NoPen);
  p.setBrush(knobColor);
  const double knobRadius = Radii::circular(knob / 2);
  p.drawRoundedRect(QRectF(x, track.top() + 3, knob, knob), knobRadius, knobRadius);
}

AccountsToggleRow::AccountsToggleRow(const QString& label, bool value, bool active, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 12, 4);
  label_ = accountsLabel(label, false, 13.5, 500, this);
  label_->setObjectName(QStringLiteral("toggle-label"));
  row->addWidget(label_, 1);
  switch_ = new AccountsSwitch(this);
  switch_->setObjectName(QStringLiteral("toggle-switch"));
  switch_->setChecked(value);
  switch_->setEnabled(active);
  row->addWidget(switch_);
  connect(switch_, &QAbstractButton::clicked, this,
          [this](bool checked) { Q_EMIT toggled(checked); });
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AccountsToggleRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && switch_->isEnabled() && rect().contains(event->pos())) {
    switch_->setChecked(!switch_->isChecked());
    Q_EMIT toggled(switch_->isChecked());
  }
  QWidget::mouseReleaseEvent(event);
}

AccountsTileGrid::AccountsTileGrid(int minTile, int spacing, int maxColumns, QWidget* parent)
    : QWidget(parent), minTile_(minTile), spacing_(spacing), maxColumns_(maxColumns) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(spacing);
  grid_->setVerticalSpacing(spacing);
}

void AccountsTileGrid::addTile(QWidget* tile) {
  tile->setParent(this);
  tiles_.push_back(tile);
  columns_ = 0;
  arrange(width() > 0 ? width() : minTile_);
}

void AccountsTileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width());
}

void AccountsTileGrid::arrange(int width) {
  const int columns = std::max(1, responsiveGridColumns(width, minTile_, spacing_, maxColumns_));
  if (columns == columns_) return;
  columns_ = columns;
  for (QWidget* tile : tiles_) grid_->removeWidget(tile);
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    grid_->addWidget(tiles_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                     Qt::AlignTop);
    tiles_[i]->show();
  }
  for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

}  // namespace tolvara
