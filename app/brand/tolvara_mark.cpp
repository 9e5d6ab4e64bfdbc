#include "brand/tolvara_mark.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

namespace {
const QColor kMarkColor(0xFF, 0xFF, 0x00);

QLinearGradient tileGradient(const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(0x94, 0x26, 0xFF));
  g.setColorAt(0.5, QColor(0x7D, 0x00, 0xFF));
  g.setColorAt(1, QColor(0x5C, 0x00, 0xC4));
  return g;
}

QPainterPath disc(double cx, double cy, double r) {
  QPainterPath p;
  p.addEllipse(QPointF(cx, cy), r, r);
  return p;
}

void paintTile(QPainter& painter, const QRectF& r) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  const double radius = 0.3 * r.width();
  tile.addRoundedRect(r, radius, radius);
  painter.fillPath(tile, tileGradient(r));
}
}  // namespace

MarkGeometry::MarkGeometry(double s, double x, double y) : side(s), cx(x), cy(y) {
  radius = 0.38 * s;
  bars = s <= 24 ? 3 : s <= 40 ? 4 : s < 96 ? 5 : 6;
  small = s < 36;
  if (s >= 96) {
    step = radius / bars;
    barWidth = step / 2;
  } else {
    step = std::clamp(std::round(radius / bars), 2.0, 1048576.0);
    barWidth = std::clamp(std::round(step / 2), 1.0, step - 1);
    cy = std::round(cy);
    radius = bars * step;
  }
}

std::pair<double, double> MarkGeometry::barSpan(int i) const {
  return {cy + i * step + (step - barWidth), cy + (i + 1) * step};
}

double markPulseAlpha(int bar, std::optional<double> v) {
  if (!v) return 1.0;
  double p = std::fmod(*v - 0.12 * bar, 1.0);
  if (p < 0) p += 1.0;
  const double w = p < 0.5 ? std::clamp(std::sin(2 * std::numbers::pi * p), 0.0, 1.0) : 0.0;
  return 0.3 + 0.7 * w;
}

void paintMarkGlyph(QPainter& painter, const QRectF& box, std::optional<double> value) {
  const MarkGeometry g(std::min(box.width(), box.height()), box.center().x(), box.center().y());
  const double R = g.radius;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath diamond;
  diamond.moveTo(g.cx, g.cy - R);
  diamond.lineTo(g.cx + R, g.cy);
  diamond.lineTo(g.cx, g.cy + R);
  diamond.lineTo(g.cx - R, g.cy);
  diamond.closeSubpath();

  QPainterPath upper;
  upper.addRect(QRectF(g.cx - R, g.cy - R, 2 * R, R));
  const QPainterPath top =
      diamond.intersected(upper).subtracted(disc(g.cx, g.cy, (g.small ? 0.47 : 0.56) * R));
  painter.fillPath(top, kMarkColor);

  if (!g.small) {
    const QPainterPath ring =
        disc(g.cx, g.cy, 0.47 * R).subtracted(disc(g.cx, g.cy, 0.3 * R)).intersected(upper);
    painter.fillPath(ring, withOpacity(kMarkColor, markPulseAlpha(0, value)));
  }

  painter.setClipPath(diamond.subtracted(disc(g.cx, g.cy, (g.small ? 0.47 : 0.3) * R)));
  // Bars snap to whole pixels below 96, so they are drawn without smoothing there.
  painter.setRenderHint(QPainter::Antialiasing, g.side >= 96);
  for (int i = 0; i < g.bars; ++i) {
    const auto [y0, y1] = g.barSpan(i);
    painter.fillRect(QRectF(g.cx - R, y0, 2 * R, y1 - y0),
                     withOpacity(kMarkColor, markPulseAlpha(i, value)));
  }
  painter.restore();
}

void paintTolvaraMark(QPainter& painter, const QRectF& rect) {
  painter.save();
  paintTile(painter, rect);
  paintMarkGlyph(painter, rect, std::nullopt);
  painter.restore();
}

