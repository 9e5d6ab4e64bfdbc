// Where captions may sit on a network's tall pictures, the size of a caption frame, and where
// the band and the picture go in a frame with a band above the picture. Lengths in "units" are
// multiplied by frame width / 1080.
#pragma once

#include <QRectF>
#include <QSize>
#include <optional>
#include <string_view>

namespace tolvara {

// The frame width a caption's lengths are given for: a unit is frame width / 1080 pixels.
inline constexpr double kCaptionReferenceWidth = 1080;

// Insets in units where the network's own buttons cover the picture.
struct CaptionInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const CaptionInsets&) const = default;
};

// Non-zero only for tall frames (aspect below 0.62) on "tiktok", "instagram" and "snapchat",
// whose own buttons cover those edges.
[[nodiscard]] CaptionInsets captionSafeArea(std::string_view platformId, double frameAspect);

// 1080 wide and round(1080 / aspect) high: the size of a captioned photo's frame.
[[nodiscard]] QSize captionFrameSize(double frameAspect);
// Caption band frame for a video: same shape, sides rounded to even sizes in 16..4096, which is
// what the video compositor takes.
[[nodiscard]] QSize captionVideoFrameSize(double frameAspect);

// The band above a picture in a W × H frame, for a band `bandHeight` pixels high.
struct CaptionBandGeometry {
  double bandStart = 0;  // where the band's content (padding, then words) begins
  QRectF bandRect;       // from the frame's top to the picture, full width
  QRectF pictureRect;    // where the photo or video goes
};
// `pictureAspect` is width / height, or nothing; with `crop`, or without a usable aspect, the
// picture takes everything below the band.
[[nodiscard]] CaptionBandGeometry captionBandGeometry(QSizeF frame, const CaptionInsets& safe,
                                                      std::optional<double> pictureAspect,
                                                      bool crop, double bandHeight);
// The room the band and the picture share: its top, and its height.
struct CaptionRoom {
  double top = 0;
  double height = 0;
};
[[nodiscard]] CaptionRoom captionRoom(QSizeF frame, const CaptionInsets& safe);

}  // namespace tolvara
