#include "widgets/clamped_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

#include "theme/theme.h"

namespace tolvara {

QStringList clampedTextLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  const QFontMetricsF fm(font);
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    const QString& paragraph = paragraphs[p];
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      const bool lastAllowed = lines.size() == maxLines - 1;
      const int end = line.textStart() + line.textLength();
      const bool more = end < paragraph.size() || p + 1 < paragraphs.size();
      if (lastAllowed && more) {
        // Everything from here on goes on this one line, cut with an ellipsis.
        QString rest = paragraph.mid(line.textStart());
        for (qsizetype q = p + 1; q < paragraphs.size(); ++q)
          rest += QLatin1Char(' ') + paragraphs[q];
        QString elided = fm.elidedText(rest, Qt::ElideRight, width);
        if (!elided.endsWith(QChar(0x2026))) elided += QChar(0x2026);
        lines << elided;
        layout.endLayout();
        return lines;
      }
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return lines;
}

ClampedText::ClampedText(QString text, QFont font, int maxLines, double lineHeight, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      font_(std::move(font)),
      maxLines_(maxLines),
      lineHeight_(lineHeight) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text_);
}

ClampedText::ClampedText(QString text, QFont font, int maxLines, QWidget* parent)
    : ClampedText(std::move(text), font, maxLines, QFontMetricsF(font).height() * 1.3, parent) {}

QStringList ClampedText::shownLines() const {
  return clampedTextLines(text_, font_, width(), maxLines_);
}

int ClampedText::heightForWidth(int width) const {
  for (const auto& [known, height] : heights_) {
    if (known == width) return height;
  }
  const auto lines = clampedTextLines(text_, font_, std::max(1, width), maxLines_);
  const int height = qCeil(std::max<qsizetype>(1, lines.size()) * lineHeight_);
  // A layout asks at a handful of widths; the oldest gives way when the window is resized.
  if (heights_.size() == kKeptWidths) heights_.erase(heights_.begin());
  heights_.emplace_back(width, height);
  return height;
}

QSize ClampedText::minimumSizeHint() const {
  return {60, qCeil(lineHeight_)};
}

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font_);
  p.setPen(muted_ ? currentTheme().tl.textMuted : currentTheme().tl.text);
  double y = 0;
  for (const auto& line : shownLines()) {
    p.drawText(QRectF(0, y, width(), lineHeight_), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lineHeight_;
  }
}

}  // namespace tolvara
