// Proves that a font file puts ink on screen here: up to eight characters it claims to support
// are drawn under a throw-away family name and at least half of them must leave visible pixels.
#pragma once

#include <QByteArray>
#include <QString>

namespace tolvara {

// The family name of the next check: "TOLVARA font check " and a counter of the process.
QString nextFontCheckFamily();

// UI thread only. False when the font has no visible character to draw, is not one whole font
// file, or draws too little; FontLoadFailure when the engine does not take it.
bool fontFileDraws(const QByteArray& bytes);

}  // namespace tolvara
