#include "media/card_picture.h"

#include <QBuffer>
#include <QImage>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "media/card_geometry.h"
#include "media/emoji_support.h"
#include "media/font_registration.h"
#include "media/pixel_frame.h"
#include "media/pixel_frame_words.h"
#include "media/render_parameters.h"
#include "util/json.h"
#include "util/number_text.h"

namespace tolvara {
namespace {

enum FillKind { kSolid = 0, kLinear = 1, kRadial = 2, kImage = 3 };
enum Pattern { kNone = 0, kStripes = 1, kDots = 2, kGrid = 3 };
enum CoverShape { kSquare = 0, kRounded = 1, kCircle = 2, kVinyl = 3 };

int channelOf(std::uint32_t colour, int shift) {
  return static_cast<int>(colour >> shift & 0xFFu);
}

std::uint8_t toByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// The colour at t along the stops (their alpha ignored), written into rgb.
void along(const std::vector<std::uint32_t>& colors, double t, std::uint8_t* rgb) {
  if (colors.empty()) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  if (colors.size() == 1) {
    for (int c = 0; c < 3; ++c)
      rgb[c] = static_cast<std::uint8_t>(channelOf(colors[0], 16 - 8 * c));
    return;
  }
  const auto n = static_cast<int>(colors.size());
  const double p = std::clamp(t, 0.0, 1.0) * (n - 1);
  const int i = std::min(n - 2, static_cast<int>(std::floor(p)));
  const double f = p - i;
  for (int c = 0; c < 3; ++c) {
    const int from = channelOf(colors[i], 16 - 8 * c);
    const int to = channelOf(colors[i + 1], 16 - 8 * c);
    rgb[c] = toByte(from + (to - from) * f);
  }
}

void fillSolid(RgbFrame& frame, std::uint32_t colour) {
  std::uint8_t* p = frame.mutablePixels();
  const qsizetype count = static_cast<qsizetype>(frame.width()) * frame.height();
  for (qsizetype i = 0; i < count; ++i, p += 3) {
    p[0] = static_cast<std::uint8_t>(channelOf(colour, 16));
    p[1] = static_cast<std::uint8_t>(channelOf(colour, 8));
    p[2] = static_cast<std::uint8_t>(channelOf(colour, 0));
  }
}

void fillLinear(RgbFrame& frame, const CardComposeJob& job) {
  const GradientAxis axis = gradientAxis(job.width, job.height, job.angle);
  std::uint8_t* p = frame.mutablePixels();
  for (int y = 0; y < job.height; ++y) {
    const double dy = (y + 0.5 - job.height / 2.0) * axis.cosine;
    for (int x = 0; x < job.width; ++x, p += 3) {
      const double along_ = (x + 0.5 - job.width / 2.0) * axis.sine + dy;
      along(job.colors, (along_ / axis.half + 1) / 2, p);
    }
  }
}

void fillRadial(RgbFrame& frame, const CardComposeJob& job) {
  const double cx = job.centerX * job.width;
  const double cy = job.centerY * job.height;
  const double reach = std::max(
      1.0,
      job.radius * std::sqrt(double(job.width) * job.width + double(job.height) * job.height) / 2);
  std::uint8_t* p = frame.mutablePixels();
  for (int y = 0; y < job.height; ++y) {
    const double dy = y + 0.5 - cy;
    for (int x = 0; x < job.width; ++x, p += 3) {
      const double dx = x + 0.5 - cx;
      along(job.colors, std::sqrt(dx * dx + dy * dy) / reach, p);
    }
  }
}

void placeBackgroundPhoto(RgbFrame& frame, const CardComposeJob& job) {
  const PhotoPixels& photo = *job.photo;
  OrientedPixels oriented{photo.rgba, photo.width, photo.height};
  if (job.photoTurns % 4 != 0 || job.photoFlip) {
    oriented = orientRgba(photo.rgba, photo.width, photo.height, job.photoFlip, job.photoTurns);
  }
  if (job.photoMatrix) oriented.rgba = applyColorMatrix(oriented.rgba, *job.photoMatrix);
  frame.placePhoto(oriented.rgba, oriented.width, oriented.height, job.photoContain, job.color,
                   job.photoOffsetX, job.photoOffsetY, job.photoBlur, job.photoZoom);
  if (job.photoDimming > 0) {
    const auto alpha =
        static_cast<std::uint32_t>(std::clamp(std::round(job.photoDimming * 255), 0.0, 255.0));
    frame.blendColor(alpha << 24);
  }
  if (job.gradientStart != 0 || job.gradientEnd != 0) {
    frame.blendLinearGradient(job.gradientStart, job.gradientEnd, job.gradientAngle);
  }
  if (job.photoVignette > 0) frame.vignette(job.photoVignette);
}

// m − ⌊m / spacing⌋ × spacing: always in [0, spacing).
double wrapped(double m, double spacing) {
  return m - std::floor(m / spacing) * spacing;
}

void drawPattern(RgbFrame& frame, const CardComposeJob& job) {
  const double pa = channelOf(job.patternColor, 24) / 255.0;
  const double spacing = std::max(2.0, job.patternScale);
  const double halfWidth = std::max(0.5, job.patternThickness / 2);
  const double a = job.patternAngle * std::numbers::pi / 180;
  const double ca = std::cos(a);
  const double sa = std::sin(a);
  const int colour[3] = {channelOf(job.patternColor, 16), channelOf(job.patternColor, 8),
                         channelOf(job.patternColor, 0)};
  const auto cover = [halfWidth](double d) { return std::clamp(halfWidth - d + 0.5, 0.0, 1.0); };
  std::uint8_t* p = frame.mutablePixels();
  for (int y = 0; y < job.height; ++y) {
    const double fy = y + 0.5;
    for (int x = 0; x < job.width; ++x, p += 3) {
      const double fx = x + 0.5;
      double coverage = 0;
      switch (job.pattern) {
        case kStripes:
          coverage = cover(std::abs(wrapped(fx * ca + fy * sa, spacing) - spacing / 2));
          break;
        case kDots:
          coverage = cover(
              std::hypot(wrapped(fx, spacing) - spacing / 2, wrapped(fy, spacing) - spacing / 2));
          break;
        case kGrid: {
          const double mx = wrapped(fx, spacing);
          const double my = wrapped(fy, spacing);
          coverage = std::max(cover(std::min(mx, spacing - mx)), cover(std::min(my, spacing - my)));
          break;
        }
        default:
          return;
      }
      if (coverage <= 0) continue;
      const double alpha = pa * coverage;
      for (int c = 0; c < 3; ++c) p[c] = toByte(colour[c] * alpha + p[c] * (1 - alpha));
    }
  }
}

void addGrain(RgbFrame& frame, const CardComposeJob& job) {
  const double strength = job.grain * 48;
  const std::uint32_t s = job.grainSeed * 362437U;
  std::uint8_t* p = frame.mutablePixels();
  for (int y = 0; y < job.height; ++y) {
    for (int x = 0; x < job.width; ++x, p += 3) {
      std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393U +
                        static_cast<std::uint32_t>(y) * 668265263U + s;
      h ^= h >> 13;
      h *= 1274126177U;
      const std::uint32_t n = (h ^ (h >> 16)) & 65535U;
      const int noise = static_cast<int>(std::round((n / 65535.0 * 2 - 1) * strength));
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + noise, 0, 255));
    }
  }
}

