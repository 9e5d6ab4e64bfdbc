#include "widgets/page_layout.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "theme/theme.h"

namespace tolvara {

int pageGutters(int width) {
  if (width < 720) return 16;
  if (width < 1180) return 24;
  return 40;
}

int pageTopPadding(int width, bool dense) {
  if (width < 720) return 16;
  return dense ? 24 : 40;
}

int responsiveGridColumns(double width, double minTileWidth, double spacing, int maxColumns) {
  const int fit = static_cast<int>(std::floor((width + spacing) / (minTileWidth + spacing)));
  return std::clamp(fit, 1, std::max(1, maxColumns));
}

double responsiveGridTileWidth(double width, double spacing, int columns) {
  return (width - spacing * (columns - 1)) / columns;
}

PageBody::PageBody(int maxWidth, QWidget* parent) : QScrollArea(parent), maxWidth_(maxWidth) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  auto* outer = new QWidget;
  outer->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(outer);
  row->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(outer);
  content_->setObjectName(QStringLiteral("page-body-content"));
  content_->setMaximumWidth(maxWidth_);
  column_ = new QVBoxLayout(content_);
  column_->setSpacing(0);
  row->addStretch(0);
  row->addWidget(content_, 1);
  row->addStretch(0);
  setWidget(outer);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  relayout();
}

void PageBody::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  relayout();
}

void PageBody::relayout() {
  const int w = window() ? window()->width() : width();
  const int gutter = pageGutters(w);
  const int top = pageTopPadding(w, currentTheme().dense);
  const int available = width();
  const int side = std::max(gutter, (available - maxWidth_) / 2);
  column_->setContentsMargins(0, top, 0, 24);
  widget()->layout()->setContentsMargins(side, 0, side, 0);
  content_->setMaximumWidth(maxWidth_);
}

}  // namespace tolvara
