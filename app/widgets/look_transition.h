// A short blend of a widget from one look to the next: the progress runs from 0 to 1 over a
// theme duration with the ease-out curve and repaints the owner at each step. With reduced
// motion, or while the owner is hidden, the new look is there at once.
#pragma once

#include <QColor>
#include <QVariantAnimation>

class QWidget;

namespace tolvara {

class LookTransition {
 public:
  // With `steps`, the progress moves in that many even steps and the owner repaints only when
  // it takes one: for a blend that follows every keystroke, where each repaint costs more than
  // the steps in between show.
  explicit LookTransition(QWidget* owner, int steps = 0);
  LookTransition(const LookTransition&) = delete;
  LookTransition& operator=(const LookTransition&) = delete;

  // Restarts from 0; `milliseconds` is the full-motion duration.
  void start(int milliseconds);
  void finish();
  double progress() const { return progress_; }
  bool running() const { return progress_ < 1; }

 private:
  QWidget* owner_;
  int steps_;
  QVariantAnimation animation_;
  double progress_ = 1;
};

// The colour a share `t` of the way from a to b. A fully transparent end takes the other end's
// hue, so a fill fades in and out instead of passing through grey.
QColor blendLook(const QColor& a, const QColor& b, double t);

}  // namespace tolvara