namespace {
// Draws the mark at a size only when that size is first asked for: the window's and the tray's
// icons are set before the first frame, but most of their sizes are never shown.
class MarkIconEngine : public QIconEngine {
 public:
  explicit MarkIconEngine(std::vector<int> sides) : sides_(std::move(sides)) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (size.isEmpty()) return {};
    const int side = bestSide(std::min(size.width(), size.height()));
    auto& drawn = drawn_[side];
    if (drawn.isNull()) drawn = markPixmap(side);
    // A size between the drawn ones is the next larger one scaled down, as for any icon.
    const QSize fit = actualSize(size, mode, state);
    QPixmap out = fit.width() < side
                      ? drawn.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : drawn;
    if (mode != QIcon::Disabled) return out;
    QStyleOption option;
    return QApplication::style()->generatedIconPixmap(mode, out, &option);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int wanted = std::min(size.width(), size.height());
    const int side = std::min(bestSide(wanted), wanted);
    return {side, side};
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int side : sides_) sizes.append(QSize(side, side));
    return sizes;
  }

  QIconEngine* clone() const override { return new MarkIconEngine(*this); }
  QString key() const override { return QStringLiteral("tolvara-mark"); }

 private:
  static QPixmap markPixmap(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTolvaraMark(painter, QRectF(0, 0, side, side));
    return pixmap;
  }

  // The smallest drawn size that fills `wanted`, else the largest: as QIcon picks among pixmaps.
  int bestSide(int wanted) const {
    int best = sides_.back();
    for (int side : sides_)
      if (side >= wanted && side < best) best = side;
    return best;
  }

  std::vector<int> sides_;  // ascending, never empty
  std::map<int, QPixmap> drawn_;
};
}  // namespace

QIcon tolvaraMarkIcon(std::initializer_list<int> sides) {
  std::vector<int> sorted(sides);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.empty()) return {};
  return QIcon(new MarkIconEngine(std::move(sorted)));
}

TolvaraMark::TolvaraMark(int size, bool animated, QWidget* parent)
    : QWidget(parent), size_(size), animated_(animated), animation_(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  setObjectName(QStringLiteral("tolvara-mark"));
  setAccessibleName(QStringLiteral("TOLVARA"));
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(1600);
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, &TolvaraMark::syncAnimation);
  syncAnimation();
}

void TolvaraMark::setAnimated(bool animated) {
  animated_ = animated;
  syncAnimation();
}

bool TolvaraMark::animating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

void TolvaraMark::syncAnimation() {
  const bool run = animated_ && !currentTheme().reduceMotion;
  if (run && !animating())
    animation_->start();
  else if (!run && animating())
    animation_->stop();
  update();
}

void TolvaraMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF r(0, 0, size_, size_);
  paintTile(painter, r);
  std::optional<double> value;
  if (animating()) value = animation_->currentValue().toDouble();
  paintMarkGlyph(painter, r, value);
}

TolvaraWordmark::TolvaraWordmark(int size, bool onChrome, QWidget* parent)
    : QWidget(parent), size_(size), onChrome_(onChrome) {
  setObjectName(QStringLiteral("tolvara-wordmark"));
  setAccessibleName(name());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

QFont TolvaraWordmark::nameFont() const {
  QFont f(QStringLiteral("Bricolage"));
  f.setWeight(QFont::ExtraBold);
  f.setPixelSize(qRound(0.62 * size_));
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.035 * size_);
  return f;
}

QFont TolvaraWordmark::taglineFont() const {
  QFont f(QStringLiteral("Inter"));
  f.setWeight(QFont::Medium);
  f.setPixelSize(qRound(0.34 * size_));
  return f;
}

QSize TolvaraWordmark::sizeHint() const {
  const double text = std::max(QFontMetricsF(nameFont()).horizontalAdvance(name()),
                               QFontMetricsF(taglineFont()).horizontalAdvance(tagline()));
  return {qCeil(size_ * 1.36 + text), columnHeight()};
}

QSize TolvaraWordmark::minimumSizeHint() const {
  return {size_, columnHeight()};
}

int TolvaraWordmark::columnHeight() const {
  // The name, the gap and the tagline with room for its descenders.
  return std::max(size_, qCeil(size_ * (0.62 + 0.12 + 0.34) + 0.12 * size_));
}

void TolvaraWordmark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TlColors& tl = currentTheme().tl;
  const QRectF markBox(0, (height() - size_) / 2.0, size_, size_);
  paintTile(painter, markBox);
  paintMarkGlyph(painter, markBox, std::nullopt);

  const double left = size_ * 1.36;
  const double width = std::max(0.0, this->width() - left);
  const QFont nf = nameFont();
  const QFont tf = taglineFont();
  const double nameHeight = 0.62 * size_;
  const double tagHeight = 0.34 * size_;
  const double columnHeight = nameHeight + 0.12 * size_ + tagHeight;
  const double top = (height() - columnHeight) / 2.0;
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(nf);
  painter.setPen(onChrome_ ? tl.chromeText : tl.text);
  const QFontMetricsF nm(nf);
  const QString nameText = nm.elidedText(name(), Qt::ElideRight, width);
  painter.drawText(QRectF(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   nameText);
  painter.setFont(tf);
  painter.setPen(onChrome_ ? tl.chromeTextMuted : tl.textFaint);
  const QString tagText = QFontMetricsF(tf).elidedText(tagline(), Qt::ElideRight, width);
  painter.drawText(QRectF(left, top + nameHeight + 0.12 * size_, width, tagHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, tagText);
}

}  // namespace tolvara
