#include "media/text_card_background.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "media/json_fields.h"
#include "media/pixel_frame.h"

namespace tolvara {

namespace {

// The card width the background's blur radius is given for.
constexpr double kBlurReferenceWidth = 1080;

std::uint32_t opaqueColourOr(const Json& json, const char* key, std::uint32_t fallback) {
  const auto colour = json_fields::colour(json, key);
  return colour ? *colour | 0xFF000000u : fallback;
}

// Everything but the photo, read the same way from both forms.
TextCardBackground readSettings(const Json& json, MediaAttachment photo) {
  TextCardBackground b;
  b.photo = std::move(photo);
  b.blur = json_fields::numberIn(json, "blur", 12, 0, 30);
  b.dimming = json_fields::numberIn(json, "dimming", 0.35, 0, 0.8);
  b.textColor = json_fields::nameOr(json, "textColor", TextCardTextColor::automatic);
  b.textBox = json_fields::flagOr(json, "textBox", false);
  b.offsetX = json_fields::numberIn(json, "offsetX", 0, -1, 1);
  b.offsetY = json_fields::numberIn(json, "offsetY", 0, -1, 1);
  b.zoom = json_fields::numberIn(json, "zoom", 1, 1, 4);
  b.fit = json_fields::nameOr(json, "fit", TextCardBackgroundFit::cover);
  if (const auto turns = json.find("quarterTurns");
      turns != json.end() && turns->is_number_integer()) {
    b.quarterTurns = static_cast<int>(turns->get<std::int64_t>() & 3);
  }
  b.flipHorizontal = json_fields::flagOr(json, "flipHorizontal", false);
  b.brightness = json_fields::numberIn(json, "brightness", 0, -1, 1);
  b.contrast = json_fields::numberIn(json, "contrast", 0, -1, 1);
  b.saturation = json_fields::numberIn(json, "saturation", 0, -1, 1);
  b.blackAndWhite = json_fields::flagOr(json, "blackAndWhite", false);
  b.tintColor = opaqueColourOr(json, "tintColor", kTextCardTintDefault);
  b.tintStrength = json_fields::numberIn(json, "tintStrength", 0, 0, 1);
  b.gradientStart = opaqueColourOr(json, "gradientStart", kTextCardGradientStartDefault);
  b.gradientEnd = opaqueColourOr(json, "gradientEnd", kTextCardGradientEndDefault);
  b.gradientAngle = json_fields::numberIn(json, "gradientAngle", 0, 0, 360);
  b.gradientStrength = json_fields::numberIn(json, "gradientStrength", 0, 0, 1);
  b.vignette = json_fields::numberIn(json, "vignette", 0, 0, 1);
  b.textPosition = json_fields::nameOr(json, "textPosition", TextCardTextPosition::center);
  return b;
}

// The settings after "mediaId"; the render-parameter form leaves out what cannot show.
void writeSettings(const TextCardBackground& b, Json& out, bool renderForm) {
  out["blur"] = b.blur;
  out["dimming"] = b.dimming;
  out["textColor"] = std::string(enumName(b.textColor));
  out["textBox"] = b.textBox;
  if (b.offsetX != 0) out["offsetX"] = b.offsetX;
  if (b.offsetY != 0) out["offsetY"] = b.offsetY;
  if (b.zoom != 1) out["zoom"] = b.zoom;
  if (b.fit != TextCardBackgroundFit::cover) out["fit"] = std::string(enumName(b.fit));
  if ((b.quarterTurns & 3) != 0) out["quarterTurns"] = b.quarterTurns & 3;
  if (b.flipHorizontal) out["flipHorizontal"] = true;
  if (b.brightness != 0) out["brightness"] = b.brightness;
  if (b.contrast != 0) out["contrast"] = b.contrast;
  if (b.saturation != 0 && !(renderForm && b.blackAndWhite)) out["saturation"] = b.saturation;
  if (b.blackAndWhite) out["blackAndWhite"] = true;
  if (b.tintColor != kTextCardTintDefault && !(renderForm && b.tintStrength <= 0)) {
    out["tintColor"] = b.tintColor;
  }
  if (b.tintStrength > 0) out["tintStrength"] = b.tintStrength;
  const bool gradientShows = !renderForm || b.gradientStrength > 0;
  if (b.gradientStart != kTextCardGradientStartDefault && gradientShows) {
    out["gradientStart"] = b.gradientStart;
  }
  if (b.gradientEnd != kTextCardGradientEndDefault && gradientShows) {
    out["gradientEnd"] = b.gradientEnd;
  }
  if (b.gradientAngle != 0 && gradientShows) out["gradientAngle"] = b.gradientAngle;
  if (b.gradientStrength > 0) out["gradientStrength"] = b.gradientStrength;
  if (b.vignette > 0) out["vignette"] = b.vignette;
  if (b.textPosition != TextCardTextPosition::center) {
    out["textPosition"] = std::string(enumName(b.textPosition));
  }
}

// (X ∘ Y): Y applied first, then X.
ColorMatrix composed(const ColorMatrix& x, const ColorMatrix& y) {
  ColorMatrix out{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) {
      double sum = col == 4 ? x[static_cast<std::size_t>(row * 5 + 4)] : 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += x[static_cast<std::size_t>(row * 5 + k)] * y[static_cast<std::size_t>(k * 5 + col)];
      }
      out[static_cast<std::size_t>(row * 5 + col)] = sum;
    }
  }
  return out;
}

