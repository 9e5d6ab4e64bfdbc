// One network's frame rule for photos (aspect range, formats, file size, pixel limits, exact
// sizes) and the arithmetic of fitting a photo to it; the pixel work itself happens elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "model/media_rules.h"
#include "util/enum_names.h"

namespace tolvara {

// How a photo out of the aspect range is brought into it: borders, a colour fill, a crop, or not
// at all. Its name is part of the fit key.
enum class PhotoFitMode { pad, color, crop, off };

enum class FitProblem { tooTall, tooWide, fileType, fileSize, pixels };

template <>
struct EnumTraits<PhotoFitMode> {
  static constexpr std::array<std::string_view, 4> names{"pad", "color", "crop", "off"};
};
template <>
struct EnumTraits<FitProblem> {
  static constexpr std::array<std::string_view, 5> names{"tooTall", "tooWide", "fileType",
                                                         "fileSize", "pixels"};
};

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

struct PhotoFit {
  std::optional<double> minAspect{};  // width / height
  std::optional<double> maxAspect{};
  std::optional<std::set<std::string>> mimeTypes{};  // absent: any type
  std::optional<std::int64_t> maxBytes{};
  std::optional<std::int64_t> maxPixels{};  // exclusive: width * height must stay below
  std::optional<std::int64_t> maxSideSum{};
  std::optional<std::vector<PixelSize>> exactSizes{};  // the only sizes accepted, preferred first
  std::string label{};
  bool includeGifs = false;  // GIFs go as videos (still pictures where none can be made)

  bool operator==(const PhotoFit&) const = default;

  // The rule a descriptor's media rules imply: photo types, largest photo file, GIFs as videos.
  static PhotoFit fromRules(const MediaRules& rules);

  struct Changes {
    std::optional<std::string> label{};
    std::optional<double> minAspect{};
    std::optional<double> maxAspect{};
    std::optional<std::int64_t> maxBytes{};
    std::optional<std::int64_t> maxPixels{};
    std::optional<std::int64_t> maxSideSum{};
  };
  [[nodiscard]] PhotoFit copyWith(const Changes& changes) const;

  // Whether any photo rule can apply: the attachment is a still picture.
  static bool canFit(const MediaAttachment& attachment);
  // Whether this rule applies: a still picture, or a GIF when GIFs are included.
  [[nodiscard]] bool fits(const MediaAttachment& attachment) const;
  [[nodiscard]] bool hasExactSize(std::int64_t width, std::int64_t height) const;

  // The problems of the photo under this rule, in the order of FitProblem, each once.
  [[nodiscard]] std::vector<FitProblem> problemsOf(const MediaAttachment& attachment) const;
  // The pixel size of the fitted copy; absent when the photo's size is not known.
  [[nodiscard]] std::optional<PixelSize> fittedSize(const MediaAttachment& attachment,
                                                    PhotoFitMode mode) const;
  [[nodiscard]] std::string fittedMimeType(const MediaAttachment& attachment) const;
  // What fitting will do, for the user ("given borders to 4:5, scaled down"); empty when the
  // photo has no problem.
  [[nodiscard]] std::string describe(const MediaAttachment& attachment, PhotoFitMode mode) const;
  // "4:5", "16:9", "1.91:1", "1:2.5".
  static std::string ratioLabel(double ratio);
  // What the fitted copy will look like, for previews before it exists.
  [[nodiscard]] MediaAttachment standIn(const MediaAttachment& attachment, PhotoFitMode mode) const;
  // Identifies this rule and mode; a stored fitted copy whose key differs is made again.
  [[nodiscard]] std::string keyFor(PhotoFitMode mode) const;
};

}  // namespace tolvara
