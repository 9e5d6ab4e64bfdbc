#include "media/glyph_support.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <set>

namespace tolvara {

namespace {

constexpr int kGlyphCell = 40;
constexpr int kColumns = 16;

std::map<QString, bool>& knownGlyphs() {
  static std::map<QString, bool> known;
  return known;
}

// The alpha values of one 40 × 40 cell, row by row.
QByteArray cellAlpha(const QImage& rgba, int index) {
  QByteArray alpha;
  alpha.reserve(kGlyphCell * kGlyphCell);
  const int left = (index % kColumns) * kGlyphCell;
  const int top = (index / kColumns) * kGlyphCell;
  for (int y = top; y < top + kGlyphCell; ++y) {
    const uchar* row = rgba.constScanLine(y);
    for (int x = left; x < left + kGlyphCell; ++x) alpha.append(static_cast<char>(row[4 * x + 3]));
  }
  return alpha;
}

}  // namespace

std::map<QString, bool> GlyphSupport::probe(const QStringList& symbols,
                                            const PictureTextStyle& style) {
  QStringList fresh;
  std::set<QString> seen;
  for (const QString& symbol : symbols) {
    if (!knownGlyphs().contains(symbol) && seen.insert(symbol).second) fresh.append(symbol);
  }
  if (!fresh.isEmpty()) {
    QStringList cells{QString::fromUcs4(U"\U0001FFFD", 1)};
    cells += fresh;
    const int rows = (static_cast<int>(cells.size()) + kColumns - 1) / kColumns;
    QImage picture(kColumns * kGlyphCell, rows * kGlyphCell, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
      // Nothing can be told: every symbol counts as drawn.
      for (const QString& symbol : fresh) knownGlyphs()[symbol] = true;
    } else {
      picture.fill(Qt::transparent);
      PictureTextStyle cellStyle = style;
      cellStyle.size = 24;
      cellStyle.lineHeight = 1.0;
      cellStyle.color = Qt::black;
      {
        QPainter painter(&picture);
        for (int i = 0; i < cells.size(); ++i) {
          const QRect cell((i % kColumns) * kGlyphCell, (i / kColumns) * kGlyphCell, kGlyphCell,
                           kGlyphCell);
          QTextLayout layout(cells[i], cellStyle.font());
          layout.setFormats({{0, static_cast<int>(cells[i].size()), cellStyle.charFormat()}});
          layout.beginLayout();
          QTextLine line = layout.createLine();
          if (line.isValid()) line.setLineWidth(1e6);
          layout.endLayout();
          painter.save();
          painter.setClipRect(cell);
          layout.draw(&painter, QPointF(cell.topLeft()) + QPointF(4, 4));
          painter.restore();
        }
      }
      const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
      const QByteArray lacking = cellAlpha(rgba, 0);
      for (int i = 1; i < cells.size(); ++i) {
        const QByteArray alpha = cellAlpha(rgba, i);
        const bool inked = std::any_of(alpha.begin(), alpha.end(),
                                       [](char a) { return static_cast<uchar>(a) > 40; });
        knownGlyphs()[cells[i]] = inked && alpha != lacking;
      }
    }
  }
  std::map<QString, bool> out;
  for (const QString& symbol : symbols) out[symbol] = known(symbol).value_or(true);
  return out;
}

std::optional<bool> GlyphSupport::known(const QString& symbol) {
  const auto found = knownGlyphs().find(symbol);
  if (found == knownGlyphs().end()) return std::nullopt;
  return found->second;
}

}  // namespace tolvara
