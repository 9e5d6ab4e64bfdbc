// The length ring of the editor and thread parts: the fullest network's use of its limit, and
// the part count once the text becomes a thread.
#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "widgets/tone.h"

namespace tolvara {

struct CharRingView {
  double ratio = 0;  // clamped to 0 … 1 for the arc
  Tone tone = Tone::accent;
  bool noLimit = false;
  std::optional<QString> number;  // the figure beside the ring, when shown
  bool numberInRingColour = false;
  QString tooltip;
};

CharRingView charRingView(int used, std::optional<int> limit, int parts, bool showCount = true,
                          bool alwaysShowCount = false);

class CharRing : public QWidget {
  Q_OBJECT
 public:
  explicit CharRing(int size = 24, QWidget* parent = nullptr);
  void setValues(int used, std::optional<int> limit, int parts, bool showCount = true,
                 bool alwaysShowCount = false);
  const CharRingView& view() const { return view_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  CharRingView view_;
  double shownRatio_ = 0;
  QVariantAnimation animation_;
};

}  // namespace tolvara
