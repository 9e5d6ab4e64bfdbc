// Colour arithmetic the theme is computed with: mixing, layering, luminance and contrast.
#pragma once

#include <QColor>
#include <optional>

namespace tolvara {

// Channel-wise linear mix of a and b (alpha included); t = 0 gives a, 1 gives b.
QColor mixColors(const QColor& a, const QColor& b, double t);
// `top` with its opacity set to `opacity`, laid over the opaque `bottom`.
QColor layerOver(const QColor& top, double opacity, const QColor& bottom);
QColor withOpacity(const QColor& c, double opacity);
QColor opaque(const QColor& c);
// Relative luminance of the sRGB colour (0 black .. 1 white).
double relativeLuminance(const QColor& c);
double contrastRatio(const QColor& a, const QColor& b);
// White when white reads at least as well on c as the brand ink #120424 does, else that ink.
QColor readableOn(const QColor& c);
// "#RRGGBB", upper case, alpha dropped.
QString hexColor(const QColor& c);
// "#abc", "abc", "#AABBCC" or " aabbcc " (trimmed, one "#" dropped, three digits doubled) as an
// opaque ARGB colour; nothing for anything else.
std::optional<quint32> parseHexColor(const QString& text);

}  // namespace tolvara
