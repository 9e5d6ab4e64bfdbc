#include "widgets/char_ring.h"

#include <QEasingCurve>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "theme/theme.h"

namespace tolvara {

CharRingView charRingView(int used, std::optional<int> limit, int parts, bool showCount,
                          bool alwaysShowCount) {
  CharRingView view;
  if (!limit) {
    view.noLimit = true;
    view.number = QString::number(used);
    view.tooltip = QString::number(used) + QStringLiteral(" characters");
    return view;
  }
  const double ratio = *limit == 0 ? 1.0 : static_cast<double>(used) / *limit;
  const int remaining = *limit - used;
  const bool thread = parts > 1;
  view.ratio = std::clamp(ratio, 0.0, 1.0);
  view.tone = thread         ? Tone::info
              : ratio > 1    ? Tone::danger
              : ratio >= 0.9 ? Tone::warning
                             : Tone::accent;
  if (showCount && (alwaysShowCount || ratio >= 0.8 || thread))
    view.number =
        thread ? QString::number(parts) + QStringLiteral(" parts") : QString::number(remaining);
  view.numberInRingColour = thread || ratio >= 0.9;
  view.tooltip = thread ? QString::number(used) + QStringLiteral(" characters → ") +
                              QString::number(parts) + QStringLiteral("-part thread")
                        : QString::number(used) + QStringLiteral(" / ") + QString::number(*limit) +
                              QStringLiteral(" characters");
  return view;
}

CharRing::CharRing(int size, QWidget* parent)
    : QWidget(parent),
      size_(size),
      font_(monoFont(12, 600)),
      fontKey_(font_.key()),
      lineHeight_(QFontMetricsF(font_).height()),
      hint_(measuredHint()) {
  setObjectName(QStringLiteral("char-ring"));
  animation_.setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const int drawn = arcSpan(shownRatio_);
    shownRatio_ = v.toDouble();
    // The animation steps at the display's rate; a step the arc does not show repaints nothing.
    if (arcSpan(shownRatio_) != drawn) update();
  });
}

void CharRing::setValues(int used, std::optional<int> limit, int parts, bool showCount,
                         bool alwaysShowCount) {
  const CharRingView next = charRingView(used, limit, parts, showCount, alwaysShowCount);
  const bool figureChanged = next.number != view_.number || next.noLimit != view_.noLimit;
  const double from = shownRatio_;
  if (next.number != view_.number && !next.noLimit && !view_.noLimit) {
    fadingNumber_ = view_.number;
    fadingColour_ = numberColour(view_);
    numberFade_.start(140);
  }
  view_ = next;
  setToolTip(view_.tooltip);
  const int duration = currentTheme().motion(240);
  // A change too small to see as motion (the end of the arc moves less than a pixel, as a
  // keystroke does in a long post) is drawn at once: animating it would repaint the ring, and
  // the window beneath it, for a quarter of a second with nothing to see.
  const bool unseenMove = animation_.state() != QAbstractAnimation::Running &&
                          std::abs(from - view_.ratio) * arcLength() < 1.0;
  if (duration == 0 || !isVisible() || unseenMove) {
    // A running animation would go on to the value it was given before.
    animation_.stop();
    shownRatio_ = view_.ratio;
  } else if (std::abs(from - view_.ratio) > 1e-9) {
    animation_.stop();
    animation_.setDuration(duration);
    animation_.setStartValue(from);
    animation_.setEndValue(view_.ratio);
    animation_.start();
  }
  // Most keystrokes change the figure, not the room it needs: asking for room then lays out the
  // whole column the ring sits in.
  if (figureChanged) {
    const QSize hint = measuredHint();
    if (hint != std::exchange(hint_, hint)) updateGeometry();
  }
  // Over an opaque backdrop the ring leaves out the widgets beneath it when it repaints.
  setAttribute(Qt::WA_OpaquePaintEvent, paintsOwnBox());
  update();
}

