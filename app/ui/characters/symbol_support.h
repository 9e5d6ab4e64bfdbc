// Whether this device draws a symbol of the character panel: the font has a glyph of its own for
// it (not its missing-glyph box), and what it draws has ink unlike the box drawn for a character
// no font here has. A fallback font can draw that very box, or nothing at all, for a glyph it
// claims; those symbols are not offered.
#pragma once

#include <QString>
#include <QStringList>
#include <map>

namespace tolvara {

[[nodiscard]] std::map<QString, bool> symbolsDrawn(const QStringList& symbols, double pixelSize);
[[nodiscard]] bool symbolDraws(const QString& symbol, double pixelSize);

}  // namespace tolvara
