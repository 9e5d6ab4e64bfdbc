// A settings-style row: a label, an optional subtitle and a switch at the end, inside an
// outlined field (or, plain, as a bare row inside a card); the whole row toggles.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

class QLabel;

namespace tolvara {

// The painted on/off switch; the row owns the value and the input.
class TlSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit TlSwitch(bool on = false, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return on_; }
  // Draws the switch smaller (or larger) than its full 44 by 26.
  void setScale(double scale);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool on_;
  double knob_;  // 0 off … 1 on
  double scale_ = 1;
  QVariantAnimation slide_;
};

class TlSwitchField : public QAbstractButton {
  Q_OBJECT
 public:
  TlSwitchField(const QString& label, const QString& subtitle, bool value,
                QWidget* parent = nullptr);
  // Without an owner listening the field is shown dimmed and does nothing.
  void setValue(bool value);
  bool value() const { return isChecked(); }
  // A bare row for use inside a card: no outline or fill, slim padding, the switch at 82 %.
  void setPlain(bool plain);
  bool plain() const { return plain_; }
  QLabel* labelWidget() const { return label_; }
  QLabel* subtitleWidget() const { return subtitle_; }
  TlSwitch* switchWidget() const { return switch_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void changed(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  QLabel* label_;
  QLabel* subtitle_;
  TlSwitch* switch_ = nullptr;
  bool plain_ = false;
};

}  // namespace tolvara
