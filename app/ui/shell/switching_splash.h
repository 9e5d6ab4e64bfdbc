// What the window shows while a workspace is being opened: the animated mark, centred.
#pragma once

#include <QWidget>

namespace tolvara {

class SwitchingSplash : public QWidget {
  Q_OBJECT
 public:
  explicit SwitchingSplash(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvara
