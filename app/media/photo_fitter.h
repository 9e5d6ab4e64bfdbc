// Turns one photo into a copy within one network's photo rule: the aspect ratio reached by
// blurred borders, edge-colour borders or a crop, then sizes and bytes shrunk until they fit.
// Also frames pictures into exact sizes and measures the dominant colours of two edges.
// Pure pixel work on plain values; the asynchronous forms run one job on the worker pool.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/photo_fit.h"

namespace tolvara {

struct FittedPhoto {
  QByteArray bytes{};
  int width = 0;
  int height = 0;
  std::string mimeType{};  // "image/png" or "image/jpeg"
};

// Colours as 0xRRGGBB: top then bottom, or left then right.
struct EdgeColours {
  std::uint32_t first = 0;
  std::uint32_t second = 0;

  bool operator==(const EdgeColours&) const = default;
};

// What one fitting job gets: the source bytes, the output type decided beforehand and the
// rule's values (not the rule itself).
struct PhotoFitJob {
  QByteArray bytes{};
  std::string outputMimeType{};
  PhotoFitMode mode = PhotoFitMode::pad;
  std::optional<double> minAspect{};
  std::optional<double> maxAspect{};
  std::optional<std::int64_t> maxBytes{};
  std::optional<std::int64_t> maxPixels{};
  std::optional<std::int64_t> maxSideSum{};
  std::optional<std::vector<PixelSize>> exactSizes{};
};

// A photo whose header declares more pixels than this is refused before decoding.
inline constexpr std::int64_t kPhotoPixelBudget = 100'000'000;
// Borders never grow a canvas beyond this many pixels (4 bytes each): a photo whose canvas
// would is shrunk first, so that the canvas is built at the size the result is kept at.
inline constexpr std::int64_t kPhotoCanvasBudget = 32'000'000;

// What fitting a photo of `pixels` pixels (0: not known) stored in `storedBytes` is expected to
// hold at its peak: the decoded picture, the canvas its borders grow and its resized copy, and
// the bytes read and written.
[[nodiscard]] std::int64_t photoFitMemory(std::int64_t pixels, std::int64_t storedBytes);

// What fills the part of a frame a photo does not cover.
enum class PhotoBackdrop { none, blurred, edgeColours, black };

// Where a photo sits in a frame under a fit: the rectangle the whole photo is drawn into, in the
// frame's coordinates (beyond the frame where it is cropped), and what fills the rest. The
// fitted copies are made by it and the previews draw by it, so the two agree.
struct PhotoFitPlacement {
  QRectF photo{};
  PhotoBackdrop backdrop = PhotoBackdrop::none;
  // The edge colours run from top to bottom (the photo is wider than the frame), else from left
  // to right.
  bool edgesTopAndBottom = false;
};
// `crop` covers the frame; `color` and `pad` (and `off`, fitted as `pad`) contain the photo over
// edge colours or its blurred self.
[[nodiscard]] PhotoFitPlacement photoPlacement(QSizeF source, QSizeF frame, PhotoFitMode mode);
// The copy fitting makes of `photo` for a frame of width / height `aspect`, at the photo's own
// scale. Previews run it on a small decode to draw what goes out.
[[nodiscard]] QImage fittedPicture(const QImage& photo, double aspect, PhotoFitMode mode);

// The job for `fitPhoto`: JPEG output unless the rule accepts the stored type.
[[nodiscard]] PhotoFitJob photoFitJobFor(const QByteArray& bytes, const std::string& mimeType,
                                         const PhotoFit& rule, PhotoFitMode mode);
// Empty for an undecodable photo or one no quality step brings under the limit.
[[nodiscard]] std::optional<FittedPhoto> runPhotoFitJob(const PhotoFitJob& job);
[[nodiscard]] QFuture<std::optional<FittedPhoto>> fitPhoto(const QByteArray& bytes,
                                                           const std::string& mimeType,
                                                           const PhotoFit& rule, PhotoFitMode mode);

[[nodiscard]] EdgeColours edgeColours(const QImage& picture, bool topAndBottom);
// Decodes, turns upright, reduces to 400 px on the longer side, then measures.
[[nodiscard]] std::optional<EdgeColours> edgeColoursOfBytes(const QByteArray& bytes,
                                                            bool topAndBottom);
[[nodiscard]] QFuture<std::optional<EdgeColours>> edgeColoursOf(const QByteArray& bytes,
                                                                bool topAndBottom);

// Exactly width x height: crop, colour borders, or (any other mode) blurred borders, then a
// resize. A picture whose borders would grow a canvas larger than the frame is shrunk first.
// Null when the pixels cannot be allocated.
[[nodiscard]] QImage frameImage(const QImage& picture, int height, PhotoFitMode mode, int width);
// Decoded, upright, framed, without alpha, as PNG at compression level 6.
[[nodiscard]] std::optional<QByteArray> framePhotoPngBytes(const QByteArray& bytes, int height,
                                                           PhotoFitMode mode, int width);
[[nodiscard]] QFuture<std::optional<QByteArray>> framePhotoPng(const QByteArray& bytes, int height,
                                                               PhotoFitMode mode, int width);

// The first frame of a GIF over black; nothing when it has no readable first frame or would
// decode beyond the pixel budget.
[[nodiscard]] std::optional<QImage> gifFirstFrame(const QByteArray& bytes);
// Three channels drawn over black: transparent pixels become black.
[[nodiscard]] QImage opaqueFrame(const QImage& picture);

}  // namespace tolvara
