// Marks of selection: the check badge on selected cards and tiles, the badge laid over any
// widget, the selectable option pill and the check drawn on a colour swatch.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "theme/icons.h"

class QPainter;

namespace tolvara {

// The white check on the selected fill, in a circle with a white outline.
void paintSelectionCheckBadge(QPainter& painter, const QRectF& box);

class SelectionCheckBadge : public QWidget {
  Q_OBJECT
 public:
  explicit SelectionCheckBadge(int size = 18, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
};

// The child with a check badge at its top-right corner while selected.
class SelectionBadged : public QWidget {
  Q_OBJECT
 public:
  SelectionBadged(QWidget* child, bool selected = false, int size = 18, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QWidget* child() const { return child_; }
  SelectionCheckBadge* badge() const { return badge_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_;
  SelectionCheckBadge* badge_;
  bool selected_;
};

// A selectable pill. Its selected flag belongs to the owner: a click asks (clicked) and the
// owner answers with setSelected, so a refused choice never shows as taken.
class OptionPill : public QAbstractButton {
  Q_OBJECT
 public:
  OptionPill(const QString& label, bool selected = false, std::optional<TlIcon> icon = std::nullopt,
             const QString& tooltip = {}, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return isChecked(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  std::optional<TlIcon> icon_;
  double shown_ = 0;  // 0 unselected … 1 selected, animated between
  QVariantAnimation fade_;
};

// The colour a check mark reads in on the swatch.
QColor swatchCheckColor(const QColor& swatch);
// The check mark of a chosen swatch, centred in `box` (size 18 unless given).
void paintSwatchCheck(QPainter& painter, const QRectF& box, const QColor& swatch,
                      std::optional<double> size = std::nullopt);

}  // namespace tolvara
