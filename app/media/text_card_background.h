// A classic text card sitting on one of the post's photos: which photo and how it is shown
// (blurred, dimmed, moved, zoomed, turned, colour-adjusted, tinted, under a gradient and a
// vignette), its two JSON forms, the decoded photo that previews and renders paint from, and the
// composition of the finished card in a background worker.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "media/photo_pixels.h"
#include "media/pixel_frame_filters.h"
#include "media/text_card_style.h"
#include "model/media_attachment.h"
#include "util/enum_names.h"
#include "util/json.h"

class QPainter;

namespace tolvara {

enum class TextCardBackgroundFit { cover, contain };

template <>
struct EnumTraits<TextCardBackgroundFit> {
  static constexpr std::array<std::string_view, 2> names{"cover", "contain"};
};

// "Fill the card", "Whole photo"; "Automatic", "White", "Black"; "Top", "Middle", "Bottom".
[[nodiscard]] std::string_view textCardBackgroundFitLabel(TextCardBackgroundFit fit);
[[nodiscard]] std::string_view textCardTextColorLabel(TextCardTextColor colour);
[[nodiscard]] std::string_view textCardTextPositionLabel(TextCardTextPosition position);

inline constexpr std::uint32_t kTextCardTintDefault = 0xFF7D00FFu;
inline constexpr std::uint32_t kTextCardGradientStartDefault = 0xFF7D00FFu;
inline constexpr std::uint32_t kTextCardGradientEndDefault = 0xFF000000u;

struct TextCardBackground {
  MediaAttachment photo;
  double blur = 12;       // Gaussian sigma on a card 1080 pixels wide, 0..30
  double dimming = 0.35;  // opacity of black over the photo, 0..0.8
  TextCardTextColor textColor = TextCardTextColor::automatic;
  bool textBox = false;
  double offsetX = 0;  // focus −1 (left) .. 1 (right)
  double offsetY = 0;  // focus −1 (top) .. 1 (bottom)
  double zoom = 1;     // 1..4
  TextCardBackgroundFit fit = TextCardBackgroundFit::cover;
  int quarterTurns = 0;         // clockwise, 0..3
  bool flipHorizontal = false;  // after turning
  double brightness = 0;        // −1..1
  double contrast = 0;          // −1..1
  double saturation = 0;        // −1..1
  bool blackAndWhite = false;
  std::uint32_t tintColor = kTextCardTintDefault;
  double tintStrength = 0;  // 0..1
  std::uint32_t gradientStart = kTextCardGradientStartDefault;
  std::uint32_t gradientEnd = kTextCardGradientEndDefault;
  double gradientAngle = 0;     // degrees; 0 runs top to bottom, 90 left to right
  double gradientStrength = 0;  // 0..1, scales both colours' alpha
  double vignette = 0;          // 0..1
  TextCardTextPosition textPosition = TextCardTextPosition::center;

  bool operator==(const TextCardBackground&) const = default;

  struct Changes {
    std::optional<MediaAttachment> photo{};
    std::optional<double> blur{};
    std::optional<double> dimming{};
    std::optional<TextCardTextColor> textColor{};
    std::optional<bool> textBox{};
    std::optional<double> offsetX{};
    std::optional<double> offsetY{};
    std::optional<double> zoom{};
    std::optional<TextCardBackgroundFit> fit{};
    std::optional<int> quarterTurns{};
    std::optional<bool> flipHorizontal{};
    std::optional<double> brightness{};
    std::optional<double> contrast{};
    std::optional<double> saturation{};
    std::optional<bool> blackAndWhite{};
    std::optional<std::uint32_t> tintColor{};
    std::optional<double> tintStrength{};
    std::optional<std::uint32_t> gradientStart{};
    std::optional<std::uint32_t> gradientEnd{};
    std::optional<double> gradientAngle{};
    std::optional<double> gradientStrength{};
    std::optional<double> vignette{};
    std::optional<TextCardTextPosition> textPosition{};
  };
  // quarterTurns is kept modulo 4.
  [[nodiscard]] TextCardBackground copyWith(const Changes& changes) const;
  // Photo, blur, dimming, words colour and box kept; every other effect back to its default.
  [[nodiscard]] TextCardBackground withDefaultEffects() const;

