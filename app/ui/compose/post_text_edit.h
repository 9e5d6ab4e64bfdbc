// The composer's text fields: plain text, growing with their content from a minimum number of
// lines, coloured by the highlighter, and telling their owner about every edit made by the user
// (edits made from the composer state are not reported back).
#pragma once

#include <QTextEdit>

class QLineEdit;
class QPlainTextEdit;

namespace tolvara {

class HighlightController;

// The composer's fields take no C0 control characters other than tab, line feed and carriage
// return, however they arrive (typed, pasted, dropped, from an input method). Takes them out of
// the document; answers whether there were any.
bool dropControlCharacters(QTextDocument* document);
void keepControlCharactersOut(QLineEdit* field);
void keepControlCharactersOut(QPlainTextEdit* field);

// Dragged or pasted data that names files on this machine: it is attached, never typed.
bool mimeCarriesFiles(const QMimeData* data);

class PostTextEdit : public QTextEdit {
  Q_OBJECT
 public:
  PostTextEdit(int minimumLines, double fontSize, QWidget* parent = nullptr);
  // Replaces the text without reporting it; the caret goes to the end.
  void setTextQuietly(const QString& text);
  QString text() const { return toPlainText(); }
  void setMinimumLines(int lines);
  HighlightController* highlighter() const { return highlighter_; }
  // The one opaque colour the field lies on, when its owner has one: the field paints it itself,
  // so a keystroke repaints the field's line alone instead of every widget beneath it as well.
  // An invalid or see-through colour leaves the field transparent.
  void setOpaqueBackground(const QColor& colour);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void edited(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Tab leaves the field, as in any form; Ctrl+Tab types a tab.
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  // Qt reads a list of files as text; the composer's fields leave files to the editor card.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void fitHeight();
  void applyColours();
  // The field grows instead of scrolling, so the page around it has to follow the caret.
  void keepCaretInView();
  void revealCaret();
  // While keys come, the caret stays drawn instead of blinking.
  void keepCaretDrawn();
  HighlightController* highlighter_;
  int minimumLines_;
  QColor opaqueBackground_;
  bool quiet_ = false;
  bool revealQueued_ = false;
};

}  // namespace tolvara