// Signed distance from the shape's edge, negative inside.
double shapeDistance(int shape, double u, double v, double half, double radius) {
  if (shape == kCircle || shape == kVinyl) return std::sqrt(u * u + v * v) - half;
  const double r = shape == kRounded ? std::clamp(radius, 0.0, half) : 0.0;
  const double qx = std::abs(u) - (half - r);
  const double qy = std::abs(v) - (half - r);
  const double ox = std::max(qx, 0.0);
  const double oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

void drawCover(RgbFrame& frame, const CardComposeJob& job) {
  const double half = job.coverSide / 2;
  const int shape = std::clamp(job.coverShape, 0, 3);
  const double artHalf = shape == kVinyl ? 0.42 * half : half;
  const int n = std::max(1, static_cast<int>(std::ceil(2 * artHalf)));

  // The label: premultiplied RGBA, n × n.
  QByteArray label;
  if (job.cover && job.cover->width > 0 && job.cover->height > 0) {
    const PhotoPixels& cover = *job.cover;
    const int m = std::min(cover.width, cover.height);
    label = resample(cover.rgba, cover.width, cover.height, 4, n, n,
                     QRectF((cover.width - m) / 2.0, (cover.height - m) / 2.0, m, m));
  }
  if (label.size() != static_cast<qsizetype>(n) * n * 4) {
    label = QByteArray(static_cast<qsizetype>(n) * n * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < label.size(); i += 4) {
      label[i] = char(125);
      label[i + 1] = 0;
      label[i + 2] = char(255);
      label[i + 3] = char(255);
    }
  }
  const auto* lp = reinterpret_cast<const std::uint8_t*>(label.constData());
  const auto sample = [&](double px, double py, double out[4]) {
    const double fx = std::clamp(px - 0.5, 0.0, n - 1.0);
    const double fy = std::clamp(py - 0.5, 0.0, n - 1.0);
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    const int x1 = std::min(n - 1, x0 + 1);
    const int y1 = std::min(n - 1, y0 + 1);
    const double tx = fx - x0;
    const double ty = fy - y0;
    for (int c = 0; c < 4; ++c) {
      const double top = lp[(y0 * n + x0) * 4 + c] * (1 - tx) + lp[(y0 * n + x1) * 4 + c] * tx;
      const double bottom = lp[(y1 * n + x0) * 4 + c] * (1 - tx) + lp[(y1 * n + x1) * 4 + c] * tx;
      out[c] = top * (1 - ty) + bottom * ty;
    }
  };

  const double cosT = std::cos(job.coverRotation);
  const double sinT = std::sin(job.coverRotation);
  const double blur = std::max(1.0, job.coverShadowBlur);
  const double ext = half * std::numbers::sqrt2 + 2 * blur + std::abs(job.coverShadowOffsetY) + 2;
  const double cx = job.coverCenterX;
  const double cy = job.coverCenterY;
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - ext)));
  const int x1 = std::min(job.width, static_cast<int>(std::ceil(cx + ext)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - ext)));
  const int y1 = std::min(job.height, static_cast<int>(std::ceil(cy + ext)));
  const double border[3] = {double(channelOf(job.coverBorderColor, 16)),
                            double(channelOf(job.coverBorderColor, 8)),
                            double(channelOf(job.coverBorderColor, 0))};
  std::uint8_t* pixels = frame.mutablePixels();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = pixels + (static_cast<qsizetype>(y) * job.width + x) * 3;
      const double dx = x + 0.5 - cx;
      const double dy = y + 0.5 - cy;
      if (job.coverShadow > 0) {
        const double dys = dy - job.coverShadowOffsetY;
        const double d = shapeDistance(shape, dx * cosT + dys * sinT, -dx * sinT + dys * cosT, half,
                                       job.coverRadius);
        const double t = std::clamp((d + 0.5 * blur) / (1.5 * blur), 0.0, 1.0);
        const double a = job.coverShadow * (1 - t * t * (3 - 2 * t));
        if (a > 0.002) {
          for (int c = 0; c < 3; ++c) p[c] = toByte(p[c] * (1 - a));
        }
      }
      const double u = dx * cosT + dy * sinT;
      const double v = -dx * sinT + dy * cosT;
      const double d = shapeDistance(shape, u, v, half, job.coverRadius);
      double coverage = std::clamp(0.5 - d, 0.0, 1.0);
      if (coverage == 0) continue;
      double colour[3];
      if (shape == kVinyl) {
        const double r = std::sqrt(u * u + v * v);
        coverage *= std::clamp(r - 0.035 * half + 0.5, 0.0, 1.0);  // the spindle hole
        if (coverage == 0) continue;
        if (r < artHalf + 0.5) {
          double s[4];
          sample(u + artHalf, v + artHalf, s);
          const double e = std::clamp(artHalf - r + 0.5, 0.0, 1.0);
          const double alpha = s[3] * e / 255;
          for (int c = 0; c < 3; ++c) colour[c] = s[c] * e + 16 * (1 - alpha);
        } else {
          const double groove =
              18 + 7 * std::sin(0.9 * r) + 4 * std::sin(0.23 * r) +
              46 * std::pow(std::cos(2 * (std::atan2(v, u) + std::numbers::pi / 4)) * 0.5 + 0.5, 6);
          colour[0] = colour[1] = colour[2] = groove;
        }
      } else {
        double s[4];
        sample(u + half, v + half, s);
        for (int c = 0; c < 3; ++c) colour[c] = s[c] + 255 - s[3];
      }
      if (job.coverBorder > 0) {
        const double bw = std::min(job.coverBorder, half);
        const double b = std::clamp(d + bw + 0.5, 0.0, 1.0);
        for (int c = 0; c < 3; ++c) colour[c] = colour[c] * (1 - b) + border[c] * b;
      }
      for (int c = 0; c < 3; ++c) p[c] = toByte(colour[c] * coverage + p[c] * (1 - coverage));
    }
  }
}

