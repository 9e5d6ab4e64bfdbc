// The page furniture the queue and activity pages are built from: the page header, section
// headers, the empty state and a grid of equal tiles. Kept small and in one place so the shared
// controls can take their place without touching the pages.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "theme/icons.h"

class QBoxLayout;
class QPushButton;
class QGridLayout;
class QLabel;

namespace tolvara {

// Eyebrow (shown in capitals), title, optional subtitle, and actions that sit at the end, or
// under the title below 720 wide. Keys: "page-eyebrow", "page-title", "page-subtitle".
class PostsPageHeader : public QWidget {
  Q_OBJECT
 public:
  PostsPageHeader(const QString& eyebrow, const QString& title, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  void addAction(QWidget* action);
  QLabel* subtitle() const { return subtitle_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QBoxLayout* outer_;
  QBoxLayout* actions_;
  QLabel* subtitle_;
};

// Icon (18), title, optional subtitle, optional trailing widget.
QWidget* makeSectionHeader(std::optional<TlIcon> icon, const QString& title,
                           const QString& subtitle, QWidget* trailing = nullptr,
                           QWidget* parent = nullptr);

// Centred: an icon in a rounded tile, the title ("empty-title"), the message ("empty-message",
// at most 420 wide) and an optional action.
QWidget* makeEmptyState(TlIcon icon, const QString& title, const QString& message,
                        QWidget* action = nullptr, QWidget* parent = nullptr);

// An outlined button ("Cancel", "Retry", "Clear failed").
QPushButton* makeOutlinedButton(const QString& label, QWidget* parent = nullptr);

// Tiles in as many columns as fit, each as wide as the others.
class TileGrid : public QWidget {
  Q_OBJECT
 public:
  TileGrid(int minTileWidth, int spacing, int maxColumns, QWidget* parent = nullptr);
  void addTile(QWidget* tile);
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(int width);
  int minTile_;
  int spacing_;
  int maxColumns_;
  int columns_ = 0;
  QGridLayout* grid_;
  std::vector<QWidget*> tiles_;
};

}  // namespace tolvara
