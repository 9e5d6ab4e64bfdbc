// The looks the settings record asks for: the theme's options and a new card's style. They live
// here, beside the record, so the theme and the media take only the settings' plain values.
#pragma once

#include "media/text_card_style.h"
#include "state/app_settings.h"
#include "theme/theme.h"

namespace tolvara {

// The options the appearance settings ask for, for one brightness.
ThemeOptions themeOptionsFrom(const AppSettings& settings, bool dark, bool highContrast = false);

// The default style with the settings' card shape and layout.
[[nodiscard]] TextCardStyle newTextCardStyle(const AppSettings& settings);

}  // namespace tolvara
