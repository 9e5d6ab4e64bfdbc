// Page-layout rules shared by the screens: gutters and top spacing by width, the columns of a
// responsive grid; the scrolling page body.
#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace tolvara {

int pageGutters(int width);
int pageTopPadding(int width, bool dense);
int responsiveGridColumns(double width, double minTileWidth, double spacing, int maxColumns);
double responsiveGridTileWidth(double width, double spacing, int columns);

// The scrolling body of a page: a centred column at most `maxWidth` wide with the gutters of
// the window's width.
class PageBody : public QScrollArea {
  Q_OBJECT
 public:
  explicit PageBody(int maxWidth, QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }
  QWidget* content() const { return content_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  int maxWidth_;
  QWidget* content_;
  QVBoxLayout* column_;
};

}  // namespace tolvara