  // The full form, with the photo's record under "photo".
  [[nodiscard]] Json toJson() const;
  // Nothing when the value is not an object, its "photo" is not a readable record, or reading
  // fails in any way; never throws.
  [[nodiscard]] static std::optional<TextCardBackground> tryParse(const Json& value);
  // The form stored in a card's render parameters: the photo by id only, and only settings
  // that can change the picture, so backgrounds that look alike compare equal.
  [[nodiscard]] Json toRenderParameters() const;
  using MediaLookup = std::function<std::optional<MediaAttachment>(const std::string& id)>;
  [[nodiscard]] static std::optional<TextCardBackground> fromRenderParameters(
      const std::optional<Json>& parameters, const MediaLookup& lookup);

  // Saturation (or black and white), contrast, brightness and tint in that order, or nothing
  // when none is set.
  [[nodiscard]] std::optional<ColorMatrix> colorMatrix() const;
  // The gradient's ARGB ends with the strength applied to their alpha, or nothing.
  [[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> gradientColors() const;
};

// Everything the worker needs to compose one card; plain copies only.
struct TextCardComposeJob {
  PhotoPixels photo;
  QByteArray words;  // straight RGBA of width × height
  int width = 0;
  int height = 0;
  double blur = 0;  // on a card 1080 pixels wide
  double dimming = 0;
  double offsetX = 0;
  double offsetY = 0;
  double zoom = 1;
  bool contain = false;
  std::uint32_t padRgb = 0;
  int quarterTurns = 0;
  bool flipHorizontal = false;
  std::optional<ColorMatrix> colorMatrix{};
  std::uint32_t gradientStart = 0;  // both 0 without a gradient
  std::uint32_t gradientEnd = 0;
  double gradientAngle = 0;
  double vignette = 0;

  [[nodiscard]] static TextCardComposeJob forBackground(const TextCardBackground& background,
                                                        std::uint32_t padColour, int width,
                                                        int height, PhotoPixels photo,
                                                        QByteArray words);
};

// The finished card as JPEG (quality 92). Pure pixel work: run it in a background worker.
[[nodiscard]] QByteArray composeTextCard(const TextCardComposeJob& job);

// The decoded photo under a card with its settings. A backdrop for a preview carries an image
// to paint on screen; one for a final render has only the pixels (the worker draws them).
class TextCardBackdrop {
 public:
  TextCardBackdrop(std::optional<PhotoPixels> pixels, TextCardBackground background,
                   QImage image = {});

  [[nodiscard]] const QImage& image() const { return image_; }
  [[nodiscard]] const std::optional<PhotoPixels>& pixels() const { return pixels_; }
  [[nodiscard]] double luminance() const { return luminance_; }
  [[nodiscard]] const TextCardBackground& background() const { return background_; }

  // Paints the photo layer into `card` as the finished card will show it, for a card `scale`
  // times one 1080 pixels wide; `padColour` shows where a whole photo leaves room. Nothing
  // without an image.
  void paint(QPainter& painter, const QRectF& card, double scale, std::uint32_t padColour) const;
  void dispose();

 private:
  struct Painted {
    QSize size;
    std::uint32_t pad = 0;
    double sigma = 0;
    QImage picture;
  };
  std::optional<PhotoPixels> pixels_;
  TextCardBackground background_;
  QImage image_;
  double luminance_ = 0;
  // The last picture painted, reused while the card's size, pad colour and blur stay.
  mutable std::shared_ptr<Painted> painted_;
};

// Decodes the photo to 1920 pixels on its longer side in a worker; nothing when it cannot be
// decoded. The backdrop has no image.
[[nodiscard]] QFuture<std::optional<TextCardBackdrop>> decodeTextCardBackdrop(
    const QByteArray& photoBytes, const TextCardBackground& background);

}  // namespace tolvara
