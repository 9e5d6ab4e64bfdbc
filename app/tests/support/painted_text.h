// The words a widget hands to the painter, as drawn: a line cut off with "…" shows here cut off,
// though the label's text() stays whole.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace tolvara::testing_support {

namespace painted_text_detail {

// Keeps the text of every run drawn and nothing else.
class TextRecorder : public QPaintEngine {
 public:
  QStringList runs;
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // The engine's own fallbacks for shapes call one another round: each is cut short here.
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { runs << item.text(); }
  Type type() const override { return QPaintEngine::User; }
};

class TextDevice : public QPaintDevice {
 public:
  explicit TextDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &recorder; }
  mutable TextRecorder recorder;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 0x7fffffff;
      default:
        return QPaintDevice::metric(m);
    }
  }

 private:
  QSize size_;
};

}  // namespace painted_text_detail

// The runs of text `widget` (and what it holds) paints, in the order drawn.
inline QStringList paintedRuns(QWidget* widget) {
  painted_text_detail::TextDevice device(widget->size());
  widget->render(&device);
  return device.recorder.runs;
}

// What a person reads of `widget`: its painted runs joined, with the spaces between words only.
inline QString paintedText(QWidget* widget) {
  return paintedRuns(widget).join(QLatin1Char(' ')).simplified();
}

}  // namespace tolvara::testing_support