QByteArray encodePng(const RgbFrame& frame) {
  const QImage image(reinterpret_cast<const uchar*>(frame.pixels().constData()), frame.width(),
                     frame.height(), frame.width() * 3, QImage::Format_RGB888);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("The card could not be encoded as PNG");
  return png;
}

// Every field of the job that the background depends on, as exact bytes; the photos by the
// address of their pixels.
std::string backdropKeyOf(const CardComposeJob& job) {
  std::string key;
  const auto add = [&key](const auto& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  const auto addPhoto = [&](const std::optional<PhotoPixels>& photo) {
    add(photo.has_value());
    if (!photo) return;
    add(photo->rgba.constData());
    add(photo->rgba.size());
    add(photo->width);
    add(photo->height);
  };
  add(job.width);
  add(job.height);
  add(job.fillKind);
  add(job.color);
  add(job.colors.size());
  for (const std::uint32_t colour : job.colors) add(colour);
  add(job.angle);
  add(job.centerX);
  add(job.centerY);
  add(job.radius);
  addPhoto(job.photo);
  add(job.photoBlur);
  add(job.photoDimming);
  add(job.photoZoom);
  add(job.photoOffsetX);
  add(job.photoOffsetY);
  add(job.photoContain);
  add(job.photoTurns);
  add(job.photoFlip);
  add(job.photoMatrix.has_value());
  if (job.photoMatrix) add(*job.photoMatrix);
  add(job.gradientStart);
  add(job.gradientEnd);
  add(job.gradientAngle);
  add(job.photoVignette);
  add(job.pattern);
  add(job.patternColor);
  add(job.patternScale);
  add(job.patternThickness);
  add(job.patternAngle);
  add(job.grain);
  add(job.vignette);
  add(job.grainSeed);
  addPhoto(job.cover);
  add(job.coverShape);
  add(job.coverCenterX);
  add(job.coverCenterY);
  add(job.coverSide);
  add(job.coverRadius);
  add(job.coverBorder);
  add(job.coverBorderColor);
  add(job.coverShadow);
  add(job.coverShadowBlur);
  add(job.coverShadowOffsetY);
  add(job.coverRotation);
  add(job.vinylDisc);
  return key;
}

// The fill or photo, pattern, grain, vignette and cover: everything under the words.
RgbFrame drawBackdrop(const CardComposeJob& job) {
  RgbFrame frame(job.width, job.height);
  switch (std::clamp(job.fillKind, 0, 3)) {
    case kImage:
      if (job.photo && job.photo->width > 0 && job.photo->height > 0) {
        placeBackgroundPhoto(frame, job);
      } else {
        fillSolid(frame, job.color);
      }
      break;
    case kLinear:
      fillLinear(frame, job);
      break;
    case kRadial:
      fillRadial(frame, job);
      break;
    default:
      fillSolid(frame, job.color);
  }
  if (job.pattern != kNone && channelOf(job.patternColor, 24) > 0) drawPattern(frame, job);
  if (job.grain > 0) addGrain(frame, job);
  if (job.vignette > 0) frame.vignette(job.vignette);
  if ((job.cover || job.vinylDisc) && job.coverSide >= 2) drawCover(frame, job);
  return frame;
}

// Everything the words layer depends on besides the painter's input: the fonts registered.
std::string wordsKeyOf(const CardRenderInput& input, bool coverShown) {
  Json design = input.design.toJson();
  design.erase("background");  // drawn under the words, never by the painter
  Json texts = Json::object();
  for (const auto& [role, text] : input.texts) {
    texts[std::to_string(static_cast<int>(role))] = text.toStdString();
  }
  Json key = Json::array();
  key.push_back(std::move(design));
  key.push_back(static_cast<int>(std::round(input.size.width())));
  key.push_back(static_cast<int>(std::round(input.size.height())));
  key.push_back(input.size.width());
  key.push_back(input.size.height());
  key.push_back(
      Json::array({input.safe.left, input.safe.top, input.safe.right, input.safe.bottom}));
  key.push_back(input.platform ? Json(*input.platform) : Json(nullptr));
  key.push_back(std::move(texts));
  key.push_back(input.waveform ? Json(*input.waveform) : Json(nullptr));
  key.push_back(coverShown);
  key.push_back(FontRegistry::instance().revision());
  return key.dump();
}

}  // namespace

