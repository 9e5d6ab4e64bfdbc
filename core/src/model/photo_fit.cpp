#include "model/photo_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "util/number_text.h"

namespace tolvara {

namespace {

// Aspect ratios within this distance of a bound count as inside it.
constexpr double kAspectTolerance = 0.005;
// Ratios within this distance of a named ratio are labelled with its name.
constexpr double kLabelTolerance = 0.006;

std::optional<double> ratioOf(const MediaAttachment& attachment) {
  if (!attachment.width || !attachment.height || *attachment.height <= 0) return std::nullopt;
  return static_cast<double>(*attachment.width) / static_cast<double>(*attachment.height);
}

bool contains(const std::vector<FitProblem>& problems, FitProblem problem) {
  return std::find(problems.begin(), problems.end(), problem) != problems.end();
}

// Two decimals, then trailing zeros and a trailing point removed.
std::string compactDecimal(double value) {
  std::string text = fixedDecimalText(value, 2);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string optionalReal(const std::optional<double>& value) {
  return value ? shortestDoubleText(*value) : std::string();
}

std::string optionalInteger(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

}  // namespace

PhotoFit PhotoFit::fromRules(const MediaRules& rules) {
  PhotoFit fit;
  if (!rules.imageTypes.empty()) fit.mimeTypes = rules.imageTypes;
  fit.maxBytes = rules.imageMaxBytes;
  fit.includeGifs = rules.gifsAsVideo;
  return fit;
}

PhotoFit PhotoFit::copyWith(const Changes& changes) const {
  PhotoFit out = *this;
  if (changes.label) out.label = *changes.label;
  if (changes.minAspect) out.minAspect = changes.minAspect;
  if (changes.maxAspect) out.maxAspect = changes.maxAspect;
  if (changes.maxBytes) out.maxBytes = changes.maxBytes;
  if (changes.maxPixels) out.maxPixels = changes.maxPixels;
  if (changes.maxSideSum) out.maxSideSum = changes.maxSideSum;
  return out;
}

bool PhotoFit::canFit(const MediaAttachment& attachment) {
  return attachment.kind() == MediaKind::image;
}

bool PhotoFit::fits(const MediaAttachment& attachment) const {
  return canFit(attachment) || (includeGifs && attachment.kind() == MediaKind::gif);
}

bool PhotoFit::hasExactSize(std::int64_t width, std::int64_t height) const {
  if (!exactSizes) return true;
  return std::any_of(exactSizes->begin(), exactSizes->end(), [&](const PixelSize& size) {
    return size.width == width && size.height == height;
  });
}

std::vector<FitProblem> PhotoFit::problemsOf(const MediaAttachment& attachment) const {
  std::vector<FitProblem> problems;
  if (!fits(attachment)) return problems;
  if (const auto ratio = ratioOf(attachment)) {
    if (minAspect && *ratio < *minAspect - kAspectTolerance)
      problems.push_back(FitProblem::tooTall);
    if (maxAspect && *ratio > *maxAspect + kAspectTolerance)
      problems.push_back(FitProblem::tooWide);
  }
  if (mimeTypes && !mimeTypes->contains(attachment.mimeType)) {
    problems.push_back(FitProblem::fileType);
  }
  if (maxBytes && attachment.sizeBytes > *maxBytes) problems.push_back(FitProblem::fileSize);
  if (attachment.width && attachment.height) {
    const std::int64_t width = *attachment.width;
    const std::int64_t height = *attachment.height;
    // The pixel product is compared in floating point so that absurd sizes cannot overflow.
    const bool tooManyPixels =
        maxPixels &&
        static_cast<double>(width) * static_cast<double>(height) >= static_cast<double>(*maxPixels);
    const bool sidesTooLong = maxSideSum && width + height > *maxSideSum;
    if (tooManyPixels || sidesTooLong || !hasExactSize(width, height)) {
      problems.push_back(FitProblem::pixels);
    }
  }
  return problems;
}

std::optional<PixelSize> PhotoFit::fittedSize(const MediaAttachment& attachment,
                                              PhotoFitMode mode) const {
  if (!attachment.width || !attachment.height || *attachment.width <= 0 ||
      *attachment.height <= 0) {
    return std::nullopt;
  }
  if (exactSizes && !exactSizes->empty()) {
    if (hasExactSize(*attachment.width, *attachment.height)) {
      return PixelSize{*attachment.width, *attachment.height};
    }
    return exactSizes->front();
  }
  double w = static_cast<double>(*attachment.width);
  double h = static_cast<double>(*attachment.height);
  const double ratio = w / h;
  std::optional<double> target;
  if (minAspect && ratio < *minAspect - kAspectTolerance) target = minAspect;
  if (maxAspect && ratio > *maxAspect + kAspectTolerance) target = maxAspect;
  if (target && mode != PhotoFitMode::off) {
    const double t = *target;
    if (mode == PhotoFitMode::crop) {
      if (t > ratio) {
        h = w / t;
      } else {
        w = h * t;
      }
    } else {  // pad and color add borders or fill and never lose content
      if (t > ratio) {
        w = h * t;
      } else {
        h = w / t;
      }
    }
  }
  double scale = 1;
  if (maxPixels && w * h >= static_cast<double>(*maxPixels)) {
    scale = std::min(1.0, std::sqrt((static_cast<double>(*maxPixels) - 1) / (w * h)));
  }
  if (maxSideSum && w + h > static_cast<double>(*maxSideSum)) {
    scale = std::min(scale, static_cast<double>(*maxSideSum) / (w + h));
  }
  const auto side = [&](double length) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(length * scale)));
  };
  return PixelSize{side(w), side(h)};
}

