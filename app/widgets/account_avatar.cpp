#include "widgets/account_avatar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "brand/platform_brand.h"
#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

namespace {
// The first `n` user-perceived characters.
QString firstGraphemes(const QString& text, int n) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int end = 0;
  for (int i = 0; i < n; ++i) {
    const int next = finder.toNextBoundary();
    if (next < 0) break;
    end = next;
  }
  return text.left(end);
}
}  // namespace

QString accountInitials(const QString& name) {
  static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
  static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
  QString cleaned = name;
  cleaned.remove(parenthesised);
  const QStringList pieces = cleaned.trimmed().split(separators, Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return QStringLiteral("?");
  if (pieces.size() == 1) return firstGraphemes(pieces[0], 2).toUpper();
  return (firstGraphemes(pieces[0], 1) + firstGraphemes(pieces[1], 1)).toUpper();
}

AccountAvatar::AccountAvatar(const ConnectedAccount& account, int size, bool badge, QWidget* parent)
    : QWidget(parent),
      platformId_(QString::fromStdString(account.platformId)),
      initials_(accountInitials(QString::fromStdString(
          !account.displayName.empty() ? account.displayName : account.handle.value_or("")))),
      size_(size),
      badge_(badge) {
  setFixedSize(size, size);
}

void AccountAvatar::setDimmed(bool dimmed) {
  dimmed_ = dimmed;
  update();
}

void AccountAvatar::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (dimmed_) p.setOpacity(0.45);
  const QColor brand = brandFor(platformId_).color;
  QLinearGradient face(0, 0, size_, size_);
  face.setColorAt(0, mixColors(brand, Qt::white, 0.18));
  face.setColorAt(1, mixColors(brand, Qt::black, 0.12));
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawEllipse(QRectF(0, 0, size_, size_));
  QFont f(QStringLiteral("Bricolage"));
  f.setWeight(QFont::ExtraBold);
  f.setPixelSize(std::max(1, qRound(size_ * 0.38)));
  p.setFont(f);
  p.setPen(readableOn(brand));
  p.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, initials_);
  if (badge_) {
    const double b = size_ * 0.42;
    const QRectF box(size_ - b, size_ - b, b, b);
    p.setPen(QPen(tl.surface, 1.6));
    p.setBrush(brand);
    p.drawRoundedRect(box, Radii::circular(b * 0.28), Radii::circular(b * 0.28));
    PlatformTileOptions options;
    paintPlatformTile(p, box, platformId_, options);
  }
}

PlatformStack::PlatformStack(QStringList platformIds, int tileSize, int maxCount, QWidget* parent)
    : QWidget(parent), ids_(std::move(platformIds)), tile_(tileSize), max_(maxCount) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int PlatformStack::shownTiles() const {
  return std::min<int>(ids_.size(), max_);
}

QString PlatformStack::moreLabel() const {
  const int rest = ids_.size() - shownTiles();
  return rest > 0 ? QStringLiteral("+") + QString::number(rest) : QString();
}

QSize PlatformStack::sizeHint() const {
  const int n = shownTiles();
  const int step = qRound(tile_ * 0.7);
  int width = n > 0 ? tile_ + (n - 1) * step : 0;
  if (!moreLabel().isEmpty())
    width += 4 + QFontMetrics(monoFont(11, 600)).horizontalAdvance(moreLabel()) + 12;
  return {width + 4, tile_ + 4};
}

void PlatformStack::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int step = qRound(tile_ * 0.7);
  const double r = Radii::circular(tile_ * 0.28);
  PlatformTileOptions options;
  for (int i = 0; i < shownTiles(); ++i) {
    const QRectF box(2 + i * step, 2, tile_, tile_);
    p.setPen(QPen(tl.surface, 2));
    p.setBrush(brandFor(ids_[i]).color);
    p.drawRoundedRect(box, r, r);
    paintPlatformTile(p, box, ids_[i], options);
  }
  const QString more = moreLabel();
  if (!more.isEmpty()) {
    const double x = 2 + (shownTiles() - 1) * step + tile_ + 4;
    const QRectF pill(x, 2 + tile_ / 2.0 - 10, width() - x - 2, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.surfaceSunken);
    p.drawRoundedRect(pill, std::min(10.0, Radii::circular(999)),
                      std::min(10.0, Radii::circular(999)));
    p.setPen(tl.textMuted);
    p.setFont(monoFont(11, 600));
    p.drawText(pill, Qt::AlignCenter, more);
  }
}

}  // namespace tolvara
