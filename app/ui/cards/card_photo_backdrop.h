// The photo under the text-card previews while the post's cards have a photo background: read
// once per photo in a worker, at the size the finished card is made from, and painted by the
// same photo layer, so the preview shows the card that goes out.
#pragma once

#include <functional>
#include <optional>

#include "media/text_card_background.h"
#include "media/text_card_painter.h"
#include "model/media_attachment.h"

namespace tolvara {

class AppServices;

// The backdrop of `card` when its parameters name a background and the composer holds one;
// none otherwise, and none while the photo is still being read: `whenRead` is called once it
// has been (on the UI thread), so the caller can draw the card again.
[[nodiscard]] std::optional<TextCardPainterBackdrop> cardPhotoBackdrop(
    AppServices& services, const MediaAttachment& card, std::function<void()> whenRead);

// The same for a background given as a value (the card background sheet's own preview): none
// without a background, while its photo is being read, or when the photo cannot be read.
[[nodiscard]] std::optional<TextCardPainterBackdrop> previewBackdrop(
    AppServices& services, const std::optional<TextCardBackground>& background,
    std::function<void()> whenRead);

}  // namespace tolvara
