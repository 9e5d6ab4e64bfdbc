#include "widgets/selection_marks.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"

namespace tolvara {

void paintSelectionCheckBadge(QPainter& painter, const QRectF& box) {
  const TlColors& tl = currentTheme().tl;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(tl.selectedFill());
  painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
  const double inset = box.width() * 0.22;
  paintIcon(painter, TlIcon::check, box.adjusted(inset, inset, -inset, -inset), tl.onAccent);
  painter.restore();
}

SelectionCheckBadge::SelectionCheckBadge(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setObjectName(QStringLiteral("selection-check-badge"));
  setFixedSize(size, size);
  // The owner announces the selection; the badge itself is decoration.
  setAccessibleName(QString());
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void SelectionCheckBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSelectionCheckBadge(p, QRectF(rect()));
}

SelectionBadged::SelectionBadged(QWidget* child, bool selected, int size, QWidget* parent)
    : QWidget(parent), child_(child), selected_(selected) {
  child_->setParent(this);
  badge_ = new SelectionCheckBadge(size, this);
  badge_->setVisible(selected_);
  setSizePolicy(child_->sizePolicy());
}

void SelectionBadged::setSelected(bool selected) {
  selected_ = selected;
  badge_->setVisible(selected);
  if (selected) badge_->raise();
}

void SelectionBadged::resizeEvent(QResizeEvent* event) {
  child_->setGeometry(rect());
  badge_->move(width() - badge_->width(), 0);
  badge_->raise();
  QWidget::resizeEvent(event);
}

namespace {
QFont optionPillFont() {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  return f;
}
constexpr int kOptionPillMarkSize = 14;
}  // namespace

OptionPill::OptionPill(const QString& label, bool selected, std::optional<TlIcon> icon,
                       const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  if (!tooltip.isEmpty()) setToolTip(tooltip);
  // Checkable so assistive technology hears a toggle button with its state.
  setCheckable(true);
  setChecked(selected);
  shown_ = selected ? 1 : 0;
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  fade_.setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    update();
  });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void OptionPill::setSelected(bool selected) {
  if (selected == isChecked()) return;
  setChecked(selected);
  updateGeometry();
  const int duration = currentTheme().motion(140);
  if (duration == 0 || !isVisible()) {
    shown_ = selected ? 1 : 0;
    update();
    return;
  }
  fade_.stop();
  fade_.setDuration(duration);
  fade_.setStartValue(shown_);
  fade_.setEndValue(selected ? 1.0 : 0.0);
  fade_.start();
}

QSize OptionPill::sizeHint() const {
  const QFontMetrics fm(optionPillFont());
  const bool mark = isChecked() || icon_;
  return {fm.horizontalAdvance(text()) + 20 + (mark ? kOptionPillMarkSize + 6 : 0),
          std::max(fm.height(), kOptionPillMarkSize) + 10 + 2};
}

void OptionPill::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.45);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = std::min(Radii::circular(999), box.height() / 2);
  const QColor fill = mixColors(tl.surface, tl.selectedFill(), shown_);
  const QColor outline = mixColors(tl.border, tl.selectedFill(), shown_);
  const QColor ink = mixColors(tl.text, QColor(Qt::white), shown_);
  p.setPen(QPen(outline, 1));
  p.setBrush(underMouse() && !isChecked() && isEnabled() ? tl.surfaceHover : fill);
  p.drawRoundedRect(box, r, r);
  // The accent ring of the theme; on the chosen fill, where the accent hardly shows, a ring in
  // the face's own ink just inside the edge.
  if (hasFocus()) {
    if (isChecked())
      paintFocusRingOnFill(p, QRectF(rect()), r, ink);
    else
      paintFocusRing(p, QRectF(rect()), r);
  }
  double x = 10;
  const double markTop = (height() - kOptionPillMarkSize) / 2.0;
  if (isChecked()) {
    paintIcon(p, TlIcon::check, QRectF(x, markTop, kOptionPillMarkSize, kOptionPillMarkSize), ink);
    x += kOptionPillMarkSize + 6;
  } else if (icon_) {
    paintIcon(p, *icon_, QRectF(x, markTop, kOptionPillMarkSize, kOptionPillMarkSize),
              tl.textMuted);
    x += kOptionPillMarkSize + 6;
  }
  p.setPen(ink);
  p.setFont(optionPillFont());
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

QColor swatchCheckColor(const QColor& swatch) {
  return readableOn(swatch);
}

void paintSwatchCheck(QPainter& painter, const QRectF& box, const QColor& swatch,
                      std::optional<double> size) {
  const double s = size.value_or(18);
  paintIcon(painter, TlIcon::check,
            QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s),
            swatchCheckColor(swatch));
}

}  // namespace tolvara
