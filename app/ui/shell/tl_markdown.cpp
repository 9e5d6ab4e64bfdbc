#include "ui/shell/tl_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/shell/guide_parsing.h"
#include "ui/shell/guide_sheet.h"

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
    if (code) {
      blockFormat.setBackground(style.codeBackground);
      blockFormat.setLeftMargin(12);
      blockFormat.setRightMargin(12);
      blockFormat.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
      base.setFont(style.code);
    }
    if (quote) {
      blockFormat.setLeftMargin(12);
      blockFormat.setRightMargin(12);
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
  styleMarkdownTables(document, document.rootFrame(), style);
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

void TlMarkdown::setData(const QString& data) {
  data_ = data;
  // Raw HTML in Markdown is shown as text, never interpreted.
  document()->setMarkdown(data,
                          QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                          QTextDocument::MarkdownNoHTML));
  applyMarkdownStyle(*document(), tolvaraMarkdown(compact_));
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
