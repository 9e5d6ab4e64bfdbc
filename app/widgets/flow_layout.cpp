#include "widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace tolvara {

FlowLayout::FlowLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (auto* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const auto* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, false);
}

int FlowLayout::arrange(const QRect& rect, bool measureOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  const bool centred = alignment().testFlag(Qt::AlignHCenter);
  int y = area.y();
  int rowHeight = 0;
  int rowWidth = 0;
  std::vector<std::pair<QLayoutItem*, QSize>> row;
  // A row is placed once it is known whole: a centred row needs its width.
  const auto placeRow = [&] {
    if (!measureOnly) {
      int x = area.x() + (centred ? std::max(0, (area.width() - rowWidth) / 2) : 0);
      for (const auto& [item, hint] : row) {
        item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing_;
      }
    }
    row.clear();
  };
  for (auto* item : items_) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    if (!row.empty() && area.x() + rowWidth + spacing_ + hint.width() > area.right() + 1) {
      placeRow();
      y += rowHeight + runSpacing_;
      rowHeight = 0;
    }
    rowWidth = row.empty() ? hint.width() : rowWidth + spacing_ + hint.width();
    row.emplace_back(item, hint);
    rowHeight = std::max(rowHeight, hint.height());
  }
  placeRow();
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace tolvara