ColorMatrix diagonal(double r, double g, double b, double offset = 0) {
  return {r, 0, 0, 0, offset, 0, g, 0, 0, offset, 0, 0, b, 0, offset, 0, 0, 0, 1, 0};
}

struct PhotoLayerSettings {
  bool contain = false;
  std::uint32_t padRgb = 0;
  double offsetX = 0;
  double offsetY = 0;
  double zoom = 1;
  int quarterTurns = 0;
  bool flipHorizontal = false;
  std::optional<ColorMatrix> colorMatrix;
  double dimming = 0;
  std::uint32_t gradientStart = 0;
  std::uint32_t gradientEnd = 0;
  double gradientAngle = 0;
  double vignette = 0;
};

// The photo with every effect, before the words: shared by the worker and the preview, so both
// show the same picture.
RgbFrame photoLayer(const QByteArray& rgba, int photoWidth, int photoHeight,
                    const PhotoLayerSettings& s, int width, int height, double sigma) {
  OrientedPixels photo{rgba, photoWidth, photoHeight};
  if (s.quarterTurns != 0 || s.flipHorizontal) {
    photo = orientRgba(rgba, photoWidth, photoHeight, s.flipHorizontal, s.quarterTurns);
  }
  if (s.colorMatrix) photo.rgba = applyColorMatrix(photo.rgba, *s.colorMatrix);
  RgbFrame frame(width, height);
  if (photo.width > 0 && photo.height > 0) {
    frame.placePhoto(photo.rgba, photo.width, photo.height, s.contain, s.padRgb, s.offsetX,
                     s.offsetY, sigma, s.zoom);
  }
  if (s.dimming > 0) {
    const auto alpha =
        static_cast<std::uint32_t>(std::clamp(std::round(s.dimming * 255), 0.0, 255.0));
    frame.blendColor(alpha << 24);
  }
  if (s.gradientStart != 0 || s.gradientEnd != 0) {
    frame.blendLinearGradient(s.gradientStart, s.gradientEnd, s.gradientAngle);
  }
  if (s.vignette > 0) frame.vignette(s.vignette);
  return frame;
}

PhotoLayerSettings layerSettingsOf(const TextCardComposeJob& job) {
  return {job.contain,      job.padRgb,         job.offsetX,     job.offsetY, job.zoom,
          job.quarterTurns, job.flipHorizontal, job.colorMatrix, job.dimming, job.gradientStart,
          job.gradientEnd,  job.gradientAngle,  job.vignette};
}

}  // namespace

std::string_view textCardBackgroundFitLabel(TextCardBackgroundFit fit) {
  return fit == TextCardBackgroundFit::cover ? "Fill the card" : "Whole photo";
}

std::string_view textCardTextColorLabel(TextCardTextColor colour) {
  static constexpr std::array<std::string_view, 3> labels{"Automatic", "White", "Black"};
  return labels[static_cast<std::size_t>(colour)];
}

std::string_view textCardTextPositionLabel(TextCardTextPosition position) {
  static constexpr std::array<std::string_view, 3> labels{"Top", "Middle", "Bottom"};
  return labels[static_cast<std::size_t>(position)];
}

