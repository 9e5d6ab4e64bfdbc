#include "ui/sheets/tl_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/sheets/guide_parsing.h"
#include "ui/sheets/guide_sheet.h"

namespace tolvara {

namespace {

std::function<bool(const QUrl&)>& markdownLinkOpenerSlot() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

void mergeMarkdownFormat(QTextDocument& document, int from, int to, const QTextCharFormat& format) {
  QTextCursor cursor(&document);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  cursor.mergeCharFormat(format);
}

bool isMarkdownCodeBlock(const QTextBlock& block) {
  if (!block.isValid()) return false;
  const QTextBlockFormat format = block.blockFormat();
  return format.hasProperty(QTextFormat::BlockCodeFence) ||
         format.hasProperty(QTextFormat::BlockCodeLanguage);
}

int markdownQuoteLevel(const QTextBlock& block) {
  return block.isValid() ? block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) : 0;
}

// Blocks directly in the document's own frame: those inside a table are never decorated.
bool inMarkdownRootFrame(const QTextDocument& document, const QTextBlock& block) {
  return QTextCursor(block).currentFrame() == document.rootFrame();
}

// The top of the first line and the bottom of the last line of a block, in document coordinates.
std::pair<double, double> markdownBlockTextSpan(const QTextDocument& document,
                                                const QTextBlock& block) {
  const QRectF box = document.documentLayout()->blockBoundingRect(block);
  const QTextLayout* layout = block.layout();
  if (!layout || layout->lineCount() == 0) return {box.top(), box.bottom()};
  const double origin = layout->position().y();
  const QTextLine last = layout->lineAt(layout->lineCount() - 1);
  return {origin + layout->lineAt(0).y(), origin + last.y() + last.height()};
}

// How far a code box or a quote rule reaches above the block's text (`starts`) or below it.
int markdownOutset(const QTextBlock& block, const QTextBlock& neighbour) {
  if (isMarkdownCodeBlock(block))
    return isMarkdownCodeBlock(neighbour) ? 0 : kMarkdownCodeInset + 1;
  return markdownQuoteLevel(neighbour) < markdownQuoteLevel(block) ? kMarkdownQuoteInsetVertical
                                                                   : 0;
}

// The layout collapses the margins between two blocks into the larger one; where a box or a rule
// reaches out of a block, both margins grow by what reaches out on either side.
void spaceMarkdownDecorations(QTextDocument& document) {
  const auto setMargins = [](const QTextBlock& block, std::optional<double> top,
                             std::optional<double> bottom) {
    QTextBlockFormat format = block.blockFormat();
    if (top) format.setTopMargin(*top);
    if (bottom) format.setBottomMargin(*bottom);
    QTextCursor(block).setBlockFormat(format);
  };
  const QTextBlock first = document.begin();
  if (first.isValid()) {
    if (const int out = markdownOutset(first, QTextBlock()); out > 0)
      setMargins(first, first.blockFormat().topMargin() + out, std::nullopt);
  }
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlock next = block.next();
    const int below = markdownOutset(block, next);
    const int above = next.isValid() ? markdownOutset(next, block) : 0;
    if (below == 0 && above == 0) continue;
    if (!next.isValid()) {
      setMargins(block, std::nullopt, block.blockFormat().bottomMargin() + below);
      continue;
    }
    const double gap =
        std::max(block.blockFormat().bottomMargin(), next.blockFormat().topMargin()) + below +
        above;
    setMargins(block, std::nullopt, gap);
    setMargins(next, gap, std::nullopt);
  }
}

void styleMarkdownTables(QTextDocument& document, QTextFrame* frame, const MarkdownStyle& style) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      QTextTableFormat format = table->format();
      format.setBorder(1);
      format.setBorderBrush(style.tableBorder);
      format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      format.setBorderCollapse(true);
      format.setCellSpacing(0);
      format.setCellPadding(0);
      table->setFormat(format);
      for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
          QTextTableCell cell = table->cellAt(row, column);
          QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
          cellFormat.setLeftPadding(8);
          cellFormat.setRightPadding(8);
          cellFormat.setTopPadding(6);
          cellFormat.setBottomPadding(6);
          if (row == 0) cellFormat.setFontWeight(QFont::Bold);
          cell.setFormat(cellFormat);
        }
      }
    }
    styleMarkdownTables(document, child, style);
  }
}

}  // namespace

