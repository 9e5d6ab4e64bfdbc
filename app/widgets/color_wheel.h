// Picking any colour: a hue and saturation disc with a brightness slider under it. Changes are
// reported while the pointer moves, and once more with `end` set when the gesture is over.
#pragma once

#include <QAbstractSlider>
#include <QColor>
#include <QWidget>

namespace tolvara {

// Hue in degrees [0, 360), saturation and value in [0, 1]; kept apart from the colour so that
// a grey keeps the hue it had while the user turns the saturation back up.
struct WheelHsv {
  double hue = 0;
  double saturation = 0;
  double value = 1;
  QColor color() const;
  static WheelHsv of(const QColor& color);
};

// The hue and saturation of the point `pos` on a disc centred at `centre` with `radius`.
WheelHsv wheelHsvAt(const QPointF& pos, const QPointF& centre, double radius, double value);
// The pointer position of hue and saturation on that disc.
QPointF wheelPointOf(const WheelHsv& hsv, const QPointF& centre, double radius);

class ColorWheelDisc;
class ColorWheelBrightness;

class ColorWheel : public QWidget {
  Q_OBJECT
 public:
  explicit ColorWheel(const QColor& color = Qt::white, QWidget* parent = nullptr);

  QColor color() const { return hsv_.color(); }
  const WheelHsv& hsv() const { return hsv_; }
  // A colour from the owner; ignored when it is the colour the wheel already shows.
  void setColor(const QColor& color);

  ColorWheelDisc* disc() const { return disc_; }
  ColorWheelBrightness* brightness() const { return brightness_; }

  static QString accessibleLabel() { return QStringLiteral("Hue and saturation"); }
  static QString accessibleHint() {
    return QStringLiteral("Left and right arrows change the hue, up and down the saturation");
  }
  // "hue 270 degrees, saturation 100%"
  QString accessibleValue() const;

 Q_SIGNALS:
  void colorChanged(const QColor& color, bool end);

 private:
  friend class ColorWheelDisc;
  friend class ColorWheelBrightness;
  void change(const WheelHsv& hsv, bool end);

  WheelHsv hsv_;
  ColorWheelDisc* disc_;
  ColorWheelBrightness* brightness_;
};

// The disc takes the keyboard: arrows turn the hue (left, right) and the saturation (up, down).
class ColorWheelDisc : public QWidget {
  Q_OBJECT
 public:
  explicit ColorWheelDisc(ColorWheel* wheel);
  QSize sizeHint() const override { return {220, 220}; }
  // Saturation steps of the assistive actions "More saturated" and "Less saturated".
  void saturate(double step);
  QPointF centre() const;
  double radius() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void pointAt(const QPointF& pos, bool end);
  ColorWheel* wheel_;
  bool dragging_ = false;
  QImage disc_;  // the hue and saturation disc at the current size
};

class ColorWheelBrightness : public QAbstractSlider {
  Q_OBJECT
 public:
  explicit ColorWheelBrightness(ColorWheel* wheel);
  QSize sizeHint() const override { return {220, 30}; }
  // Shows the wheel's value without reporting it back.
  void showValue(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int valueAt(double x) const;
  ColorWheel* wheel_;
  bool showing_ = false;
};

}  // namespace tolvara
