#include "media/caption_geometry.h"

#include <algorithm>
#include <cmath>

namespace tolvara {

namespace {

constexpr double kTallAspect = 0.62;
constexpr int kSmallestVideoSide = 16;
constexpr int kLargestVideoSide = 4096;

int evenSide(double exact) {
  const int even = 2 * static_cast<int>(std::round(exact / 2));
  return std::clamp(even, kSmallestVideoSide, kLargestVideoSide);
}

}  // namespace

CaptionInsets captionSafeArea(std::string_view platformId, double frameAspect) {
  if (!(frameAspect < kTallAspect)) return {};
  if (platformId == "tiktok") return {0, 240, 150, 440};
  if (platformId == "instagram") return {0, 220, 120, 360};
  if (platformId == "snapchat") return {0, 200, 0, 320};
  return {};
}

QSize captionFrameSize(double frameAspect) {
  return {static_cast<int>(kCaptionReferenceWidth),
          static_cast<int>(std::round(kCaptionReferenceWidth / frameAspect))};
}

QSize captionVideoFrameSize(double frameAspect) {
  // The encoder takes only even sides: 0.7 gives 1542.86, sent as 1542 rather than 1543.
  return {evenSide(kCaptionReferenceWidth), evenSide(kCaptionReferenceWidth / frameAspect)};
}

CaptionRoom captionRoom(QSizeF frame, const CaptionInsets& safe) {
  const double u = frame.width() / kCaptionReferenceWidth;
  const double h = frame.height();
  const double top = std::min(safe.top * u, 0.3 * h);
  const double limit = std::max(top + 0.4 * h, h - safe.bottom * u);
  return {top, limit - top};
}

CaptionBandGeometry captionBandGeometry(QSizeF frame, const CaptionInsets& safe,
                                        std::optional<double> pictureAspect, bool crop,
                                        double bandHeight) {
  const double w = frame.width();
  const CaptionRoom room = captionRoom(frame, safe);
  CaptionBandGeometry g;
  if (crop || !pictureAspect || !(*pictureAspect > 0)) {
    g.bandStart = room.top;
    const double pictureTop = room.top + bandHeight;
    g.pictureRect = QRectF(0, pictureTop, w, frame.height() - pictureTop);
  } else {
    const double pictureHeight =
        std::max(1.0, std::min(w / *pictureAspect, room.height - bandHeight));
    const double free = room.height - bandHeight - pictureHeight;
    g.bandStart = room.top + std::max(0.0, free / 2);
    g.pictureRect = QRectF(0, g.bandStart + bandHeight, w, pictureHeight);
  }
  g.bandRect = QRectF(0, 0, w, g.pictureRect.top());
  return g;
}

}  // namespace tolvara