std::optional<QByteArray> CardPictureCache::words(const std::string& key) const {
  if (words_.isNull() || key != wordsKey_) return std::nullopt;
  return words_;
}

void CardPictureCache::keepWords(std::string key, QByteArray words) {
  wordsKey_ = std::move(key);
  words_ = std::move(words);
}

std::optional<QByteArray> CardPictureCache::backdrop(const CardComposeJob& job) {
  const std::string key = backdropKeyOf(job);
  const std::lock_guard lock(backdropMutex_);
  if (backdrop_.isNull() || key != backdropKey_) return std::nullopt;
  return backdrop_;
}

void CardPictureCache::keepBackdrop(const CardComposeJob& job, QByteArray pixels) {
  std::string key = backdropKeyOf(job);
  const std::lock_guard lock(backdropMutex_);
  backdropKey_ = std::move(key);
  backdropPhoto_ = job.photo;
  backdropCover_ = job.cover;
  backdrop_ = std::move(pixels);
}

QByteArray composeCardDesign(const CardComposeJob& job, CardPictureCache* cache) {
  if (job.width <= 0 || job.height <= 0) throw std::runtime_error("The card has no pixels");
  std::optional<QByteArray> kept = cache ? cache->backdrop(job) : std::nullopt;
  RgbFrame frame = kept ? RgbFrame(job.width, job.height, std::move(*kept)) : drawBackdrop(job);
  // Shared with the frame until the words are drawn on it, which copies the frame's pixels.
  if (cache && !kept) cache->keepBackdrop(job, frame.pixels());
  frame.draw(job.words, job.width, job.height, 0, 0);
  return job.png ? encodePng(frame) : frame.encodeJpeg();
}

