// A settings-style row: a label, an optional subtitle and a switch at the end, inside an
// outlined field; the whole row toggles.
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
  QSize sizeHint() const override { return {44, 26}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool on_;
  double knob_;  // 0 off … 1 on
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
};

}  // namespace tolvara
