// Browser-like zoom of the whole interface: the thirteen steps, Ctrl with plus, minus and zero,
// Ctrl with the scroll wheel (one step per 90 ms in one direction), and the short percentage
// label. The zoom is kept in the `uiZoom` setting through the change callback.
//
// Qt Widgets scales a whole window only through the factor it reads when the application starts
// (main/startup_zoom), so the rendering follows a new zoom at the next start: `zoomInForce` is
// the zoom the window is drawn at now, and `zoomRestartNote` tells the user when they differ.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QWheelEvent;

namespace tolvara {

const std::vector<double>& zoomSteps();
// Not a finite number: 1.0; otherwise clamped to 0.5 … 3.0.
double validZoom(double value);
double zoomIn(double zoom);
double zoomOut(double zoom);
QString zoomLabel(double zoom);

// The zoom the running window is rendered at (set once at start-up; 1.0 until then).
double zoomInForce();
void setZoomInForce(double zoom);
// What to tell the user after the zoom became `zoom`: empty while it is the zoom in force.
QString zoomRestartNote(double zoom, double inForce);

// Renders a widget as it shows at a zoom: laid out on a window `1/zoom` as large and drawn
// `zoom` times larger, which is what the zoomed window looks like.
QImage renderZoomed(QWidget* widget, QSize windowSize, double zoom);

class UiZoom : public QObject {
  Q_OBJECT
 public:
  using Changed = std::function<void(double zoom)>;
  // Listens to keys and the wheel inside `window`; the label is shown over it.
  UiZoom(QWidget* window, double zoom, Changed onChanged, QObject* parent = nullptr);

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
  void flashLabel();

  QPointer<QWidget> window_;
  double zoom_;
  Changed onChanged_;
  bool enabled_ = true;
  QLabel* label_;
  QTimer hideTimer_;
  std::function<qint64()> wheelNowMs_;
  std::optional<qint64> lastWheelStepMs_;
  int lastWheelDirection_ = 0;
};

}  // namespace tolvara
