// The buttons of the design system: the main call to action, square tool buttons with a count
// badge and the outlined "Schedule" pill.
#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "theme/icons.h"
#include "widgets/look_transition.h"

class QGraphicsDropShadowEffect;
class QPainter;

namespace tolvara {

// The turning arc of work in progress, `angle` degrees around; a busy PrimaryAction shows it too.
void paintBusyArc(QPainter& painter, const QRectF& box, const QColor& colour, int angle);

// A progress indicator of its own: the busy arc, `diameter` wide, centred in the widget and
// turning while shown.
class BusySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit BusySpinner(int diameter = 18, QWidget* parent = nullptr);
  int angle() const { return angle_; }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int diameter_;
  int angle_ = 0;
  QTimer turn_;
};

class PrimaryAction : public QAbstractButton {
  Q_OBJECT
 public:
  PrimaryAction(const QString& label, std::optional<TlIcon> icon, bool large = false,
                QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  void setIconKind(std::optional<TlIcon> icon);
  void setChrome(bool chrome);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The size the button asks for while it reads `label`.
  QSize sizeHintFor(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont labelFont() const;
  void glow(bool hovered);
  std::optional<TlIcon> icon_;
  bool large_;
  bool busy_ = false;
  bool chrome_ = false;
  int spin_ = 0;
  QTimer spinner_;
  QGraphicsDropShadowEffect* glow_ = nullptr;
};

class ToolButton : public QAbstractButton {
  Q_OBJECT
 public:
  ToolButton(TlIcon icon, const QString& tooltip, int size = 34, QWidget* parent = nullptr);
  void setCount(int count);
  int count() const { return count_; }
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  void setIconKind(TlIcon icon);
  // On the navigation chrome the hover fill is the chrome's text colour at 5 %.
  void setChrome(bool chrome);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The fill behind the icon and the icon's colour; changes of state blend over 140 ms.
  struct Look {
    QColor fill;
    QColor icon;
  };
  Look targetLook() const;
  Look shownLook() const;
  template <typename Change>
  void restyle(Change change) {
    from_ = shownLook();
    change();
    transition_.start(140);
  }
  TlIcon icon_;
  int size_;
  int count_ = 0;
  bool selected_ = false;
  bool hovered_ = false;
  bool chrome_ = false;
  Look from_;
  LookTransition transition_{this};
};

// The outlined stadium of the composer's "Schedule".
class PillButton : public QAbstractButton {
  Q_OBJECT
 public:
  PillButton(const QString& label, TlIcon icon, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TlIcon icon_;
};

// Plain text button in the accent colour.
QPushButton* makeTextButton(const QString& label, std::optional<TlIcon> icon = std::nullopt,
                            QWidget* parent = nullptr);

// Filled (accent) and outlined push buttons; `danger` draws the outlined one in the danger colour.
QPushButton* makeFilledButton(const QString& label, std::optional<TlIcon> icon = std::nullopt,
                              QWidget* parent = nullptr);
QPushButton* makeOutlinedButton(const QString& label, std::optional<TlIcon> icon = std::nullopt,
                                QWidget* parent = nullptr, bool danger = false);

}  // namespace tolvara
