#include "ui/characters/symbol_support.h"

#include "media/glyph_support.h"
#include "media/picture_text_style.h"
#include "ui/characters/character_cells.h"

namespace tolvara {

std::map<QString, bool> symbolsDrawn(const QStringList& symbols, double pixelSize) {
  std::map<QString, bool> drawn;
  QStringList glyphed;
  for (const QString& symbol : symbols) {
    // The cheap check first: a character without any glyph needs no drawing.
    const bool hasGlyph = characterDraws(symbol, pixelSize);
    drawn[symbol] = hasGlyph;
    if (hasGlyph) glyphed.append(symbol);
  }
  if (glyphed.isEmpty()) return drawn;
  PictureTextStyle style;
  style.families = characterCellFont(pixelSize).families();
  if (style.families.isEmpty()) style.families = {characterCellFont(pixelSize).family()};
  for (const auto& [symbol, inked] : GlyphSupport::probe(glyphed, style)) drawn[symbol] = inked;
  return drawn;
}

bool symbolDraws(const QString& symbol, double pixelSize) {
  return symbolsDrawn({symbol}, pixelSize).at(symbol);
}

}  // namespace tolvara
