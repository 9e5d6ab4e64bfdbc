// The standard card and the inset well, painted from the tokens; children are laid out inside.
#pragma once

#include <QFrame>
#include <optional>

#include "widgets/look_transition.h"

namespace tolvara {

class TlCard : public QFrame {
  Q_OBJECT
 public:
  explicit TlCard(QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  void setTappable(bool tappable);
  void setBorderColor(std::optional<QColor> color);
  void setRadius(double radius) {
    radius_ = radius;
    update();
  }
  // The space between the border and the content; three quarters of it in compact density.
  void setInnerSpacing(int spacing);
  // The colour inside the border as it is painted now.
  QColor fillColour() const { return shownLook().fill; }

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Fill and border; on a tappable card changes blend over 140 ms.
  struct Look {
    QColor fill;
    QColor edge;
    double edgeWidth = 1;
  };
  Look targetLook() const;
  Look shownLook() const;
  template <typename Change>
  void restyle(Change change) {
    from_ = shownLook();
    change();
    if (tappable_)
      transition_.start(140);
    else
      transition_.finish();
  }
  void applyInnerSpacing();
  Look from_;
  LookTransition transition_{this};
  bool selected_ = false;
  bool pressed_ = false;
  std::optional<int> innerSpacing_;
  bool tappable_ = false;
  bool hovered_ = false;
  double radius_ = 20;
  std::optional<QColor> borderColor_;
};

class TlWell : public QFrame {
  Q_OBJECT
 public:
  explicit TlWell(bool dashed = false, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool dashed_;
};

}  // namespace tolvara
