// The article editor's text form of blocks: the light inline markup (`code`, [text](address),
// ***bold italic***, **bold**, *italic*) drawn with its markers visible, the edits that add or
// take away a mark or a link, blocks to and from their text, and the one-line label of a block.
// Positions are UTF-16 code units, as QString counts.
#pragma once

#include <QString>
#include <QSyntaxHighlighter>
#include <QTextEdit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/article_block.h"
#include "model/media_attachment.h"
#include "theme/icons.h"

namespace tolvara {

enum class MarkupRunKind { plain, mark, code, linkText, linkTail, bold, italic, boldItalic };

struct MarkupRun {
  int start = 0;
  int end = 0;  // exclusive
  MarkupRunKind kind = MarkupRunKind::plain;
  bool operator==(const MarkupRun&) const = default;
};

// The text cut into runs covering it whole; markers (backticks, "[", "](address)", asterisks)
// are runs of their own.
std::vector<MarkupRun> articleMarkupRuns(const QString& text);

// A text with the selection it should have afterwards.
struct MarkupEdit {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;
  bool operator==(const MarkupEdit&) const = default;
};

// Adds or removes one mark ("**", "*" or "`") around [start, end).
MarkupEdit toggleArticleMark(const QString& text, int start, int end, const QString& mark);
// Writes a link over [start, end): the address alone when the selection is blank or is the
// address, "[selection](address)" otherwise; the cursor lands after it.
MarkupEdit insertArticleLink(const QString& text, int start, int end, const QString& address);
// What the link dialog stores for a typed address: trimmed, "https://" put in front of an
// address without a scheme; none for a blank one.
std::optional<QString> articleLinkAddress(const QString& typed);

// Draws a block's markup: markers muted, marked text bold, italic, monospaced or as a link.
// With `plain` set (code blocks) the text is drawn as typed.
class ArticleMarkupController : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  ArticleMarkupController(QTextDocument* document, bool plain);
  bool plain() const { return plain_; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  bool plain_;
};

// A text block's field: grows with its text, keeps control characters out, reports edits made
// by the user (not those put in from the composer state), and lets its owner see keys first.
class ArticleTextField : public QTextEdit {
  Q_OBJECT
 public:
  ArticleTextField(bool plain, double fontSize, int minimumLines, QWidget* parent = nullptr);
  ArticleMarkupController* markup() const { return markup_; }
  QString text() const { return toPlainText(); }
  // Replaces the text without reporting it; the cursor goes to the end.
  void setTextQuietly(const QString& text);
  // Replaces text and selection in one undo step and reports the new text.
  void applyEdit(const MarkupEdit& edit);
  void setSelectionRange(int start, int end);
  int selectionStart() const;
  int selectionEnd() const;
  // Answers true when it took the key.
  void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler_ = std::move(handler); }
  void setSingleLine(bool single) { singleLine_ = single; }
  // A list's field: each line is an item and shows its own marker in a margin at its left, a
  // bullet or, for a numbered list, the item's number counted from `start`.
  void setListMarks(bool ordered, int start);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void edited(const QString& text);
  void focused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void fitHeight();
  void applyColours();
  QString listMark(int item) const;
  void fitListMargin();
  void paintListMarks();
  ArticleMarkupController* markup_;
  std::function<bool(QKeyEvent*)> keyHandler_;
  int minimumLines_;
  QString shownText_;  // the text last reported or put in
  bool quiet_ = false;
  bool singleLine_ = false;
  struct ListMarks {
    bool ordered;
    int start;
  };
  std::optional<ListMarks> listMarks_;
  int listMargin_ = 0;
};

// Text blocks: paragraph, heading, quote, list and code.
bool isArticleTextBlock(const ArticleBlock& block);
// "Paragraph", "Heading", "Photo", "Gallery", ... "Unknown block".
QString articleBlockDisplayName(ArticleBlockType type);
// The icon lists of blocks show beside a block of this type.
TlIcon articleBlockIcon(ArticleBlockType type);
// The block's text form, or none for blocks that are not text.
std::optional<std::string> articleBlockMarkup(const ArticleBlock& block);
// The block rebuilt from its text form; other blocks come back unchanged.
ArticleBlock articleBlockWithMarkup(const ArticleBlock& block, const std::string& text);
// A text block turned into another text type, same id.
ArticleBlock articleBlockConverted(const ArticleBlock& block, ArticleBlockType target,
                                   bool ordered = false);
// One line naming the block for lists of blocks ("Paragraph: Once upon…", "Gallery: 3 photos").
QString articleBlockLabel(const ArticleBlock& block, const std::vector<MediaAttachment>& media);

}  // namespace tolvara
