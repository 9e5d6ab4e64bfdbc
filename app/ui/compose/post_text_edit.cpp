#include "ui/compose/post_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "state/composer/typed_text.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/edited_lines_repaint.h"
#include "util/control_characters.h"
#include "widgets/text_highlighting.h"

namespace tolvara {

namespace {

// Line fields fix their text through their validator, which sees every change.
class ControlCharacterValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override {
    if (!holdsControlCharacters(input)) return Acceptable;
    const QString before = withoutControlCharacters(input.left(position));
    position = static_cast<int>(before.size());
    input = withoutControlCharacters(input);
    return Acceptable;
  }
};

}  // namespace

bool dropControlCharacters(QTextDocument* document) {
  if (!holdsControlCharacters(document->toPlainText())) return false;
  QTextCursor cursor(document);
  // One undo step with the edit that brought them.
  cursor.joinPreviousEditBlock();
  for (int i = document->characterCount() - 1; i >= 0; --i) {
    if (!isRemovedControlCharacter(document->characterAt(i).unicode())) continue;
    cursor.setPosition(i);
    cursor.deleteChar();
  }
  cursor.endEditBlock();
  return true;
}

void keepControlCharactersOut(QLineEdit* field) {
  field->setValidator(new ControlCharacterValidator(field));
  if (holdsControlCharacters(field->text()))
    field->setText(withoutControlCharacters(field->text()));
}

void keepControlCharactersOut(QPlainTextEdit* field) {
  QTextDocument* document = field->document();
  QObject::connect(document, &QTextDocument::contentsChanged, field,
                   [document] { dropControlCharacters(document); });
  dropControlCharacters(document);
}

bool mimeCarriesFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const auto urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

PostTextEdit::PostTextEdit(int minimumLines, double fontSize, QWidget* parent)
    : QTextEdit(parent), minimumLines_(minimumLines) {
  setAcceptRichText(false);
  setTabChangesFocus(true);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(qRound(fontSize));
  setFont(f);
  document()->setDocumentMargin(0);
  applyColours();
  followThemeChanges(this, [this] { applyColours(); });
  // A keystroke repaints the lines it changed, not the rest of the field. Before the highlighter,
  // which lays the edited paragraph out again when it colours it.
  new EditedLinesRepaint(this);
  highlighter_ = new HighlightController(document());
  highlighter_->followCompositionOf(this);
  // The marks take the new theme's colours once the field can be seen. Colouring changes no
  // words, so it is no edit: reported as one, it built every preview again at each switch.
  followThemeChanges(this, [this] {
    quiet_ = true;
    highlighter_->rehighlight();
    quiet_ = false;
  });
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (dropControlCharacters(document())) return;  // that edit reports the clean text
    fitHeight();
    if (!quiet_) Q_EMIT edited(toPlainText());
  });
  connect(this, &QTextEdit::cursorPositionChanged, this, &PostTextEdit::keepCaretInView);
  // Blocks keep the glyphs their layout shaped (Qt drops them after every layout), so painting
  // the paragraph a keystroke changed does not shape all its lines a second time. Set before
  // the layout of the change runs.
  connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
    for (QTextBlock block = document()->findBlock(from);
         block.isValid() && block.position() <= from + added; block = block.next())
      block.layout()->setCacheEnabled(true);
  });
  fitHeight();
}

void PostTextEdit::applyColours() {
  // The ink and the hint's come from the application's palette, which follows the theme: a colour
  // in the style sheet would turn the hint into that colour at half strength.
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
}

void PostTextEdit::setOpaqueBackground(const QColor& colour) {
  const QColor next = colour.isValid() && colour.alpha() == 255 ? colour : QColor();
  if (next == opaqueBackground_) return;
  opaqueBackground_ = next;
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, next.isValid());
  viewport()->update();
}

void PostTextEdit::paintEvent(QPaintEvent* event) {
  if (opaqueBackground_.isValid()) {
    QPainter p(viewport());
    p.fillRect(event->rect(), opaqueBackground_);
  }
  QTextEdit::paintEvent(event);
}

void PostTextEdit::setTextQuietly(const QString& text) {
  if (text == toPlainText()) return;
  quiet_ = true;
  setPlainText(text);
  moveCursor(QTextCursor::End);
  quiet_ = false;
}

bool PostTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return !mimeCarriesFiles(source) && QTextEdit::canInsertFromMimeData(source);
}

void PostTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!mimeCarriesFiles(source)) QTextEdit::insertFromMimeData(source);
}

void PostTextEdit::keepCaretInView() {
  // Only the caret the user moves; text put in from the composer state leaves the page where it
  // is. Once per event-loop turn, after the field's new height has reached the page.
  if (quiet_ || !hasFocus() || revealQueued_) return;
  revealQueued_ = true;
  QTimer::singleShot(0, this, &PostTextEdit::revealCaret);
}

void PostTextEdit::revealCaret() {
  revealQueued_ = false;
  QScrollArea* page = nullptr;
  for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
    page = qobject_cast<QScrollArea*>(w);
  if (!page || !page->widget() || !hasFocus()) return;
  // The height set for this edit is laid out through the page first, so its scroll range holds.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QRect caret = cursorRect();
  const QPoint centre = viewport()->mapTo(page->widget(), caret.center());
  const int margin = caret.height() / 2 + 8;
  page->ensureVisible(centre.x(), centre.y(), 8, margin);
}

void PostTextEdit::setMinimumLines(int lines) {
  minimumLines_ = lines;
  fitHeight();
}

void PostTextEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier && !isReadOnly()) {
    insertPlainText(QStringLiteral("\t"));
    event->accept();
    keepCaretDrawn();
    return;
  }
  QTextEdit::keyPressEvent(event);
  keepCaretDrawn();
}

void PostTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  QTextEdit::inputMethodEvent(event);
  keepCaretDrawn();
}

void PostTextEdit::keepCaretDrawn() {
  // Qt's caret goes on blinking at its own pace while keys come, so it vanishes under the typist's
  // eyes and the line is painted again for each blink. Its text controls start the blink afresh
  // when the flash time is announced: announcing the same time keeps the caret drawn until the
  // keys stop for half a flash, as other desktop editors do.
  if (!hasFocus()) return;
  QStyleHints* hints = QGuiApplication::styleHints();
  Q_EMIT hints->cursorFlashTimeChanged(hints->cursorFlashTime());
}

void PostTextEdit::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  fitHeight();
}

QSize PostTextEdit::sizeHint() const {
  return {200, height()};
}

QSize PostTextEdit::minimumSizeHint() const {
  return {80, height()};
}

void PostTextEdit::fitHeight() {
  const double lineHeight = QFontMetricsF(font()).lineSpacing() * 1.3;
  // Setting the width lays the whole document out again, even when it is the same width; a
  // keystroke only needs the height of what changed.
  if (document()->textWidth() != viewport()->width()) document()->setTextWidth(viewport()->width());
  const double content = document()->documentLayout()->documentSize().height();
  const int wanted = static_cast<int>(std::ceil(std::max(content, minimumLines_ * lineHeight))) + 4;
  if (wanted != height()) setFixedHeight(wanted);
}

}  // namespace tolvara