void CharRing::setBackdrop(std::function<QColor()> colour) {
  backdrop_ = std::move(colour);
  setAttribute(Qt::WA_OpaquePaintEvent, paintsOwnBox());
  update();
}

bool CharRing::paintsOwnBox() const {
  return backdrop_ && backdrop_().alpha() == 255;
}

int CharRing::arcSpan(double ratio) const {
  // In steps of a quarter of a device pixel along the ring: a keystroke in a long post moves
  // the end by less than that, and would otherwise draw the arc anew for nothing to see.
  const int steps = std::max(1, qRound(arcLength() * 4));
  return -qRound(std::round(ratio * steps) * (360.0 * 16) / steps);
}

double CharRing::stroke() const {
  return std::max(2.0, size_ / 8.0);
}

double CharRing::arcLength() const {
  const double diameter = size_ - stroke() - 2;
  return std::numbers::pi * diameter * devicePixelRatioF();
}

QSize CharRing::sizeHint() const {
  return hint_;
}

QSize CharRing::measuredHint() {
  if (view_.noLimit) return {numberWidth(view_.number.value_or(QString())) + 4, size_};
  return {size_ + (view_.number ? numberWidth(*view_.number) + 6 : 0), size_};
}

int CharRing::numberWidth(const QString& number) {
  // The count changes at almost every keystroke, its form seldom: in a font whose digits are all
  // as wide and that sets no pair closer than another, "-1234" takes the room "-9876" does.
  struct FontWidths {
    bool evenDigits = false;
    std::map<QString, int> widths;  // by the figure's form
  };
  static std::map<QString, FontWidths> byFont;
  auto found = byFont.find(fontKey_);
  if (found == byFont.end()) {
    if (byFont.size() > 8) byFont.clear();
    FontWidths fresh;
    const QFontMetricsF metrics(font_);
    fresh.evenDigits = QFontInfo(font_).fixedPitch();
    for (char digit = '1'; digit <= '9' && fresh.evenDigits; ++digit)
      fresh.evenDigits = metrics.horizontalAdvance(QLatin1Char(digit)) ==
                         metrics.horizontalAdvance(QLatin1Char('0'));
    found = byFont.emplace(fontKey_, std::move(fresh)).first;
  }
  FontWidths& widths = found->second;
  QString form = number;
  if (widths.evenDigits) {
    for (QChar& c : form)
      if (c.isDigit()) c = QLatin1Char('0');
  }
  if (const auto known = widths.widths.find(form); known != widths.widths.end())
    return known->second;
  ++figuresMeasured_;
  // Laid out as it is drawn.
  QStaticText text(form);
  text.setTextFormat(Qt::PlainText);
  text.prepare(QTransform(), font_);
  const int width = static_cast<int>(std::ceil(text.size().width()));
  if (widths.widths.size() > 64) widths.widths.clear();
  widths.widths.emplace(form, width);
  return width;
}

void CharRing::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font_);
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    if (paintsOwnBox()) {
      p.fillRect(rect(), backdrop_());
    } else {
      // The backdrop became see-through (another theme, a chosen card): what lies beneath is
      // painted again with the ring over it.
      setAttribute(Qt::WA_OpaquePaintEvent, false);
      if (parentWidget()) parentWidget()->update(geometry());
      return;
    }
  }
  if (view_.noLimit) {
    p.setPen(tl.textFaint);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, view_.number.value_or(QString()));
    return;
  }
  p.drawPixmap(QPointF(0, (height() - size_) / 2.0),
               ringPicture(tl.border, toneColors(view_.tone, tl).color));
  // Centred on the line's height, as a text drawn in the box with vertical centring is.
  const QPointF numberAt(size_ + 6, (height() - lineHeight_) / 2);
  const bool fading = numberFade_.running();
  const double shown = fading ? numberFade_.progress() : 1.0;
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    // Over the opaque backdrop each figure is a picture made once, the backdrop under it: a step
    // of the fade lays the old one down and the new one over it at the step's strength.
    const QColor under = backdrop_();
    if (fading && fadingNumber_)
      p.drawPixmap(QPointF(numberAt.x(), 0), numberPicture(*fadingNumber_, fadingColour_, under));
    if (view_.number) {
      p.setOpacity(shown);
      p.drawPixmap(QPointF(numberAt.x(), 0),
                   numberPicture(*view_.number, numberColour(view_), under));
    }
    return;
  }
  if (fading && fadingNumber_) {
    p.setOpacity(1 - shown);
    p.setPen(fadingColour_);
    p.drawStaticText(numberAt, numberText(*fadingNumber_));
  }
  if (view_.number) {
    p.setOpacity(shown);
    p.setPen(numberColour(view_));
    p.drawStaticText(numberAt, numberText(*view_.number));
  }
}