std::string PhotoFit::fittedMimeType(const MediaAttachment& attachment) const {
  if (!mimeTypes || mimeTypes->contains(attachment.mimeType)) return attachment.mimeType;
  return "image/jpeg";
}

std::string PhotoFit::describe(const MediaAttachment& attachment, PhotoFitMode mode) const {
  const auto problems = problemsOf(attachment);
  std::vector<std::string> phrases;
  const bool tooTall = contains(problems, FitProblem::tooTall);
  if (tooTall || contains(problems, FitProblem::tooWide)) {
    const char* verb = mode == PhotoFitMode::crop    ? "cropped"
                       : mode == PhotoFitMode::color ? "given a colour fill"
                                                     : "given borders";
    phrases.push_back(std::string(verb) + " to " + ratioLabel(tooTall ? *minAspect : *maxAspect));
  }
  if (contains(problems, FitProblem::fileType)) {
    phrases.emplace_back(attachment.kind() == MediaKind::gif ? "made a still JPEG" : "made a JPEG");
  }
  if (contains(problems, FitProblem::pixels)) {
    const auto size = exactSizes ? fittedSize(attachment, mode) : std::nullopt;
    if (size) {
      phrases.push_back("resized to " + std::to_string(size->width) + " x " +
                        std::to_string(size->height));
    } else {
      phrases.emplace_back("scaled down");
    }
  }
  if (contains(problems, FitProblem::fileSize)) phrases.emplace_back("made smaller");

  std::string out;
  for (const auto& phrase : phrases) {
    if (!out.empty()) out += ", ";
    out += phrase;
  }
  return out;
}

std::string PhotoFit::ratioLabel(double ratio) {
  static constexpr std::pair<int, int> kNamed[] = {{1, 1}, {4, 5},  {5, 4},  {3, 4}, {4, 3}, {2, 3},
                                                   {3, 2}, {9, 16}, {16, 9}, {1, 2}, {2, 1}};
  for (const auto& [a, b] : kNamed) {
    if (std::fabs(static_cast<double>(a) / b - ratio) < kLabelTolerance) {
      return std::to_string(a) + ":" + std::to_string(b);
    }
  }
  if (ratio >= 1) return compactDecimal(ratio) + ":1";
  return "1:" + compactDecimal(1 / ratio);
}

MediaAttachment PhotoFit::standIn(const MediaAttachment& attachment, PhotoFitMode mode) const {
  MediaAttachment out;
  out.id = attachment.id;
  out.path = attachment.path;
  out.mimeType = fittedMimeType(attachment);
  out.sizeBytes = maxBytes ? std::min(attachment.sizeBytes, *maxBytes) : attachment.sizeBytes;
  if (const auto size = fittedSize(attachment, mode)) {
    out.width = size->width;
    out.height = size->height;
  } else {
    out.width = attachment.width;
    out.height = attachment.height;
  }
  out.altText = attachment.altText;
  out.fileName = attachment.fileName;
  out.generated = attachment.generated;
  out.derivedFrom = attachment.id;
  return out;
}

std::string PhotoFit::keyFor(PhotoFitMode mode) const {
  std::string types;
  if (mimeTypes) {
    for (const auto& type : *mimeTypes) {  // a std::set iterates in ascending order
      if (!types.empty()) types += ',';
      types += type;
    }
  }
  std::string key = std::string(enumName(mode));
  for (const std::string& part :
       {optionalReal(minAspect), optionalReal(maxAspect), types, optionalInteger(maxBytes),
        optionalInteger(maxPixels), optionalInteger(maxSideSum)}) {
    key += '|';
    key += part;
  }
  if (exactSizes) {
    key += '|';
    for (std::size_t i = 0; i < exactSizes->size(); ++i) {
      if (i > 0) key += ',';
      key += std::to_string((*exactSizes)[i].width) + "x" + std::to_string((*exactSizes)[i].height);
    }
  }
  return key;
}

}  // namespace tolvara
