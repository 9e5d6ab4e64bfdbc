#include "ui/compose/edited_lines_repaint.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <tuple>

namespace tolvara {

namespace {

// Text shaping may look a few characters beyond an edit (joining, contextual forms), so lines
// that close to it are drawn again even when their text stayed.
constexpr int kShapingContext = 8;

bool reordersRightToLeft(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (c < 0x0590) continue;  // no right-to-left letters or bidi controls below Hebrew
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(text[i], text[i + 1]), ++i;
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirPDF:
      case QChar::DirRLI:
      case QChar::DirLRI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        return true;
      default:
        break;
    }
  }
  return false;
}

QString documentText(QTextDocument* document, int from, int length) {
  QTextCursor cursor(document);
  const int last = document->characterCount() - 1;
  cursor.setPosition(std::clamp(from, 0, last));
  cursor.setPosition(std::clamp(from + length, 0, last), QTextCursor::KeepAnchor);
  return cursor.selectedText();
}

using ColourRun = std::tuple<int, int, QTextCharFormat>;

// The colour runs over [start, start + length) of a paragraph, placed from `start`.
std::vector<ColourRun> coloursOn(const QList<QTextLayout::FormatRange>& formats, int start,
                                 int length) {
  std::vector<ColourRun> runs;
  for (const auto& range : formats) {
    const int from = std::max(range.start, start);
    const int to = std::min(range.start + range.length, start + length);
    if (from < to) runs.emplace_back(from - start, to - start, range.format);
  }
  std::sort(runs.begin(), runs.end(), [](const ColourRun& a, const ColourRun& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  return runs;
}

}  // namespace

EditedLinesRepaint::EditedLinesRepaint(QTextEdit* field) : QObject(field), field_(field) {
  for (QObject* child : field->children())
    if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") == 0) control_ = child;
  QTextDocument* document = field->document();
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  // Found once: looking a method up by its name on every keystroke costs more than the call.
  if (control_) {
    const QMetaObject* meta = control_->metaObject();
    updateRequest_ = meta->method(meta->indexOfMethod("updateRequest(QRectF)"));
  }
  if (!control_ || !updateRequest_.isValid() ||
      !QObject::disconnect(layout, SIGNAL(update(QRectF)), control_, nullptr)) {
    control_ = nullptr;
    return;
  }
  blockCount_ = document->blockCount();
  rightToLeft_ = reordersRightToLeft(document->toPlainText());
  connect(layout, &QAbstractTextDocumentLayout::update, this, &EditedLinesRepaint::forward);
  connect(document, &QTextDocument::contentsChange, this, &EditedLinesRepaint::noteEdit);
  // Whatever is laid out after the edit's own layout is not that edit's.
  connect(document, &QTextDocument::contentsChanged, this, [this] { edit_.reset(); });
}

void EditedLinesRepaint::noteEdit(int from, int removed, int added) {
  edit_.reset();
  QTextDocument* document = field_->document();
  const int blocks = document->blockCount();
  const bool sameBlocks = blocks == blockCount_;
  blockCount_ = blocks;
  if (from == 0 && added >= document->characterCount() - 1)
    rightToLeft_ = reordersRightToLeft(document->toPlainText());
  else if (added > 0)
    rightToLeft_ = rightToLeft_ || reordersRightToLeft(documentText(document, from, added));
  if (!sameBlocks || rightToLeft_ || field_->layoutDirection() == Qt::RightToLeft) return;

  // One paragraph, edited inside: its layout still holds the lines drawn for the old text.
  const QTextBlock block = document->findBlock(from);
  if (!block.isValid() || from + added > block.position() + block.length() - 1) return;
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0 || !layout->preeditAreaText().isEmpty()) return;
  const int oldLength = block.length() - 1 - added + removed;
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  if (last.textStart() + last.textLength() != oldLength) return;

  Edit edit;
  edit.block = block.blockNumber();
  edit.from = from - block.position();
  edit.removed = removed;
  edit.added = added;
  edit.position = layout->position();
  edit.formats = layout->formats();
  edit.lines.reserve(static_cast<std::size_t>(layout->lineCount()));
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    edit.lines.push_back(
        {line.textStart(), line.textLength(), line.rect(), line.ascent(), line.naturalTextWidth()});
  }
  edit_ = std::move(edit);
}

void EditedLinesRepaint::forward(const QRectF& rect) {
  QRectF asked = rect;
  if (edit_) {
    if (const auto lines = changedLines(*edit_, rect)) asked = *lines;
    edit_.reset();
  }
  updateRequest_.invoke(control_, Qt::DirectConnection, Q_ARG(QRectF, asked));
}

std::optional<QRectF> EditedLinesRepaint::changedLines(const Edit& edit,
                                                       const QRectF& asked) const {
  if (!asked.isValid()) return std::nullopt;
  const QTextBlock block = field_->document()->findBlockByNumber(edit.block);
  const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
  if (!layout || layout->position() != edit.position ||
      layout->lineCount() != static_cast<int>(edit.lines.size()) ||
      !layout->preeditAreaText().isEmpty())
    return std::nullopt;
  const QList<QTextLayout::FormatRange> formats = layout->formats();
  const int shift = edit.added - edit.removed;
  // In a paragraph laid from the left, a line that starts where it did keeps its glyphs, and
  // their places, up to a little before the edit: only the rest of it is drawn again.
  const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
  const bool fromTheLeft = alignment == Qt::AlignLeft || alignment == Qt::AlignLeading;
  const int kept = edit.from - kShapingContext;
  QRectF changed;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const Line& was = edit.lines[static_cast<std::size_t>(i)];
    const QTextLine now = layout->lineAt(i);
    // A line that moved moves every line below it: Qt's own request covers them.
    const QRectF box = now.rect();
    if (box.y() != was.rect.y() || box.height() != was.rect.height()) return std::nullopt;
    bool same = box == was.rect && now.ascent() == was.ascent &&
                now.naturalTextWidth() == was.naturalWidth && now.textLength() == was.length;
    if (same) {
      const bool before = was.start + was.length + kShapingContext <= edit.from;
      const bool after = was.start >= edit.from + edit.removed + kShapingContext;
      const int start = was.start + (after ? shift : 0);
      same = (before || after) && now.textStart() == start &&
             coloursOn(edit.formats, was.start, was.length) ==
                 coloursOn(formats, start, now.textLength());
    }
    if (!same) {
      qreal left = asked.left();
      const int keep = std::min(kept, was.start + was.length);
      if (fromTheLeft && now.textStart() == was.start && now.ascent() == was.ascent &&
          keep > was.start &&
          coloursOn(edit.formats, was.start, keep - was.start) ==
              coloursOn(formats, was.start, keep - was.start)) {
        // A pixel to spare for the caret and ink that leans past its glyph's box.
        left = std::clamp(edit.position.x() + now.cursorToX(keep) - 1, asked.left(), asked.right());
      }
      changed |= QRectF(left, edit.position.y() + box.y(), asked.right() - left, box.height());
    }
  }
  if (changed.isEmpty()) return std::nullopt;
  return changed;
}

}  // namespace tolvara
