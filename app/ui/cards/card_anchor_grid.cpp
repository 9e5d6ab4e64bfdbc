#include "ui/cards/card_anchor_grid.h"

#include <QGridLayout>
#include <QPainter>

#include "theme/theme.h"

namespace tolvara {

CardAnchorCell::CardAnchorCell(CardAnchor anchor, bool current, QWidget* parent)
    : QAbstractButton(parent), anchor_(anchor) {
  const std::string_view name = enumName(anchor);
  const std::string_view label = enumLabel(anchor);
  setObjectName(QStringLiteral("card-anchor-") +
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  const QString shown = QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
  setToolTip(shown);
  setAccessibleName(shown);
  setCheckable(true);
  setChecked(current);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void CardAnchorCell::paintEvent(QPaintEvent*) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool current = isChecked();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = Radii::circular(6);
  p.setPen(QPen(current ? tl.accent : (hasFocus() ? tl.accent : tl.border), 1));
  p.setBrush(current ? tl.selectedFill() : (underMouse() ? tl.surfaceHover : tl.surface));
  p.drawRoundedRect(box, r, r);
  // The dot sits where the place is within the cell: 0.6 of the way from the middle to an edge.
  const double column = cardAnchorColumn(anchor_) - 1;
  const double row = cardAnchorRow(anchor_) - 1;
  const QPointF centre(width() / 2.0 + column * 0.6 * (width() - 8) / 2.0,
                       height() / 2.0 + row * 0.6 * (height() - 8) / 2.0);
  const QRectF dot(centre.x() - 4, centre.y() - 4, 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(current ? tl.onAccent : tl.textMuted);
  const double dr = Radii::circular(4);
  p.drawRoundedRect(dot, dr, dr);
}

CardAnchorGrid::CardAnchorGrid(CardAnchor current, std::function<void(CardAnchor)> chosen,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("card-anchor-grid"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  for (int i = 0; i < 9; ++i) {
    const auto anchor = static_cast<CardAnchor>(i);
    auto* cell = new CardAnchorCell(anchor, anchor == current, this);
    grid->addWidget(cell, cardAnchorRow(anchor), cardAnchorColumn(anchor));
    connect(cell, &QAbstractButton::clicked, this, [chosen, anchor] { chosen(anchor); });
  }
  setFixedSize(128, 3 * 32 + 2 * 4);
}

}  // namespace tolvara
