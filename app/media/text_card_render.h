// Turns a card's inputs into its picture: emoji are checked (and warned about) first, the card
// is painted on the UI thread at the rounded size, and the JPEG is encoded in a worker from
// plain RGBA bytes so a large card never blocks the interface.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSizeF>

#include "media/text_card_background.h"
#include "media/text_card_painter.h"

namespace tolvara {

struct TextCardRenderInput {
  TextCardPainterInput card{};              // its backdrop is set from `photo`
  QSizeF size{1080, 1080};                  // pixels; rounded half away from zero
  std::optional<TextCardBackdrop> photo{};  // the decoded photo background, or none
};

// What the painter needs of a photo background: it paints the photo when the backdrop has an
// image (previews), nothing otherwise (the words layer of a rendered card).
[[nodiscard]] TextCardPainterBackdrop painterBackdropOf(const TextCardBackdrop& backdrop);

// Straight RGBA bytes of a picture, as handed to a worker.
struct RgbaPixels {
  QByteArray bytes{};  // width × height × 4, red, green, blue, alpha
  int width = 0;
  int height = 0;
};

// The words layer: the card painted at the rounded size, read back as straight RGBA. Throws
// std::runtime_error("Could not read back the words layer") when no picture can be made.
[[nodiscard]] RgbaPixels rasterizeTextCard(const TextCardRenderInput& input);

// JPEG at quality 92 of the pixels (the alpha is dropped); throws std::runtime_error when the
// pixels do not make a picture or the encoder fails.
[[nodiscard]] QByteArray encodeRgbaJpeg(const RgbaPixels& pixels);

// The card's JPEG file: painted here (UI thread), encoded in a worker; with photo pixels, the
// words layer is composed over the adjusted photo in the worker. Missing photo pixels never
// fail a render: the card is drawn on its plain colour.
[[nodiscard]] QFuture<QByteArray> renderTextCardJpeg(const TextCardRenderInput& input);

// The text whose emoji are checked before a card is drawn: the words, the shown handle and the
// attribution, joined by blanks.
[[nodiscard]] QString textCardEmojiText(const TextCardPainterInput& card);

}  // namespace tolvara
