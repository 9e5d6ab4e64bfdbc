// Writes captions to files: onto a photo (JPEG), or as a transparent PNG band around the spot a
// video will fill, for the host's compositor.
// The words are painted on the UI thread; the photo is composed in a background worker.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "media/caption_style.h"
#include "media/photo_pixels.h"
#include "model/photo_fit.h"

namespace tolvara {

// Resolves the `platform` choice to TikTok Sans or Instagram Sans on those networks and to the
// card font elsewhere; other choices pass through.
[[nodiscard]] TextCardFont captionFontFor(TextCardFont font, std::string_view platformId);

// Everything the worker needs; plain copies only.
struct CaptionComposeJob {
  PhotoPixels photo;
  QByteArray words;  // straight RGBA of width × height
  int width = 0;
  int height = 0;
  std::optional<QRectF> pictureRect{};  // only with a band above the photo
  PhotoFitMode fit = PhotoFitMode::pad;
  std::optional<std::uint32_t> backgroundArgb{};  // none when the caption has no background
};

// On the UI thread: decides the form and frame, prepares the words' emoji and paints the words
// layer. `font` is concrete (see captionFontFor); `frameAspect` is the network's frame shape.
[[nodiscard]] CaptionComposeJob captionedPhotoJob(const PhotoPixels& photo, PhotoFitMode fit,
                                                  TextCardFont font,
                                                  std::optional<double> frameAspect,
                                                  std::string_view platformId,
                                                  const CaptionStyle& style, const QString& words);
// In a worker: the captioned photo as JPEG (quality 92).
[[nodiscard]] QByteArray composeCaptionedPhoto(const CaptionComposeJob& job);

struct CaptionedPhoto {
  QByteArray jpeg;
  int width = 0;
  int height = 0;
};
// Decode (capped at 2160 px on the long side) and composition run on workers, the words are painted
// on `context`'s thread in between. Nothing when the photo cannot be decoded; a words layer that
// cannot be read back fails the future with PictureReadBackError.
[[nodiscard]] QFuture<std::optional<CaptionedPhoto>> renderCaptionedPhoto(
    QObject* context, const QByteArray& photoBytes, PhotoFitMode fit, TextCardFont font,
    std::optional<double> frameAspect, std::string_view platformId, const CaptionStyle& style,
    const QString& words);

struct CaptionBlockOverlay {
  QByteArray png;  // the frame's size; clear everywhere outside the band
  int width = 0;
  int height = 0;
  QRectF videoRect;                            // where the video goes, in frame pixels
  std::uint32_t backgroundArgb = 0xFF000000u;  // opaque
};
// On the UI thread. The frame's sides are even, as the video compositor requires. Throws
// PictureReadBackError "Could not read back the caption block" when Qt gives no picture.
[[nodiscard]] CaptionBlockOverlay renderCaptionBlockOverlay(std::string_view platformId,
                                                            const CaptionStyle& style,
                                                            const QString& words,
                                                            std::optional<double> videoAspect,
                                                            double frameAspect);

}  // namespace tolvara
