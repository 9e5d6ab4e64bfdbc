// The on/off switch of the composer's sheets and target picker: a track with a knob, drawn in the
// theme's colours (a check box underneath, so it is keyboard and accessibility friendly).
#pragma once

#include <QCheckBox>

namespace tolvara {

class ComposeSwitch : public QCheckBox {
  Q_OBJECT
 public:
  explicit ComposeSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {40, 24}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace tolvara
