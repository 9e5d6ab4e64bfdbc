// The standard card and the inset well, painted from the tokens; children are laid out inside.
#pragma once

#include <QFrame>
#include <optional>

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

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool selected_ = false;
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

// The white check on the selected fill, in a circle with a white outline.
void paintSelectionCheckBadge(class QPainter& painter, const QRectF& box);

}  // namespace tolvara
