// A word-wrapped label that remembers its height for each width it was asked about, until its
// text, font or style changes. A scrolling column of such labels is measured several times per
// layout pass, at a few widths; a plain label lays its text out again for every question.
#pragma once

#include <QLabel>
#include <QString>
#include <map>

namespace tolvara {

class MeasuredLabel : public QLabel {
 public:
  explicit MeasuredLabel(QWidget* parent = nullptr) : QLabel(parent) {}
  MeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

  int heightForWidth(int width) const override;

  // Once laid out, the label holds the height its text needs at its width (at most `cap`) as a
  // fixed height, so that a new text with as many lines, set through `setHeldText`, lays out
  // nothing around it: a keystroke in a long post would otherwise lay out every preview again.
  // The height follows when the number of lines, the width, the font or the style changes.
  void holdHeight(int cap = QWIDGETSIZE_MAX);
  void setHeldText(const QString& text);
  [[nodiscard]] bool holdsHeight() const { return holding_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeldHeight();
  struct Setting {
    Qt::TextFormat format = Qt::AutoText;
    bool wrap = false;
    int margin = 0;
    int indent = -1;
    bool operator==(const Setting&) const = default;
  };
  mutable QString measured_;  // the text and setting the heights are for
  mutable Setting setting_{};
  mutable std::map<int, int> heights_;
  bool holding_ = false;
  bool laidOut_ = false;  // given a width by its layout at least once
  int cap_ = QWIDGETSIZE_MAX;
};

}  // namespace tolvara
