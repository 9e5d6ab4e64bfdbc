#include "theme/when_shown.h"

#include <QEvent>
#include <QWidget>

namespace tolvara {

WhenShown::WhenShown(QWidget* widget, std::function<void()> work)
    : QObject(widget), widget_(widget), work_(std::move(work)) {}

void WhenShown::request() {
  if (widget_->isVisible() || !widget_->window()->isVisible()) {
    cancel();
    work_();
    return;
  }
  if (waiting_) return;
  waiting_ = true;
  widget_->installEventFilter(this);
}

void WhenShown::cancel() {
  if (!waiting_) return;
  waiting_ = false;
  widget_->removeEventFilter(this);
}

bool WhenShown::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Show && waiting_) {
    cancel();
    work_();
  }
  return false;
}

}  // namespace tolvara
