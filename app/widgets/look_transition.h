// A short blend of a widget from one look to the next: the progress runs from 0 to 1 over a
// theme duration with the ease-out curve and repaints the owner at each step. With reduced
// motion, or while the owner is hidden, the new look is there at once.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>

class QWidget;

namespace tolvara {

class LookTransition {
 public:
  // With `steps`, the progress moves in that many even steps, the first at once and the last at
  // the end, each when the eased progress reaches it, and the owner repaints only at a step: for
  // a blend that follows every keystroke, where each repaint costs more than the frames in
  // between show. A timer wakes for the steps alone, not at the display's rate.
  explicit LookTransition(QWidget* owner, int steps = 0);
  LookTransition(const LookTransition&) = delete;
  LookTransition& operator=(const LookTransition&) = delete;

  // Restarts from 0; `milliseconds` is the full-motion duration.
  void start(int milliseconds);
  void finish();
  double progress() const { return progress_; }
  bool running() const { return progress_ < 1; }

 private:
  void stepLater();
  QWidget* owner_;
  int steps_;
  int step_ = 0;  // of `steps_`, while stepping
  QVariantAnimation animation_;
  QTimer stepTimer_;
  QElapsedTimer sinceStart_;
  int duration_ = 0;
  double progress_ = 1;
};

// The colour a share `t` of the way from a to b. A fully transparent end takes the other end's
// hue, so a fill fades in and out instead of passing through grey.
QColor blendLook(const QColor& a, const QColor& b, double t);

}  // namespace tolvara
