// The application's own mark (a diamond over pulsing bars on a purple tile) and the wordmark.
#pragma once

#include <QIcon>
#include <QRectF>
#include <QWidget>
#include <initializer_list>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace tolvara {

// The pixel geometry of the mark in a square of side `side` centred at (cx, cy).
struct MarkGeometry {
  MarkGeometry(double side, double cx, double cy);
  double side, cx, cy, radius, step, barWidth;
  int bars;
  bool small;
  // Top and bottom of bar i, below the centre line.
  std::pair<double, double> barSpan(int i) const;
};

// Alpha of bar i at animation value v (0..1); 1.0 when not animated.
double markPulseAlpha(int bar, std::optional<double> animationValue);
// Paints the mark (no tile) in the square `box`.
void paintMarkGlyph(QPainter& painter, const QRectF& box, std::optional<double> animationValue);
// The gradient tile with the static mark, for icons and anywhere the app names itself.
void paintTolvaraMark(QPainter& painter, const QRectF& rect);
// The mark as an icon with each of `sides` (in pixels) drawn for itself, so no size is scaled from
// another; a size is drawn when it is first asked for.
QIcon tolvaraMarkIcon(std::initializer_list<int> sides);

class TolvaraMark : public QWidget {
  Q_OBJECT
 public:
  TolvaraMark(int size, bool animated, QWidget* parent = nullptr);
  void setAnimated(bool animated);
  bool animating() const;
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void syncAnimation();
  int size_;
  bool animated_;
  QVariantAnimation* animation_;
};

class TolvaraWordmark : public QWidget {
  Q_OBJECT
 public:
  explicit TolvaraWordmark(int size, bool onChrome = false, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static QString name() { return QStringLiteral("TOLVARA"); }
  static QString tagline() { return QStringLiteral("One message, every platform"); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont nameFont() const;
  QFont taglineFont() const;
  int columnHeight() const;
  int size_;
  bool onChrome_;
};

}  // namespace tolvara
