// Reads a rendered card's settings back from its render parameters, and from the markers in
// the file name and path of cards made before render parameters existed.
#pragma once

#include <optional>

#include "media/text_card_style.h"
#include "model/media_attachment.h"
#include "util/json.h"
#include "values/setting_values.h"

namespace tolvara {

// The parameters when their "kind" is "textCard".
[[nodiscard]] std::optional<Json> textCardParametersOf(const MediaAttachment& card);
[[nodiscard]] TextCardStyle textCardStyleOf(const MediaAttachment& card);
[[nodiscard]] TextCardAlignment textCardAlignmentOf(const MediaAttachment& card);
[[nodiscard]] bool textCardShowsHandleOf(const MediaAttachment& card);
[[nodiscard]] bool textCardBrandedOf(const MediaAttachment& card);
[[nodiscard]] bool textCardSafeOf(const MediaAttachment& card);
[[nodiscard]] TextCardFont textCardFontOf(const MediaAttachment& card);
[[nodiscard]] std::optional<TextCardTheme> textCardThemeOf(const MediaAttachment& card);

}  // namespace tolvara
