// Narrows the repaint that follows an edit of a text field to the lines the edit changed: Qt asks
// for everything from the edited paragraph's top to the field's bottom, which a keystroke then
// pays for in drawing text and the background beneath the field.
#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>
#include <optional>
#include <vector>

class QTextEdit;

namespace tolvara {

class EditedLinesRepaint : public QObject {
 public:
  // Places itself between `field`'s document layout and the field. Create it before anything
  // else that reacts to the document's edits (a highlighter), so it sees each edited paragraph's
  // lines as they were drawn. Without Qt's text control to hook, it leaves the field as it is.
  explicit EditedLinesRepaint(QTextEdit* field);

 private:
  struct Line {
    int start = 0;
    int length = 0;
    QRectF rect;
    qreal ascent = 0;
    qreal naturalWidth = 0;
  };
  // One paragraph about to be laid out again, as it was drawn before the edit.
  struct Edit {
    int block = 0;
    int from = 0;  // in the paragraph
    int removed = 0;
    int added = 0;
    QPointF position;
    std::vector<Line> lines;
    QList<QTextLayout::FormatRange> formats;
  };

  void noteEdit(int from, int removed, int added);
  void forward(const QRectF& rect);
  // The strip of lines whose text, place or colours differ, or nothing when lines moved.
  std::optional<QRectF> changedLines(const Edit& edit, const QRectF& asked) const;

  QTextEdit* field_;
  QObject* control_ = nullptr;
  QMetaMethod updateRequest_;  // the control's own repaint request, which the layout's update fed
  std::optional<Edit> edit_;
  int blockCount_ = 0;
  // Right-to-left text reorders whole paragraphs on one edit; once it has been typed, every
  // repaint is left as Qt asks until the text is replaced whole.
  bool rightToLeft_ = false;
};

}  // namespace tolvara
