// Where a story-capable network's copy of the post goes: a regular post, a story, or both, with
// a one-line summary of the choice under the segments.
#pragma once

#include <QWidget>
#include <functional>

#include "model/post_placement.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class PlacementSwitch : public QWidget {
  Q_OBJECT
 public:
  PlacementSwitch(const QString& accountId, const QString& networkName, PostPlacement placement,
                  std::function<void(PostPlacement)> choose, QWidget* parent = nullptr);

  // Shows another choice without building the switch again when it is the same.
  void setPlacement(PostPlacement placement);
  [[nodiscard]] PostPlacement placement() const { return placement_; }

  [[nodiscard]] static QString summaryOf(PostPlacement placement);

 private:
  void build();
  QString accountId_;
  QString networkName_;
  PostPlacement placement_;
  std::function<void(PostPlacement)> choose_;
  QVBoxLayout* column_;
  QWidget* segments_ = nullptr;
  QLabel* summary_;
};

}  // namespace tolvara
