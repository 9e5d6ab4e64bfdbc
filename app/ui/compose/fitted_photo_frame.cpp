#include "ui/compose/fitted_photo_frame.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#include "state/background.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

// Enough pixels for a frame at most 300 wide on a dense screen.
constexpr int kPreviewLongerSide = 640;

struct FittedPicture {
  QSize source;
  QImage picture;
};

}  // namespace

FittedPhotoFrame::FittedPhotoFrame(std::string path, Look look, PhotoFitMode mode,
                                   double frameAspect, QWidget* parent)
    : QWidget(parent), look_(look), mode_(mode) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  runInBackground(
      this,
      [path = std::move(path), look, mode, frameAspect] {
        FittedPicture read;
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(true);
        // The reduced size is of the stored picture, before it is turned upright.
        const QSize stored = reader.size();
        if (stored.isValid() && std::max(stored.width(), stored.height()) > kPreviewLongerSide)
          reader.setScaledSize(
              stored.scaled(kPreviewLongerSide, kPreviewLongerSide, Qt::KeepAspectRatio));
        QSize size = stored;
        if (size.isValid() &&
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
          size.transpose();
        QImage small = reader.read();
        if (small.isNull()) return read;
        read.source = size.isValid() ? size : small.size();
        read.picture = look == Look::fitted ? fittedPicture(small, frameAspect, mode) : small;
        return read;
      },
      [this](FittedPicture read) {
        source_ = read.source;
        picture_ = std::move(read.picture);
        settled_ = true;
        update();
        Q_EMIT pictureSettled();
      },
      [this](std::exception_ptr) {
        settled_ = true;
        update();
        Q_EMIT pictureSettled();
      });
}

PhotoFitPlacement FittedPhotoFrame::placement() const {
  if (source_.isEmpty()) return {};
  PhotoFitPlacement placed;
  switch (look_) {
    case Look::fitted:
      placed = photoPlacement(source_, size(), mode_);
      break;
    case Look::onBlack:
      placed = photoPlacement(source_, size(), PhotoFitMode::pad);
      placed.backdrop = PhotoBackdrop::black;
      break;
    case Look::cover:
      placed = photoPlacement(source_, size(), PhotoFitMode::crop);
      break;
  }
  return placed;
}

void FittedPhotoFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  const double radius = Radii::circular(14);
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  p.setClipPath(clip);
  if (picture_.isNull()) {
    p.fillRect(box, currentTheme().tl.surface);
    return;
  }
  const PhotoFitPlacement placed = placement();
  if (look_ == Look::fitted) {
    // The fitted copy has the frame's shape: it fills the frame as the network shows it.
    p.drawImage(box, picture_);
    return;
  }
  if (placed.backdrop == PhotoBackdrop::black) p.fillRect(box, Qt::black);
  p.drawImage(placed.photo, picture_);
}

}  // namespace tolvara
