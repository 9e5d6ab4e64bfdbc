// How pages are laid out: gutters and top spacing by width, the scrolling page body, the page
// title block, section headings, the empty state, the responsive tile grid and a holder that shows
// its child smaller when space is short.
#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <optional>
#include <vector>

#include "theme/icons.h"

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QHBoxLayout;
class QLabel;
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

// Page header: optional small caps label, heading, optional subtitle, and action buttons that
// align right of the heading at 720+ px and drop beneath it when narrower. Over the shell's
// background picture its colours are made legible against it.
class PageHeader : public QWidget {
  Q_OBJECT
 public:
  PageHeader(const QString& title, const QString& subtitle = {}, const QString& eyebrow = {},
             QWidget* parent = nullptr);
  void addAction(QWidget* action);
  // An empty subtitle hides the line.
  void setSubtitle(const QString& subtitle);
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  QLabel* eyebrowLabel() const { return eyebrow_; }
  // Whether the actions sit under the title (narrow windows).
  bool actionsWrapped() const { return wrapped_; }
  // Whether a background picture shows behind the page (the colours are adjusted for it).
  bool overBackdrop() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void arrange();
  void applyColours();
  void followBackdrop();
  QLabel* eyebrow_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* actions_;
  QHBoxLayout* actionRow_;
  QHBoxLayout* titleRow_;
  class QVBoxLayout* column_;
  bool wrapped_ = false;
  QPointer<QWidget> backdrop_;
};

class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  SectionHeader(const QString& title, const QString& subtitle = {},
                std::optional<TlIcon> icon = std::nullopt, QWidget* trailing = nullptr,
                QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }

 private:
  void applyColours();
  QLabel* icon_;
  QLabel* title_;
  QLabel* subtitle_;
  std::optional<TlIcon> iconKind_;
};

// Centred placeholder: the logo (or a given icon on a rounded tile), a heading, body text
// capped at 420 px, and an optional button.
class EmptyState : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& title, const QString& message,
             std::optional<TlIcon> icon = std::nullopt, QWidget* action = nullptr,
             QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }

 private:
  void applyColours();
  QLabel* title_;
  QLabel* message_;
};

// Tiles in as many columns as fit between 1 and `maxColumns`, all of one width.
class ResponsiveGrid : public QLayout {
 public:
  ResponsiveGrid(QWidget* parent, double minTileWidth, double spacing, int maxColumns);
  ~ResponsiveGrid() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  int columnsFor(int width) const;

 private:
  int arrange(const QRect& rect, bool measureOnly) const;
  QList<QLayoutItem*> items_;
  double minTileWidth_;
  double spacing_;
  int maxColumns_;
};

// Shows its child smaller and keeps it live for the pointer and the keyboard (top-left aligned).
// Fit to width: at the child's natural width, scaled down to fit a narrower space. Fixed factor:
// always at `factor`, the child laid out at the holder's width divided by it. The child becomes a
// window of its own inside the holder; widgets/host_window.h finds the holder from it.
class ScaledDown : public QWidget {
  Q_OBJECT
 public:
  explicit ScaledDown(QWidget* child, QWidget* parent = nullptr);
  ScaledDown(QWidget* child, double factor, QWidget* parent = nullptr);
  ~ScaledDown() override;
  double scale() const { return scale_; }
  QWidget* child() const { return child_; }
  // Where a point of the child shows in the holder.
  QPoint mapFromChild(QPoint childPoint) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void embed();
  QSize naturalSize() const;
  [[nodiscard]] int childWidthFor(int width) const;
  [[nodiscard]] int childHeightFor(int childWidth) const;
  void fit();
  QWidget* child_;
  QGraphicsScene* scene_ = nullptr;
  QGraphicsView* view_ = nullptr;
  QGraphicsProxyWidget* proxy_ = nullptr;
  double fixed_ = 0;  // 0: fit to width
  double scale_ = 1;
  int childHeight_ = -1;  // the child's height at the last fit, to tell a change of height
};

}  // namespace tolvara