CardComposeJob cardComposeJobFor(const CardRenderInput& input, QByteArray words, bool png) {
  const CardDesign& design = input.design;
  const CardBackground& background = design.background;
  const double unit = cardUnit(input.size);
  const QRectF frame = cardFrameOf(input.size, input.safe, design.margin);
  CardComposeJob job;
  job.width = static_cast<int>(std::round(input.size.width()));
  job.height = static_cast<int>(std::round(input.size.height()));
  job.words = std::move(words);
  job.fillKind = static_cast<int>(background.kind);
  job.color = background.color;
  job.colors = background.colors;
  job.angle = background.angle;
  job.centerX = background.centerX;
  job.centerY = background.centerY;
  job.radius = background.radius;
  if (background.kind == CardFillKind::image) job.photo = input.photo;
  if (const auto& backdrop = input.photoStyle) {
    job.photoBlur = backdrop->blur * unit;
    job.photoDimming = backdrop->dimming;
    job.photoZoom = backdrop->zoom;
    job.photoOffsetX = backdrop->offsetX;
    job.photoOffsetY = backdrop->offsetY;
    job.photoContain = backdrop->fit == TextCardBackgroundFit::contain;
    job.photoTurns = backdrop->quarterTurns;
    job.photoFlip = backdrop->flipHorizontal;
    job.photoMatrix = backdrop->colorMatrix();
    if (const auto gradient = backdrop->gradientColors()) {
      job.gradientStart = gradient->first;
      job.gradientEnd = gradient->second;
    }
    job.gradientAngle = backdrop->gradientAngle;
    job.photoVignette = backdrop->vignette;
  } else {
    job.photoBlur = background.photoBlur * unit;
    job.photoDimming = background.photoDimming;
    job.photoZoom = background.photoZoom;
    job.photoOffsetX = background.photoOffsetX;
    job.photoOffsetY = background.photoOffsetY;
  }
  job.pattern = static_cast<int>(background.pattern);
  job.patternColor = background.patternColor;
  job.patternScale = background.patternScale * unit;
  job.patternThickness = background.patternThickness * unit;
  job.patternAngle = background.patternAngle;
  job.grain = background.grain;
  job.vignette = background.vignette;
  job.grainSeed =
      cardGrainSeed(job.width, job.height, design.templateId, background.color, background.grain);
  const CardCoverLayer& cover = design.cover;
  if (cover.visible) job.cover = input.cover;
  const QRectF coverRect = cardCoverRect(cover, frame);
  job.coverShape = static_cast<int>(cover.shape);
  job.coverCenterX = coverRect.center().x();
  job.coverCenterY = coverRect.center().y();
  job.coverSide = coverRect.width();
  job.coverRadius = cover.cornerRadius * coverRect.width();
  job.coverBorder = cover.borderWidth * unit;
  job.coverBorderColor = cover.borderColor;
  job.coverShadow = cover.shadow;
  job.coverShadowBlur = cover.shadowBlur * unit;
  job.coverShadowOffsetY = cover.shadowOffsetY * unit;
  job.coverRotation = cover.rotation * std::numbers::pi / 180;
  job.vinylDisc = cover.visible && !input.cover && cover.shape == CardCoverShape::vinyl;
  job.png = png;
  return job;
}

