// Return and Enter press the focused button, as Space does: Qt's buttons answer Return only as a
// dialog's default, so the window's own buttons (navigation, cards, chips) ignored it.
#pragma once

#include <QObject>

namespace tolvara {

class ReturnPressesButtons : public QObject {
  Q_OBJECT
 public:
  // Watches the key presses of the whole application while it lives.
  explicit ReturnPressesButtons(QObject* parent = nullptr);
  ~ReturnPressesButtons() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool delivering_ = false;
};

}  // namespace tolvara
