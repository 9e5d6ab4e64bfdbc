// Work that only matters once a widget can be seen: while the widget is hidden behind another page
// of a shown window, a request waits and runs as the widget is shown again (before it paints), so
// changes cost nothing for pages out of view. A widget whose window is not shown is not waited for.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace tolvara {

class WhenShown : public QObject {
 public:
  WhenShown(QWidget* widget, std::function<void()> work);

  // Runs the work now, or once when the widget is next shown however often this is asked.
  void request();
  // Drops a request still waiting (the work was done another way).
  void cancel();
  bool waiting() const { return waiting_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* widget_;
  std::function<void()> work_;
  bool waiting_ = false;
};

}  // namespace tolvara
