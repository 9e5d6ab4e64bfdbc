#include "widgets/switch_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/plain_text.h"

namespace tolvara {

TlSwitch::TlSwitch(bool on, QWidget* parent) : QWidget(parent), on_(on), knob_(on ? 1 : 0) {
  setObjectName(QStringLiteral("switch"));
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
  slide_.setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    knob_ = v.toDouble();
    update();
  });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

QSize TlSwitch::sizeHint() const {
  return {qRound(44 * scale_), qRound(26 * scale_)};
}

void TlSwitch::setScale(double scale) {
  scale_ = scale;
  setFixedSize(sizeHint());
  update();
}

void TlSwitch::setOn(bool on) {
  if (on == on_) return;
  on_ = on;
  const int duration = currentTheme().motion(140);
  if (duration == 0 || !isVisible()) {
    knob_ = on ? 1 : 0;
    update();
    return;
  }
  slide_.stop();
  slide_.setDuration(duration);
  slide_.setStartValue(knob_);
  slide_.setEndValue(on ? 1.0 : 0.0);
  slide_.start();
}

void TlSwitch::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void TlSwitch::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.45);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double r = std::min(Radii::circular(999), track.height() / 2);
  p.setPen(QPen(mixColors(tl.borderStrong, tl.selectedFill(), knob_), 1.5));
  p.setBrush(mixColors(tl.surfaceSunken, tl.selectedFill(), knob_));
  p.drawRoundedRect(track, r, r);
  const double inset = 4 * scale_;
  const double d = track.height() - 2 * inset + 2 * knob_;
  const double left = track.left() + inset - knob_;
  const double x = left + (track.width() - 2 * inset - d + 2 * knob_) * knob_;
  p.setPen(Qt::NoPen);
  p.setBrush(mixColors(tl.borderStrong, QColor(Qt::white), knob_));
  const double kr = std::min(Radii::circular(999), d / 2);
  p.drawRoundedRect(QRectF(x, track.center().y() - d / 2, d, d), kr, kr);
}

TlSwitchField::TlSwitchField(const QString& label, const QString& subtitle, bool value,
                             QWidget* parent)
    : QAbstractButton(parent) {
  setText(label);
  setAccessibleName(label);
  if (!subtitle.isEmpty()) setAccessibleDescription(subtitle);
  setCheckable(true);
  setChecked(value);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  label_ = plainLabel(new QLabel(label, this));
  label_->setObjectName(QStringLiteral("switch-field-label"));
  label_->setWordWrap(true);
  QFont labelFont = currentTheme().text.bodyMedium.font();
  labelFont.setWeight(QFont::DemiBold);
  label_->setFont(labelFont);
  subtitle_ = plainLabel(new QLabel(subtitle, this));
  subtitle_->setObjectName(QStringLiteral("switch-field-subtitle"));
  subtitle_->setWordWrap(true);
  subtitle_->setFont(currentTheme().text.bodySmall.font());
  subtitle_->setVisible(!subtitle.isEmpty());
  texts->addWidget(label_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  switch_ = new TlSwitch(value, this);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  applyColours();
  followThemeChanges(this, [this] {
    applyColours();
    update();
  });
  connect(this, &QAbstractButton::toggled, switch_, &TlSwitch::setOn);
  connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT changed(isChecked()); });
}

void TlSwitchField::setValue(bool value) {
  setChecked(value);
}

void TlSwitchField::setPlain(bool plain) {
  plain_ = plain;
  layout()->setContentsMargins(plain ? QMargins(16, 4, 12, 4) : QMargins(16, 12, 16, 12));
  switch_->setScale(plain ? 0.82 : 1.0);
  QFont font = label_->font();
  font.setWeight(plain ? QFont::Medium : QFont::DemiBold);
  label_->setFont(font);
  updateGeometry();
  update();
}

QSize TlSwitchField::sizeHint() const {
  return layout()->sizeHint();
}

QSize TlSwitchField::minimumSizeHint() const {
  return layout()->minimumSize();
}

void TlSwitchField::applyColours() {
  const TlColors& tl = currentTheme().tl;
  const bool on = isEnabled();
  label_->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(hexColor(on ? tl.text : mixColors(tl.text, tl.surface, 0.55))));
  subtitle_->setStyleSheet(
      QStringLiteral("color: %1;")
          .arg(hexColor(on ? tl.textFaint : mixColors(tl.textFaint, tl.surface, 0.45))));
}

void TlSwitchField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    applyColours();
    switch_->setEnabled(isEnabled());
  }
  QAbstractButton::changeEvent(event);
}

void TlSwitchField::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (plain_) {
    // The card is the frame; a plain row shows only the hover and the keyboard focus.
    if (underMouse() && isEnabled()) p.fillRect(rect(), tl.surfaceHover);
    if (hasFocus()) {
      p.setPen(QPen(tl.accent, 1.5));
      p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    return;
  }
  const double r = Radii::circular(14);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(
      QPen(hasFocus() ? tl.accent : (underMouse() && isEnabled() ? tl.borderStrong : tl.border),
           hasFocus() ? 1.5 : 1));
  p.setBrush(underMouse() && isEnabled() ? tl.surfaceHover : tl.surface);
  p.drawRoundedRect(box, r, r);
}

}  // namespace tolvara
