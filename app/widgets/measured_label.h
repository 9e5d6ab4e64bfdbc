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

 protected:
  void changeEvent(QEvent* event) override;

 private:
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
};

}  // namespace tolvara