TextCardBackground TextCardBackground::copyWith(const Changes& c) const {
  TextCardBackground next = *this;
  if (c.photo) next.photo = *c.photo;
  if (c.blur) next.blur = *c.blur;
  if (c.dimming) next.dimming = *c.dimming;
  if (c.textColor) next.textColor = *c.textColor;
  if (c.textBox) next.textBox = *c.textBox;
  if (c.offsetX) next.offsetX = *c.offsetX;
  if (c.offsetY) next.offsetY = *c.offsetY;
  if (c.zoom) next.zoom = *c.zoom;
  if (c.fit) next.fit = *c.fit;
  if (c.quarterTurns) next.quarterTurns = *c.quarterTurns & 3;
  if (c.flipHorizontal) next.flipHorizontal = *c.flipHorizontal;
  if (c.brightness) next.brightness = *c.brightness;
  if (c.contrast) next.contrast = *c.contrast;
  if (c.saturation) next.saturation = *c.saturation;
  if (c.blackAndWhite) next.blackAndWhite = *c.blackAndWhite;
  if (c.tintColor) next.tintColor = *c.tintColor;
  if (c.tintStrength) next.tintStrength = *c.tintStrength;
  if (c.gradientStart) next.gradientStart = *c.gradientStart;
  if (c.gradientEnd) next.gradientEnd = *c.gradientEnd;
  if (c.gradientAngle) next.gradientAngle = *c.gradientAngle;
  if (c.gradientStrength) next.gradientStrength = *c.gradientStrength;
  if (c.vignette) next.vignette = *c.vignette;
  if (c.textPosition) next.textPosition = *c.textPosition;
  return next;
}

TextCardBackground TextCardBackground::withDefaultEffects() const {
  TextCardBackground plain;
  plain.photo = photo;
  plain.blur = blur;
  plain.dimming = dimming;
  plain.textColor = textColor;
  plain.textBox = textBox;
  return plain;
}

Json TextCardBackground::toJson() const {
  Json out = Json::object();
  out["photo"] = photo.toJson();
  out["mediaId"] = photo.id;
  writeSettings(*this, out, false);
  return out;
}