const QPixmap& CharRing::numberPicture(const QString& number, const QColor& colour,
                                       const QColor& backdrop) {
  const double ratio = devicePixelRatioF();
  const int left = size_ + 6;
  const QSize size(std::max(1, width() - left), std::max(1, height()));
  const NumberPicture::Key key{number, colour.rgba(), backdrop.rgba(), ratio, size};
  for (NumberPicture& made : numberPictures_) {
    if (made.key == key) return made.picture;
  }
  NumberPicture& made =
      drawnNow(numberPictures_[0].key.number) ? numberPictures_[1] : numberPictures_[0];
  made.key = key;
  made.picture = QPixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                               static_cast<int>(std::ceil(size.height() * ratio))));
  made.picture.setDevicePixelRatio(ratio);
  made.picture.fill(backdrop);
  QPainter p(&made.picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font_);
  p.setPen(colour);
  p.drawStaticText(QPointF(0, (height() - lineHeight_) / 2), numberText(number));
  return made.picture;
}

const QPixmap& CharRing::ringPicture(const QColor& track, const QColor& colour) {
  const double ratio = devicePixelRatioF();
  const int span = arcSpan(shownRatio_);
  const RingPictureKey key{span, track.rgba(), colour.rgba(), ratio};
  if (key == ringPictureKey_ && !ringPicture_.isNull()) return ringPicture_;
  const double pen = stroke();
  const QRectF ring(pen / 2 + 1, pen / 2 + 1, size_ - pen - 2, size_ - pen - 2);
  // The arc moves at most keystrokes, the track with the theme alone.
  if (trackPicture_.isNull() || ringPictureKey_.track != key.track ||
      ringPictureKey_.ratio != key.ratio) {
    trackPicture_ = QPixmap(QSize(static_cast<int>(std::ceil(size_ * ratio)),
                                  static_cast<int>(std::ceil(size_ * ratio))));
    trackPicture_.setDevicePixelRatio(ratio);
    trackPicture_.fill(Qt::transparent);
    QPainter p(&trackPicture_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(track, pen));
    p.drawEllipse(ring);
  }
  ringPictureKey_ = key;
  ringPicture_ = trackPicture_.copy();
  QPainter p(&ringPicture_);
  p.setRenderHint(QPainter::Antialiasing);
  QPen arc(colour, pen);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  p.drawArc(ring, 90 * 16, span);
  return ringPicture_;
}

const QStaticText& CharRing::numberText(const QString& number) {
  for (QStaticText& text : numberTexts_) {
    if (text.text() == number) return text;
  }
  QStaticText& text = drawnNow(numberTexts_[0].text()) ? numberTexts_[1] : numberTexts_[0];
  text.setTextFormat(Qt::PlainText);
  text.setText(number);
  text.prepare(QTransform(), font_);
  return text;
}

bool CharRing::drawnNow(const QString& number) const {
  return (view_.number && number == *view_.number) || (fadingNumber_ && number == *fadingNumber_);
}

QColor CharRing::numberColour(const CharRingView& view) const {
  const TlColors& tl = currentTheme().tl;
  return view.numberInRingColour ? toneColors(view.tone, tl).color : tl.textFaint;
}

}  // namespace tolvara
