// The words style of each card font: family, fallbacks (ending with the emoji and wide-coverage
// families), weight and letter spacing.
#pragma once

#include <QColor>
#include <QStringList>
#include <string_view>

#include "media/picture_text_style.h"
#include "values/setting_values.h"

namespace tolvara {

// Appended to every card font's fallbacks, in this order.
[[nodiscard]] const QStringList& textCardEmojiFallbacks();

// The font's style at `size` pixels with the given line height and colour; letter spacing is
// the font's spacing in em times the size.
[[nodiscard]] PictureTextStyle textCardFontStyle(TextCardFont font, const QColor& colour,
                                                 double size, double lineHeight);

// What `font` becomes on the network `platformId`: a "platform" choice turns into that network's
// own typeface where it has one and the original font elsewhere; any other choice is kept.
[[nodiscard]] TextCardFont textCardFontOn(TextCardFont font, std::string_view platformId);

}  // namespace tolvara
