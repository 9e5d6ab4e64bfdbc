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

// The font drawn on a network: the `platform` choice is TikTok Sans on "tiktok", Instagram Sans
// on "instagram" and the original font elsewhere; other choices pass through.
[[nodiscard]] TextCardFont textCardFontOn(TextCardFont font, std::string_view platformId);

}  // namespace tolvara
