// Lays children out left to right and wraps them onto new rows, as chips and pills need; with
// the layout aligned to the horizontal centre, each row is centred.
#pragma once

#include <QLayout>
#include <QList>

namespace tolvara {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8, int runSpacing = 8);
  ~FlowLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), true); }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool measureOnly) const;
  QList<QLayoutItem*> items_;
  int spacing_;
  int runSpacing_;
};

}  // namespace tolvara
