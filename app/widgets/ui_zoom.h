// Browser-like zoom of the whole interface: the thirteen steps, Ctrl with plus, minus and zero,
// Ctrl with the scroll wheel (one step per 90 ms in one direction), and the short percentage
// label. The zoom is kept in the `uiZoom` setting through the change callback and applied at
// once by rendering every window at that scale (live_window_scale).
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QPropertyAnimation;
class QWheelEvent;

namespace tolvara {

const std::vector<double>& zoomSteps();
// Not a finite number: 1.0; otherwise clamped to 0.5 … 3.0.
double validZoom(double value);
double zoomIn(double zoom);
// Stops at `lowest` (a step).
double zoomOut(double zoom, double lowest = 0.5);
// The smallest step at which every screen keeps at least one device pixel per logical pixel:
// Qt's widgets leave parts of a window unpainted below that, so on a 1x desktop zoom ends at
// 100 % and on a 2x one at 50 %.
double lowestZoom();
// What a zoom setting shows and applies on this desktop: valid, and not below `lowestZoom`.
double zoomInForce(double zoom);
QString zoomLabel(double zoom);

// The widget's rectangle in the window's unzoomed coordinates (its position in the window and
// its size times the zoom in force): where a popup shown by the desktop, outside Qt's scaling,
// has to be anchored.
QRectF windowRectOf(const QWidget* widget);

// Renders a widget as it would show at a zoom without touching the windows' scale: laid out on
// a window `1/zoom` as large and drawn `zoom` times larger (pictures of one screen).
QImage renderZoomed(QWidget* widget, QSize windowSize, double zoom);

// Applies its zoom to every window of the application while it is enabled; the last one that
// applied gives the windows back their own scale when it goes away.
class UiZoom : public QObject {
  Q_OBJECT
 public:
  using Changed = std::function<void(double zoom)>;
  // Listens to keys and the wheel inside `window`; the label is shown over it.
  UiZoom(QWidget* window, double zoom, Changed onChanged, QObject* parent = nullptr);
  ~UiZoom() override;

  double zoom() const { return zoom_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // A value set elsewhere (the settings screen): shown, never reported back.
  void setZoomFromOutside(double zoom);
  QLabel* label() const { return label_; }

  // The zoom in force for layout below it (1.0 while disabled).
  double effectiveZoom() const { return enabled_ ? zoom_ : 1.0; }

  // Whether the key event is a zoom key; handles it if so.
  bool handleKey(const QKeyEvent& event);
  bool handleWheel(const QWheelEvent& event);

  // Milliseconds on a steady clock; tests set their own so the 90 ms rule does not depend on
  // how fast the machine runs them.
  void setWheelClock(std::function<qint64()> nowMs) { wheelNowMs_ = std::move(nowMs); }

 Q_SIGNALS:
  void zoomChanged(double zoom);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set(double zoom, bool report);
  void apply();
  void flashLabel();
  void fadeLabel(double to);
  void placeLabel();

  QPointer<QWidget> window_;
  double zoom_;
  Changed onChanged_;
  bool enabled_ = true;
  QLabel* label_;
  QPropertyAnimation* fade_;
  QTimer hideTimer_;
  std::function<qint64()> wheelNowMs_;
  std::optional<qint64> lastWheelStepMs_;
  int lastWheelDirection_ = 0;
};

}  // namespace tolvara
