#include "ui/compose/article_markup.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "article/article_text.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/post_text_edit.h"
#include "util/split_lines.h"
#include "values/qt_text.h"

namespace tolvara {

namespace {

const QRegularExpression& markupPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(`[^`\\n]+`)|(\\[[^\\]\\n]+\\]\\([^)\\s]+\\))|(\\*\\*\\*[^*\\n]+\\*\\*\\*)|"
                     "(\\*\\*[^*\\n]+\\*\\*)|((?<!\\*)\\*[^*\\n]+\\*(?!\\*))"));
  return pattern;
}

std::string withoutLineBreaks(std::string text) {
  for (auto& c : text)
    if (c == '\n') c = ' ';
  return text;
}

std::vector<std::vector<ArticleSpan>> itemsFrom(const std::string& text) {
  std::vector<std::vector<ArticleSpan>> items;
  for (const auto& line : splitLines(text)) items.push_back(articleInlineFromMarkup(line));
  return items;
}

}  // namespace

std::vector<MarkupRun> articleMarkupRuns(const QString& text) {
  std::vector<MarkupRun> runs;
  int at = 0;
  const auto add = [&](int start, int end, MarkupRunKind kind) {
    if (end > start) runs.push_back({start, end, kind});
  };
  auto matches = markupPattern().globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    const int start = static_cast<int>(match.capturedStart());
    const int end = static_cast<int>(match.capturedEnd());
    add(at, start, MarkupRunKind::plain);
    if (match.capturedLength(1) > 0) {
      add(start, start + 1, MarkupRunKind::mark);
      add(start + 1, end - 1, MarkupRunKind::code);
      add(end - 1, end, MarkupRunKind::mark);
    } else if (match.capturedLength(2) > 0) {
      const int tail = static_cast<int>(text.indexOf(QStringLiteral("]("), start));
      add(start, start + 1, MarkupRunKind::mark);
      add(start + 1, tail, MarkupRunKind::linkText);
      add(tail, end, MarkupRunKind::linkTail);
    } else {
      const int n = match.capturedLength(3) > 0 ? 3 : match.capturedLength(4) > 0 ? 2 : 1;
      const MarkupRunKind inner = n == 3   ? MarkupRunKind::boldItalic
                                  : n == 2 ? MarkupRunKind::bold
                                           : MarkupRunKind::italic;
      add(start, start + n, MarkupRunKind::mark);
      add(start + n, end - n, inner);
      add(end - n, end, MarkupRunKind::mark);
    }
    at = end;
  }
  add(at, static_cast<int>(text.size()), MarkupRunKind::plain);
  return runs;
}

MarkupEdit toggleArticleMark(const QString& text, int start, int end, const QString& mark) {
  const int length = static_cast<int>(text.size());
  int s = std::clamp(std::min(start, end), 0, length);
  int e = std::clamp(std::max(start, end), 0, length);
  if (start < 0 || end < 0) s = e = length;
  const int m = static_cast<int>(mark.size());
  const QString before = text.left(s);
  const QString inner = text.mid(s, e - s);
  const QString after = text.mid(e);
  bool wrapped = before.endsWith(mark) && after.startsWith(mark);
  // Single asterisks right inside a bold pair belong to the bold.
  if (wrapped && mark == QStringLiteral("*") && before.endsWith(QStringLiteral("**")) &&
      after.startsWith(QStringLiteral("**")) && !before.endsWith(QStringLiteral("***")))
    wrapped = false;
  if (wrapped) return {before.left(s - m) + inner + after.mid(m), s - m, e - m};
  if (inner.size() >= 2 * m && inner.startsWith(mark) && inner.endsWith(mark)) {
    const QString bare = inner.mid(m, inner.size() - 2 * m);
    return {before + bare + after, s, s + static_cast<int>(bare.size())};
  }
  const QString result = before + mark + inner + mark + after;
  if (s == e) return {result, s + m, s + m};
  return {result, s + m, e + m};
}

MarkupEdit insertArticleLink(const QString& text, int start, int end, const QString& address) {
  const int length = static_cast<int>(text.size());
  int s = std::clamp(std::min(start, end), 0, length);
  int e = std::clamp(std::max(start, end), 0, length);
  if (start < 0 || end < 0) s = e = length;
  const QString inner = text.mid(s, e - s);
  const QString inserted =
      inner.trimmed().isEmpty() || inner == address
          ? address
          : QStringLiteral("[") + inner + QStringLiteral("](") + address + QStringLiteral(")");
  const int cursor = s + static_cast<int>(inserted.size());
  return {text.left(s) + inserted + text.mid(e), cursor, cursor};
}

std::optional<QString> articleLinkAddress(const QString& typed) {
  const QString address = typed.trimmed();
  if (address.isEmpty()) return std::nullopt;
  if (address.contains(QStringLiteral("://")) || address.startsWith(QStringLiteral("mailto:")))
    return address;
  return QStringLiteral("https://") + address;
}

ArticleMarkupController::ArticleMarkupController(QTextDocument* document, bool plain)
    : QSyntaxHighlighter(document), plain_(plain) {}

void ArticleMarkupController::highlightBlock(const QString& text) {
  if (plain_) return;
  // While an input method composes, the text is drawn as typed.
  const QTextBlock block = currentBlock();
  if (block.layout() && !block.layout()->preeditAreaText().isEmpty()) return;
  const TlColors& tl = currentTheme().tl;
  const QFont base = document()->defaultFont();
  const double size = base.pixelSize() > 0 ? base.pixelSize() : 15;
  for (const auto& run : articleMarkupRuns(text)) {
    QTextCharFormat format;
    switch (run.kind) {
      case MarkupRunKind::plain:
        continue;
      case MarkupRunKind::mark:
        format.setForeground(tl.textMuted);
        format.setFontWeight(QFont::Normal);
        format.setFontItalic(false);
        break;
      case MarkupRunKind::code: {
        QFont mono = monoFont(size * 0.92, 400);
        format.setFont(mono, QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setFontFamilies({mono.family()});
        format.setForeground(tl.accent);
        break;
      }
      case MarkupRunKind::linkText:
        format.setForeground(tl.accent);
        format.setFontUnderline(true);
        format.setUnderlineColor(tl.accent);
        break;
      case MarkupRunKind::linkTail: {
        format.setForeground(tl.textMuted);
        QFont small = base;
        small.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 0.85))));
        format.setFont(small, QTextCharFormat::FontPropertiesSpecifiedOnly);
        break;
      }
      case MarkupRunKind::bold:
        format.setFontWeight(QFont::Bold);
        break;
      case MarkupRunKind::italic:
        format.setFontItalic(true);
        break;
      case MarkupRunKind::boldItalic:
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(true);
        break;
    }
    setFormat(run.start, run.end - run.start, format);
  }
}

ArticleTextField::ArticleTextField(bool plain, double fontSize, int minimumLines, QWidget* parent)
    : QTextEdit(parent), minimumLines_(minimumLines) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setTabChangesFocus(true);
  QFont f = plain ? monoFont(fontSize) : QFont(QStringLiteral("Inter"));
  f.setPixelSize(static_cast<int>(std::lround(fontSize)));
  setFont(f);
  document()->setDefaultFont(f);
  document()->setDocumentMargin(0);
  setViewportMargins(0, 8, 0, 8);
  markup_ = new ArticleMarkupController(document(), plain);
  applyColours();
  followThemeChanges(this, [this] {
    applyColours();
    markup_->rehighlight();
  });
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (dropControlCharacters(document())) return;  // that edit reports the clean text
    fitHeight();
    if (listMarks_) {
      fitListMargin();
      update();  // the marks stand beside the text, outside the part that repaints
    }
    // Re-colouring also reports a change of contents; only a new text is an edit.
    const QString now = toPlainText();
    if (now == shownText_) return;
    shownText_ = now;
    if (!quiet_) Q_EMIT edited(now);
  });
  fitHeight();
}

void ArticleTextField::applyColours() {
  const TlColors& tl = currentTheme().tl;
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; border: none; }")
                    .arg(hexColor(tl.text)));
  QPalette pal = palette();
  pal.setColor(QPalette::PlaceholderText, tl.textMuted);
  pal.setColor(QPalette::Text, tl.text);
  setPalette(pal);
}

void ArticleTextField::setTextQuietly(const QString& text) {
  if (text == toPlainText()) return;
  quiet_ = true;
  setPlainText(text);
  moveCursor(QTextCursor::End);
  quiet_ = false;
  shownText_ = toPlainText();
}

void ArticleTextField::applyEdit(const MarkupEdit& edit) {
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  quiet_ = true;
  cursor.select(QTextCursor::Document);
  cursor.insertText(edit.text);
  cursor.endEditBlock();
  quiet_ = false;
  shownText_ = toPlainText();
  setSelectionRange(edit.selectionStart, edit.selectionEnd);
  Q_EMIT edited(shownText_);
}

void ArticleTextField::setSelectionRange(int start, int end) {
  const int length = static_cast<int>(toPlainText().size());
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::clamp(start, 0, length));
  cursor.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

int ArticleTextField::selectionStart() const {
  return textCursor().selectionStart();
}

int ArticleTextField::selectionEnd() const {
  return textCursor().selectionEnd();
}

void ArticleTextField::keyPressEvent(QKeyEvent* event) {
  if (keyHandler_ && keyHandler_(event)) return;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Ctrl+Enter is the screen's (it posts): it goes on to it, as from any other field.
  const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (singleLine_ && enter && !control) {
    focusNextChild();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void ArticleTextField::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  Q_EMIT focused();
}

bool ArticleTextField::event(QEvent* event) {
  const bool handled = QTextEdit::event(event);
  // The height is fitted once the scroll area has laid its viewport out at the new width. Its
  // resize handler runs for the viewport's resize, inside that layout: a height set there
  // reached the field but not its viewport, which kept the old height and a scroll range for
  // it, so a paragraph that wrapped onto more lines showed with its first lines scrolled away.
  if (event->type() == QEvent::Resize) fitHeight();
  if (event->type() == QEvent::Paint && listMarks_) paintListMarks();
  return handled;
}

void ArticleTextField::setListMarks(bool ordered, int start) {
  if (listMarks_ && listMarks_->ordered == ordered && listMarks_->start == start) return;
  listMarks_ = ListMarks{ordered, start};
  fitListMargin();
  update();
}

QString ArticleTextField::listMark(int item) const {
  if (!listMarks_ || !listMarks_->ordered) return QStringLiteral("\u2022");
  return QString::number(listMarks_->start + item) + QLatin1Char('.');
}

void ArticleTextField::fitListMargin() {
  // As wide as the widest mark, so the items' text lines up after them.
  const QFontMetrics metrics(font());
  const int widest = metrics.horizontalAdvance(listMark(std::max(0, document()->blockCount() - 1)));
  const int margin = std::max(widest, metrics.horizontalAdvance(QStringLiteral("0."))) + 10;
  if (margin == listMargin_) return;
  listMargin_ = margin;
  setViewportMargins(margin, 8, 0, 8);
}

void ArticleTextField::paintListMarks() {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(currentTheme().tl.textMuted);
  const QFontMetricsF metrics(font());
  const QRect shown = viewport()->geometry();
  const double top = shown.top() - verticalScrollBar()->value();
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  int item = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++item) {
    const QTextLine first = block.layout() ? block.layout()->lineAt(0) : QTextLine();
    if (!first.isValid()) continue;
    const double baseline =
        top + layout->blockBoundingRect(block).top() + first.y() + first.ascent();
    if (baseline < 0 || baseline - first.ascent() > height()) continue;
    const QString mark = listMark(item);
    painter.drawText(QPointF(listMargin_ - 6 - metrics.horizontalAdvance(mark), baseline), mark);
  }
}

bool ArticleTextField::canInsertFromMimeData(const QMimeData* source) const {
  return !mimeCarriesFiles(source) && QTextEdit::canInsertFromMimeData(source);
}

void ArticleTextField::insertFromMimeData(const QMimeData* source) {
  if (!source || mimeCarriesFiles(source)) return;
  QString text = source->text();
  if (singleLine_) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  textCursor().insertText(text);
}

QSize ArticleTextField::sizeHint() const {
  return {200, height()};
}

QSize ArticleTextField::minimumSizeHint() const {
  return {80, height()};
}

void ArticleTextField::fitHeight() {
  const double lineHeight = QFontMetricsF(font()).lineSpacing();
  if (document()->textWidth() != viewport()->width()) document()->setTextWidth(viewport()->width());
  const double content = document()->documentLayout()->documentSize().height();
  const int wanted =
      static_cast<int>(std::ceil(std::max(content, minimumLines_ * lineHeight))) + 16 + 2;
  if (wanted != height()) setFixedHeight(wanted);
  // The frame holds the whole text, so none of it is ever scrolled out of sight.
  if (verticalScrollBar()->value() != 0) verticalScrollBar()->setValue(0);
}

bool isArticleTextBlock(const ArticleBlock& block) {
  switch (block.type()) {
    case ArticleBlockType::paragraph:
    case ArticleBlockType::heading:
    case ArticleBlockType::quote:
    case ArticleBlockType::list:
    case ArticleBlockType::code:
      return true;
    default:
      return false;
  }
}

QString articleBlockDisplayName(ArticleBlockType type) {
  switch (type) {
    case ArticleBlockType::paragraph:
      return QStringLiteral("Paragraph");
    case ArticleBlockType::heading:
      return QStringLiteral("Heading");
    case ArticleBlockType::image:
      return QStringLiteral("Photo");
    case ArticleBlockType::gallery:
      return QStringLiteral("Gallery");
    case ArticleBlockType::video:
      return QStringLiteral("Video");
    case ArticleBlockType::audio:
      return QStringLiteral("Sound");
    case ArticleBlockType::embed:
      return QStringLiteral("Embed");
    case ArticleBlockType::quote:
      return QStringLiteral("Quote");
    case ArticleBlockType::list:
      return QStringLiteral("List");
    case ArticleBlockType::code:
      return QStringLiteral("Code");
    case ArticleBlockType::divider:
      return QStringLiteral("Divider");
    case ArticleBlockType::unknown:
      break;
  }
  return QStringLiteral("Unknown block");
}

TlIcon articleBlockIcon(ArticleBlockType type) {
  switch (type) {
    case ArticleBlockType::paragraph:
      return TlIcon::alignLeft;
    case ArticleBlockType::heading:
      return TlIcon::title;
    case ArticleBlockType::image:
      return TlIcon::photo;
    case ArticleBlockType::gallery:
      return TlIcon::image;
    case ArticleBlockType::video:
      return TlIcon::play;
    case ArticleBlockType::audio:
      return TlIcon::music;
    case ArticleBlockType::embed:
      return TlIcon::link;
    case ArticleBlockType::quote:
      return TlIcon::thread;
    case ArticleBlockType::list:
      return TlIcon::alignJustify;
    case ArticleBlockType::code:
      return TlIcon::file;
    case ArticleBlockType::divider:
      return TlIcon::more;
    case ArticleBlockType::unknown:
      break;
  }
  return TlIcon::info;
}

std::optional<std::string> articleBlockMarkup(const ArticleBlock& block) {
  if (const auto* p = block.as<ArticleParagraph>()) return composerInline(p->spans);
  if (const auto* h = block.as<ArticleHeading>()) return composerInline(h->spans);
  if (const auto* quote = block.as<ArticleQuote>()) return composerInline(quote->spans);
  if (const auto* list = block.as<ArticleList>()) {
    std::string text;
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      if (i > 0) text += '\n';
      text += composerInline(list->items[i]);
    }
    return text;
  }
  if (const auto* code = block.as<ArticleCode>()) return code->code;
  return std::nullopt;
}

ArticleBlock articleBlockWithMarkup(const ArticleBlock& block, const std::string& text) {
  if (const auto* p = block.as<ArticleParagraph>())
    return ArticleParagraph{p->id, articleInlineFromMarkup(text)};
  if (const auto* h = block.as<ArticleHeading>())
    return ArticleHeading{h->id, articleInlineFromMarkup(withoutLineBreaks(text)), h->level};
  if (const auto* quote = block.as<ArticleQuote>())
    return ArticleQuote{quote->id, articleInlineFromMarkup(text), quote->citation};
  if (const auto* list = block.as<ArticleList>())
    return ArticleList{list->id, itemsFrom(text), list->ordered, list->start, list->marker};
  if (const auto* code = block.as<ArticleCode>())
    return ArticleCode{code->id, text, code->language};
  return block;
}

ArticleBlock articleBlockConverted(const ArticleBlock& block, ArticleBlockType target,
                                   bool ordered) {
  const std::string text = articleBlockMarkup(block).value_or("");
  const std::string& id = block.id();
  switch (target) {
    case ArticleBlockType::heading: {
      const auto* h = block.as<ArticleHeading>();
      return ArticleHeading{id, articleInlineFromMarkup(withoutLineBreaks(text)), h ? h->level : 2};
    }
    case ArticleBlockType::quote: {
      const auto* quote = block.as<ArticleQuote>();
      return ArticleQuote{id, articleInlineFromMarkup(text),
                          quote ? quote->citation : std::nullopt};
    }
    case ArticleBlockType::list:
      return ArticleList{id, itemsFrom(text), ordered, 1, "-"};
    case ArticleBlockType::code:
      return ArticleCode{id, text, std::nullopt};
    default:
      return ArticleParagraph{id, articleInlineFromMarkup(text)};
  }
}

namespace {

QString words(const QString& text) {
  const QString simple = text.simplified();
  if (simple.size() > 48) return simple.left(47) + QStringLiteral("…");
  return simple;
}

QString fileOf(const ArticleMediaRef& ref, const std::vector<MediaAttachment>& media) {
  if (ref.caption && !qText(*ref.caption).trimmed().isEmpty()) return words(qText(*ref.caption));
  for (const auto& m : media)
    if (m.id == ref.mediaId && m.fileName && !m.fileName->empty()) return qText(*m.fileName);
  return QStringLiteral("a file");
}

QString plural(std::size_t n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

}  // namespace

QString articleBlockLabel(const ArticleBlock& block, const std::vector<MediaAttachment>& media) {
  QString name = articleBlockDisplayName(block.type());
  QString detail;
  if (const auto* p = block.as<ArticleParagraph>()) {
    detail = words(qText(articleSpansText(p->spans)));
  } else if (const auto* h = block.as<ArticleHeading>()) {
    detail = words(qText(articleSpansText(h->spans)));
  } else if (const auto* quote = block.as<ArticleQuote>()) {
    detail = words(qText(articleSpansText(quote->spans)));
  } else if (const auto* list = block.as<ArticleList>()) {
    if (list->ordered) name = QStringLiteral("Numbered list");
    detail = plural(list->items.size(), QStringLiteral("item"), QStringLiteral("items"));
  } else if (const auto* code = block.as<ArticleCode>()) {
    detail = qText(code->language.value_or(""));
  } else if (const auto* image = block.as<ArticleImage>()) {
    detail = fileOf(image->media, media);
  } else if (const auto* video = block.as<ArticleVideo>()) {
    detail = fileOf(video->media, media);
  } else if (const auto* audio = block.as<ArticleAudio>()) {
    detail = fileOf(audio->media, media);
  } else if (const auto* gallery = block.as<ArticleGallery>()) {
    detail = plural(gallery->items.size(), QStringLiteral("photo"), QStringLiteral("photos"));
  } else if (const auto* embed = block.as<ArticleEmbed>()) {
    const QUrl url(qText(embed->url), QUrl::StrictMode);
    QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty()) host = qText(embed->url);
    if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
    detail = host;
  } else if (block.is<ArticleUnknownBlock>()) {
    return QStringLiteral("A block from a newer TOLVARA");
  }
  return detail.isEmpty() ? name : name + QStringLiteral(": ") + detail;
}

}  // namespace tolvara
