// Renders Markdown in our style (guides, help notes, hand-off steps) and routes its links: "#"
// jumps within the current guide, another guide's file name switches to it, http(s) and mailto
// go to the system handler, and anything else is ignored.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QTextBrowser>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QTextDocument;

namespace tolvara {

class GuideBody;

struct MarkdownStyle {
  QFont body;
  QColor text;
  double lineHeight = 1.55;
  QColor link;
  QColor linkUnderline;
  QFont headings[4];
  double blockSpacing = 12;
  QFont code;
  QColor codeBackground;
  QColor border;
  QColor quoteText;
  QColor quoteRule;
  QColor tableBorder;
  int listIndent = 22;
};

// Insets of code boxes and quotes around their text, and the width of a quote's rule.
inline constexpr int kMarkdownCodeInset = 12;
inline constexpr int kMarkdownQuoteRule = 3;
inline constexpr int kMarkdownQuoteInset = 12;
inline constexpr int kMarkdownQuoteInsetVertical = 8;

// The style sheet of the current theme; compact is smaller and muted.
MarkdownStyle tolvaraMarkdown(bool compact);
// Lays the style over a document that `setMarkdown` filled.
void applyMarkdownStyle(QTextDocument& document, const MarkdownStyle& style);

// What the text layout cannot draw itself: the framed box behind a run of code lines and the
// accent rule beside a quote (one per nesting level), in document coordinates.
struct MarkdownDecoration {
  enum class Kind { codeBox, quoteRule };
  Kind kind;
  QRectF rect;
  QColor fill;
  QColor edge;  // code boxes only
};
std::vector<MarkdownDecoration> markdownDecorations(const QTextDocument& document,
                                                    const MarkdownStyle& style);
void paintMarkdownDecorations(QPainter& painter,
                              const std::vector<MarkdownDecoration>& decorations);

// Opens http, https and mailto addresses with the desktop; ignores anything else. Answers
// whether it was handed on.
bool openMarkdownLink(const QString& target);
// Tests replace the desktop's opener; an empty function brings it back.
void setMarkdownLinkOpener(std::function<bool(const QUrl&)> opener);

// "https://" with no host after it (a scheme named in a sentence, "use **https://**") escaped, so
// that a Markdown reader does not take it for an address and swallow the emphasis after it.
QString withoutBareSchemes(const QString& markdown);

// The routing of a tapped link (see the header comment); `host` is the guide showing it.
void followMarkdownLink(QWidget* context, const QString& target, GuideBody* host);

class TlMarkdown : public QTextBrowser {
  Q_OBJECT
 public:
  TlMarkdown(const QString& data, bool compact = false, bool selectable = false,
             GuideBody* host = nullptr, QWidget* parent = nullptr);
  void setData(const QString& data);
  QString data() const { return data_; }
  // Pictures in guides are never fetched (neither from the web nor from files).
  QVariant loadResource(int type, const QUrl& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void fitHeight();
  QString data_;
  bool compact_;
  MarkdownStyle style_;
  GuideBody* host_;
};

}  // namespace tolvara
