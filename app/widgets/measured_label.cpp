#include "widgets/measured_label.h"

#include <QEvent>
#include <QResizeEvent>
#include <algorithm>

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

void MeasuredLabel::holdHeight(int cap) {
  holding_ = true;
  cap_ = cap;
  // Until its first layout the label is measured as any other, within the cap.
  if (!laidOut_) setMaximumHeight(cap);
  fitHeldHeight();
}

void MeasuredLabel::setHeldText(const QString& text) {
  if (text == this->text()) return;
  // With a fixed height a new text asks for no layout; the height changes only when it must.
  setText(text);
  fitHeldHeight();
}

void MeasuredLabel::fitHeldHeight() {
  if (!holding_ || !laidOut_) return;
  const int wanted = heightForWidth(width());
  const int height = std::min(cap_, wanted >= 0 ? wanted : sizeHint().height());
  if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
}

void MeasuredLabel::changeEvent(QEvent* event) {
  // Font, style sheet, palette or direction: any of them can change how the text wraps.
  heights_.clear();
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitHeldHeight();
}

void MeasuredLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (!holding_ || (laidOut_ && event->size().width() == event->oldSize().width())) return;
  laidOut_ = true;
  fitHeldHeight();
}

}  // namespace tolvara
