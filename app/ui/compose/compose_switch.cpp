#include "ui/compose/compose_switch.h"

#include <QPainter>

#include "theme/theme.h"

namespace tolvara {

ComposeSwitch::ComposeSwitch(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void ComposeSwitch::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
  const double r = std::min(Radii::circular(999), track.height() / 2);
  p.setPen(isChecked() ? Qt::NoPen : QPen(tl.borderStrong, 1));
  p.setBrush(isChecked() ? tl.accent : tl.surfaceSunken);
  p.drawRoundedRect(track, r, r);
  const double knob = track.height() - 6;
  const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? tl.onAccent : tl.textMuted);
  const QRectF dot(x, track.top() + 3, knob, knob);
  const double k = std::min(Radii::circular(999), knob / 2);
  p.drawRoundedRect(dot, k, k);
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), r + 1, r + 1);
  }
}

}  // namespace tolvara