MarkdownStyle tolvaraMarkdown(bool compact) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  MarkdownStyle s;
  s.body = (compact ? theme.text.bodySmall : theme.text.bodyMedium).font();
  s.text = compact ? tl.textMuted : tl.text;
  s.link = tl.accent;
  s.linkUnderline = withOpacity(tl.accent, 0.4);
  s.headings[0] = theme.text.headlineSmall.font();
  s.headings[1] = theme.text.titleLarge.font();
  s.headings[2] = theme.text.titleMedium.font();
  s.headings[3] = theme.text.titleSmall.font();
  s.blockSpacing = compact ? 8 : 12;
  s.code = monoFont(compact ? 11.5 : 12.5);
  s.codeBackground = tl.surfaceSunken;
  s.border = tl.border;
  s.quoteText = tl.textMuted;
  s.quoteRule = tl.accent;
  s.tableBorder = tl.divider;
  return s;
}

void applyMarkdownStyle(QTextDocument& document, const MarkdownStyle& style) {
  document.setDefaultFont(style.body);
  document.setIndentWidth(style.listIndent);
  document.setDocumentMargin(0);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat blockFormat = block.blockFormat();
    const int level = blockFormat.headingLevel();
    const bool code = blockFormat.hasProperty(QTextFormat::BlockCodeFence) ||
                      blockFormat.hasProperty(QTextFormat::BlockCodeLanguage);
    const bool quote = blockFormat.intProperty(QTextFormat::BlockQuoteLevel) > 0;
    QTextCharFormat base;
    base.setForeground(quote ? style.quoteText : style.text);
    if (level >= 1 && level <= 4) {
      base.setFont(style.headings[level - 1]);
      blockFormat.setTopMargin(level == 2 ? 16 : level == 4 ? 0 : 12);
      blockFormat.setBottomMargin(level <= 2 ? 4 : 0);
    } else {
      blockFormat.setTopMargin(0);
      // Items of one list sit close; the list as a whole is one block.
      const bool listContinues =
          block.textList() && block.next().isValid() && block.next().textList() == block.textList();
      blockFormat.setBottomMargin(listContinues ? 4 : style.blockSpacing);
      blockFormat.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    }
    // Code boxes and quote rules are painted by the view around runs of such blocks; the
    // margins here make room for the rule, and spaceMarkdownDecorations the room around them.
    if (code) {
      blockFormat.clearBackground();
      blockFormat.setLeftMargin(kMarkdownCodeInset + 1);
      blockFormat.setRightMargin(kMarkdownCodeInset + 1);
      if (isMarkdownCodeBlock(block.previous())) blockFormat.setTopMargin(0);
      if (isMarkdownCodeBlock(block.next())) blockFormat.setBottomMargin(0);
      blockFormat.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
      base.setFont(style.code);
    } else if (quote) {
      blockFormat.setLeftMargin(markdownQuoteLevel(block) *
                                (kMarkdownQuoteRule + kMarkdownQuoteInset));
      blockFormat.setRightMargin(kMarkdownQuoteInset);
    }
    QTextCursor cursor(block);
    cursor.setBlockFormat(blockFormat);
    mergeMarkdownFormat(document, block.position(), block.position() + block.length() - 1, base);

    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat current = fragment.charFormat();
      QTextCharFormat extra;
      bool change = false;
      if (current.isAnchor()) {
        extra.setForeground(style.link);
        extra.setFontUnderline(true);
        extra.setUnderlineColor(style.linkUnderline);
        change = true;
      }
      if (!code && current.fontFixedPitch()) {
        extra.setFontFamilies(style.code.families());
        // The theme's fonts are sized in pixels.
        if (style.code.pixelSize() > 0)
          extra.setProperty(QTextFormat::FontPixelSize, style.code.pixelSize());
        else
          extra.setFontPointSize(style.code.pointSizeF());
        extra.setBackground(style.codeBackground);
        extra.setForeground(style.text);
        change = true;
      }
      if (current.fontWeight() > QFont::Normal) {
        extra.setFontWeight(QFont::Bold);
        change = true;
      }
      if (change)
        mergeMarkdownFormat(document, fragment.position(), fragment.position() + fragment.length(),
                            extra);
    }
  }
  spaceMarkdownDecorations(document);
  styleMarkdownTables(document, document.rootFrame(), style);
}