std::optional<TextCardBackground> TextCardBackground::tryParse(const Json& value) {
  try {
    if (!value.is_object()) return std::nullopt;
    const auto photo = value.find("photo");
    if (photo == value.end() || !photo->is_object()) return std::nullopt;
    return readSettings(value, MediaAttachment::fromJson(*photo));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Json TextCardBackground::toRenderParameters() const {
  Json out = Json::object();
  out["mediaId"] = photo.id;
  writeSettings(*this, out, true);
  return out;
}

std::optional<TextCardBackground> TextCardBackground::fromRenderParameters(
    const std::optional<Json>& parameters, const MediaLookup& lookup) {
  try {
    if (!parameters || !parameters->is_object() || !lookup) return std::nullopt;
    const auto id = parameters->find("mediaId");
    if (id == parameters->end() || !id->is_string()) return std::nullopt;
    auto photo = lookup(id->get<std::string>());
    if (!photo) return std::nullopt;
    return readSettings(*parameters, std::move(*photo));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ColorMatrix> TextCardBackground::colorMatrix() const {
  if (brightness == 0 && contrast == 0 && saturation == 0 && !blackAndWhite && tintStrength == 0) {
    return std::nullopt;
  }
  ColorMatrix m = diagonal(1, 1, 1);
  if (blackAndWhite || saturation != 0) {
    const double s = blackAndWhite ? 0 : 1 + saturation;
    const double i = 1 - s;
    const double lr = 0.2126 * i;
    const double lg = 0.7152 * i;
    const double lb = 0.0722 * i;
    const ColorMatrix step{lr + s, lg, lb,     0, 0, lr, lg + s, lb, 0, 0,
                           lr,     lg, lb + s, 0, 0, 0,  0,      0,  1, 0};
    m = composed(step, m);
  }
  if (contrast != 0) {
    const double c = 1 + contrast;
    m = composed(diagonal(c, c, c, (1 - c) * 128), m);
  }
  if (brightness != 0) m = composed(diagonal(1, 1, 1, brightness * 128), m);
  if (tintStrength > 0) {
    const double t = tintStrength;
    const auto part = [&](int shift) {
      return 1 - t + t * static_cast<double>((tintColor >> shift) & 0xFFu) / 255;
    };
    m = composed(diagonal(part(16), part(8), part(0)), m);
  }
  return m;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> TextCardBackground::gradientColors() const {
  if (gradientStrength <= 0) return std::nullopt;
  const auto scaled = [this](std::uint32_t colour) {
    const double alpha = std::round(static_cast<double>(colour >> 24) * gradientStrength);
    return static_cast<std::uint32_t>(std::clamp(alpha, 0.0, 255.0)) << 24 | (colour & 0xFFFFFFu);
  };
  return std::pair{scaled(gradientStart), scaled(gradientEnd)};
}

TextCardComposeJob TextCardComposeJob::forBackground(const TextCardBackground& background,
                                                     std::uint32_t padColour, int width, int height,
                                                     PhotoPixels photo, QByteArray words) {
  TextCardComposeJob job;
  job.photo = std::move(photo);
  job.words = std::move(words);
  job.width = width;
  job.height = height;
  job.blur = background.blur;
  job.dimming = background.dimming;
  job.offsetX = background.offsetX;
  job.offsetY = background.offsetY;
  job.zoom = background.zoom;
  job.contain = background.fit == TextCardBackgroundFit::contain;
  job.padRgb = padColour & 0xFFFFFFu;
  job.quarterTurns = background.quarterTurns & 3;
  job.flipHorizontal = background.flipHorizontal;
  job.colorMatrix = background.colorMatrix();
  if (const auto ends = background.gradientColors()) {
    job.gradientStart = ends->first;
    job.gradientEnd = ends->second;
  }
  job.gradientAngle = background.gradientAngle;
  job.vignette = background.vignette;
  return job;
}

QByteArray composeTextCard(const TextCardComposeJob& job) {
  RgbFrame frame =
      photoLayer(job.photo.rgba, job.photo.width, job.photo.height, layerSettingsOf(job), job.width,
                 job.height, job.blur * job.width / kBlurReferenceWidth);
  frame.draw(job.words, job.width, job.height, 0, 0);
  return frame.encodeJpeg();
}

TextCardBackdrop::TextCardBackdrop(std::optional<PhotoPixels> pixels, TextCardBackground background,
                                   QImage image)
    : pixels_(std::move(pixels)),
      background_(std::move(background)),
      image_(std::move(image)),
      luminance_(pixels_ ? pixels_->luminance : 0) {}

void TextCardBackdrop::paint(QPainter& painter, const QRectF& card, double scale,
                             std::uint32_t padColour) const {
  if (image_.isNull() || card.isEmpty()) return;
  // Composed at the size the card takes on the device, so the preview is as sharp and as
  // blurred as the screen shows it.
  const double device = painter.deviceTransform().m11() > 0 ? painter.deviceTransform().m11() : 1;
  const QSize size(std::max(1, static_cast<int>(std::round(card.width() * device))),
                   std::max(1, static_cast<int>(std::round(card.height() * device))));
  const double sigma = background_.blur * scale * device;
  const std::uint32_t pad = padColour & 0xFFFFFFu;
  if (!painted_ || painted_->size != size || painted_->pad != pad || painted_->sigma != sigma) {
    const QImage rgba = image_.convertToFormat(QImage::Format_RGBA8888);
    const qsizetype rowBytes = static_cast<qsizetype>(rgba.width()) * 4;
    QByteArray packed(rowBytes * rgba.height(), Qt::Uninitialized);
    for (int y = 0; y < rgba.height(); ++y) {
      std::copy_n(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes,
                  packed.data() + rowBytes * y);
    }
    const TextCardComposeJob settings = TextCardComposeJob::forBackground(
        background_, pad, size.width(), size.height(), PhotoPixels{}, QByteArray());
    const RgbFrame frame =
        photoLayer(packed, rgba.width(), rgba.height(), layerSettingsOf(settings), size.width(),
                   size.height(), sigma);
    auto next = std::make_shared<Painted>();
    next->size = size;
    next->pad = pad;
    next->sigma = sigma;
    next->picture =
        QImage(reinterpret_cast<const uchar*>(frame.pixels().constData()), frame.width(),
               frame.height(), static_cast<qsizetype>(frame.width()) * 3, QImage::Format_RGB888)
            .copy();
    painted_ = std::move(next);
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(card, painted_->picture);
  painter.restore();
}

void TextCardBackdrop::dispose() {
  image_ = QImage();
  painted_.reset();
}

QFuture<std::optional<TextCardBackdrop>> decodeTextCardBackdrop(
    const QByteArray& photoBytes, const TextCardBackground& background) {
  return QtConcurrent::run([photoBytes, background]() -> std::optional<TextCardBackdrop> {
    auto pixels = readPhotoPixels(photoBytes, kCardPhotoSide);
    if (!pixels) return std::nullopt;
    return TextCardBackdrop(std::move(pixels), background);
  });
}

}  // namespace tolvara
