// The nine places of a card as a three-by-three grid of small cells, the current one marked; a
// tap on a cell chooses its place.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "media/card_design.h"

namespace tolvara {

class CardAnchorCell : public QAbstractButton {
  Q_OBJECT
 public:
  CardAnchorCell(CardAnchor anchor, bool current, QWidget* parent = nullptr);
  [[nodiscard]] CardAnchor anchor() const { return anchor_; }
  QSize sizeHint() const override { return {40, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  CardAnchor anchor_;
};

// 128 wide: three cells of 40 by 32, 4 apart. Each cell is keyed "card-anchor-" and its name.
class CardAnchorGrid : public QWidget {
  Q_OBJECT
 public:
  CardAnchorGrid(CardAnchor current, std::function<void(CardAnchor)> chosen,
                 QWidget* parent = nullptr);
};

}  // namespace tolvara