QString cardDesignEmojiText(const CardRenderInput& input) {
  QStringList words;
  for (const auto& [role, text] : input.texts) words.push_back(text);
  for (const CardTextBlock& block : input.design.blocks)
    words.push_back(QString::fromStdString(block.text));
  return words.join(QLatin1Char(' '));
}

CardComposeJob paintCardDesignJob(const CardRenderInput& input, bool png, CardPictureCache* cache) {
  const int width = static_cast<int>(std::round(input.size.width()));
  const int height = static_cast<int>(std::round(input.size.height()));
  EmojiSupport::prepare(cardDesignEmojiText(input));
  const CardCoverLayer& cover = input.design.cover;
  const bool coverShown =
      cover.visible && (input.cover.has_value() || cover.shape == CardCoverShape::vinyl);
  std::string key;
  if (cache) {
    key = wordsKeyOf(input, coverShown);
    if (auto words = cache->words(key)) return cardComposeJobFor(input, std::move(*words), png);
  }
  CardDesignPainterInput painterInput;
  painterInput.design = input.design;
  painterInput.texts = input.texts;
  painterInput.safe = input.safe;
  painterInput.platform = input.platform;
  painterInput.waveform = input.waveform;
  painterInput.coverShown = coverShown;
  const CardDesignPainter painter(std::move(painterInput));
  QByteArray words = rasterizeWordsLayer(
      width, height, [&](QPainter& canvas) { painter.paint(canvas, input.size); });
  if (cache) cache->keepWords(std::move(key), words);
  return cardComposeJobFor(input, std::move(words), png);
}

QFuture<QByteArray> renderCardDesign(const CardRenderInput& input, bool png) {
  try {
    CardComposeJob job = paintCardDesignJob(input, png);
    return QtConcurrent::run([job = std::move(job)] { return composeCardDesign(job); });
  } catch (...) {
    QFutureInterface<QByteArray> failed(QFutureInterfaceBase::Started);
    failed.reportException(std::current_exception());
    failed.reportFinished();
    return failed.future();
  }
}

std::uint32_t cardGrainSeed(int width, int height, const std::optional<std::string>& templateId,
                            std::uint32_t backgroundColor, double grain) {
  const std::string key = std::to_string(width) + " x " + std::to_string(height) + "|" +
                          templateId.value_or("null") + "|" + std::to_string(backgroundColor) +
                          "|" + shortestDoubleText(grain);
  return static_cast<std::uint32_t>(std::stoul(stableHash(std::string_view(key)), nullptr, 16)) &
         0x7FFFFFFFU;
}

}  // namespace tolvara