std::vector<MarkdownDecoration> markdownDecorations(const QTextDocument& document,
                                                    const MarkdownStyle& style) {
  std::vector<MarkdownDecoration> out;
  const double width = document.textWidth() > 0 ? document.textWidth() : document.size().width();
  // Open quote rules by level (1-based), each with the top of the run it belongs to.
  std::vector<double> openRules;
  double lastQuoteBottom = 0;
  // The top of the open run of code blocks, while inside one.
  bool inCode = false;
  double codeTop = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const bool root = inMarkdownRootFrame(document, block);
    const auto [top, bottom] = markdownBlockTextSpan(document, block);
    const bool code = root && isMarkdownCodeBlock(block);
    if (code) {
      if (!inCode) codeTop = top - kMarkdownCodeInset;
      inCode = true;
      if (!isMarkdownCodeBlock(block.next())) {
        out.push_back(
            {MarkdownDecoration::Kind::codeBox,
             QRectF(0.5, codeTop + 0.5, width - 1, bottom + kMarkdownCodeInset - codeTop - 1),
             style.codeBackground, style.border});
        inCode = false;
      }
    }
    const int level = root && !code ? markdownQuoteLevel(block) : 0;
    // Rules of deeper levels than this block end above it.
    while (static_cast<int>(openRules.size()) > level) {
      const int ending = static_cast<int>(openRules.size());
      const double x = (ending - 1) * (kMarkdownQuoteRule + kMarkdownQuoteInset);
      out.push_back({MarkdownDecoration::Kind::quoteRule,
                     QRectF(x, openRules.back(), kMarkdownQuoteRule,
                            lastQuoteBottom + kMarkdownQuoteInsetVertical - openRules.back()),
                     style.quoteRule, QColor()});
      openRules.pop_back();
    }
    while (static_cast<int>(openRules.size()) < level)
      openRules.push_back(top - kMarkdownQuoteInsetVertical);
    if (level > 0) lastQuoteBottom = bottom;
  }
  while (!openRules.empty()) {
    const double x =
        (static_cast<double>(openRules.size()) - 1) * (kMarkdownQuoteRule + kMarkdownQuoteInset);
    out.push_back({MarkdownDecoration::Kind::quoteRule,
                   QRectF(x, openRules.back(), kMarkdownQuoteRule,
                          lastQuoteBottom + kMarkdownQuoteInsetVertical - openRules.back()),
                   style.quoteRule, QColor()});
    openRules.pop_back();
  }
  return out;
}

void paintMarkdownDecorations(QPainter& painter,
                              const std::vector<MarkdownDecoration>& decorations) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double codeRadius = Radii::circular(10);
  for (const auto& d : decorations) {
    if (d.kind == MarkdownDecoration::Kind::codeBox) {
      painter.setPen(QPen(d.edge, 1));
      painter.setBrush(d.fill);
      painter.drawRoundedRect(d.rect, codeRadius, codeRadius);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(d.fill);
      painter.drawRect(d.rect);
    }
  }
  painter.restore();
}

bool openMarkdownLink(const QString& target) {
  const QUrl url(target);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http") &&
                         scheme != QLatin1String("mailto")))
    return false;
  if (markdownLinkOpenerSlot()) return markdownLinkOpenerSlot()(url);
  return QDesktopServices::openUrl(url);
}

void setMarkdownLinkOpener(std::function<bool(const QUrl&)> opener) {
  markdownLinkOpenerSlot() = std::move(opener);
}

void followMarkdownLink(QWidget* context, const QString& target, GuideBody* host) {
  if (target.startsWith(QLatin1Char('#'))) {
    const QString fragment = target.mid(1);
    if (!fragment.isEmpty() && host) host->reveal(fragment);
    return;
  }
  if (const auto asset = guideAssetForLink(target)) {
    showGuideSheet(context, asset->chopped(3), std::nullopt, guideAnchorForLink(target));
    return;
  }
  openMarkdownLink(target);
}

TlMarkdown::TlMarkdown(const QString& data, bool compact, bool selectable, GuideBody* host,
                       QWidget* parent)
    : QTextBrowser(parent), compact_(compact), host_(host) {
  setObjectName(QStringLiteral("tl-markdown"));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; }"));
  viewport()->setAutoFillBackground(false);
  setTextInteractionFlags(selectable ? Qt::TextBrowserInteraction
                                     : Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { followMarkdownLink(this, url.toString(), host_); });
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &TlMarkdown::fitHeight);
  setData(data);
}

void TlMarkdown::paintEvent(QPaintEvent* event) {
  // Boxes and rules go under the text, which the base class draws on top.
  {
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    paintMarkdownDecorations(painter, markdownDecorations(*document(), style_));
  }
  QTextBrowser::paintEvent(event);
}

QString withoutBareSchemes(const QString& markdown) {
  static const QRegularExpression bare(QStringLiteral(R"((?<!`)\b(https?:/)/(?![\w\[]))"));
  QString out = markdown;
  out.replace(bare, QStringLiteral(R"(\1\/)"));
  return out;
}

void TlMarkdown::setData(const QString& data) {
  data_ = data;
  style_ = tolvaraMarkdown(compact_);
  // Raw HTML in Markdown is shown as text, never interpreted.
  document()->setMarkdown(withoutBareSchemes(data),
                          QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                          QTextDocument::MarkdownNoHTML));
  applyMarkdownStyle(*document(), style_);
  fitHeight();
}

void TlMarkdown::fitHeight() {
  const int height = static_cast<int>(std::ceil(document()->size().height())) + 2;
  if (height != this->height()) setFixedHeight(height);
}

QVariant TlMarkdown::loadResource(int, const QUrl&) {
  return {};
}

}  // namespace tolvara
