#include "widgets/measured_label.h"

#include <QEvent>

namespace tolvara {

int MeasuredLabel::heightForWidth(int width) const {
  const Setting setting{textFormat(), wordWrap(), margin(), indent()};
  if (measured_ != text() || setting_ != setting || heights_.size() > 16) {
    heights_.clear();
    measured_ = text();
    setting_ = setting;
  }
  if (const auto known = heights_.find(width); known != heights_.end()) return known->second;
  const int height = QLabel::heightForWidth(width);
  heights_.emplace(width, height);
  return height;
}

void MeasuredLabel::changeEvent(QEvent* event) {
  // Font, style sheet, palette or direction: any of them can change how the text wraps.
  heights_.clear();
  QLabel::changeEvent(event);
}

}  // namespace tolvara
