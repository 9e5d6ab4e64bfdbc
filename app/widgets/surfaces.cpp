#include "widgets/surfaces.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/selection_marks.h"

namespace tolvara {

TlCard::TlCard(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_Hover);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, [this] {
    applyInnerSpacing();
    update();
  });
}

void TlCard::setInnerSpacing(int spacing) {
  innerSpacing_ = spacing;
  applyInnerSpacing();
}

void TlCard::applyInnerSpacing() {
  if (!innerSpacing_) return;
  const int s = currentTheme().dense ? qRound(*innerSpacing_ * 0.75) : *innerSpacing_;
  setContentsMargins(s, s, s, s);
}

void TlCard::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void TlCard::setTappable(bool tappable) {
  tappable_ = tappable;
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TlCard::setBorderColor(std::optional<QColor> color) {
  borderColor_ = color;
  update();
}

void TlCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void TlCard::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void TlCard::mousePressEvent(QMouseEvent* event) {
  if (tappable_ && event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  QFrame::mousePressEvent(event);
}

void TlCard::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_) {
    pressed_ = false;
    update();
  }
  if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->pos()))
    Q_EMIT tapped();
  QFrame::mouseReleaseEvent(event);
}

void TlCard::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(radius_);
  const double w = selected_ ? 2 : 1;
  QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  if (pressed_ && !currentTheme().reduceMotion) {
    // Pressed cards give a little under the pointer.
    const double inset = std::min(box.width(), box.height()) * 0.01;
    box.adjust(inset, inset, -inset, -inset);
  }
  p.setBrush(selected_ ? tl.accentSoft : tl.surface);
  if (tl.seamless && !selected_)
    p.setPen(Qt::NoPen);
  else if (selected_)
    p.setPen(QPen(tl.accent, 2));
  else if (borderColor_)
    p.setPen(QPen(*borderColor_, 1));
  else
    p.setPen(QPen(hovered_ && tappable_ ? tl.borderStrong : tl.border, 1));
  p.drawRoundedRect(box, r, r);
  if (selected_) paintSelectionCheckBadge(p, QRectF(width() - 6 - 18, 6, 18, 18));
}

TlWell::TlWell(bool dashed, QWidget* parent) : QFrame(parent), dashed_(dashed) {}

void TlWell::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(14);
  QPen pen(tl.border, 1);
  if (dashed_) pen.setStyle(Qt::DashLine);
  p.setPen(pen);
  p.setBrush(tl.surfaceSunken);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace tolvara
