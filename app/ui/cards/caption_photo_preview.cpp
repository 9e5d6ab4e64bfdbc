#include "ui/cards/caption_photo_preview.h"

#include <QFile>
#include <QFutureWatcher>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <map>

#include "media/caption_geometry.h"
#include "media/caption_layout.h"
#include "media/caption_render.h"
#include "media/font_registration.h"
#include "media/photo_pixels.h"
#include "media/pixel_frame_filters.h"
#include "media/video_preview_frames.h"
#include "state/background.h"
#include "theme/icons.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

// Previews never need more than this; the finished copies are made from the full photo.
constexpr int kPreviewPhotoSide = 1080;
// The blur behind a band, in pixels of a frame 1080 wide (as the finished copies use).
constexpr double kPreviewBandBlur = 48;
constexpr double kPreviewRadius = 14;

// Readings by path, alive while a preview holds one.
std::map<std::string, std::weak_ptr<CaptionPreviewPhoto>>& previewPhotos() {
  static std::map<std::string, std::weak_ptr<CaptionPreviewPhoto>> photos;
  return photos;
}

void paintNeutralBox(QPainter& p, const QRectF& box) {
  const TlColors& tl = currentTheme().tl;
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, tl.surfaceSunken);
  fill.setColorAt(1, tl.surfaceRaised.darker(tl.isDark ? 80 : 112));
  p.fillRect(box, fill);
}

// `picture` scaled to cover `box`, cut from its centre.
void paintCover(QPainter& p, const QImage& picture, const QRectF& box) {
  const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF shown(box.width() / scale, box.height() / scale);
  const QRectF source((picture.width() - shown.width()) / 2,
                      (picture.height() - shown.height()) / 2, shown.width(), shown.height());
  p.drawImage(box, picture, source);
}

// `picture` whole and centred inside `box`.
void paintContained(QPainter& p, const QImage& picture, const QRectF& box) {
  const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF shown(picture.width() * scale, picture.height() * scale);
  p.drawImage(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2,
                     shown.width(), shown.height()),
              picture);
}

void paintPlayMark(QPainter& p, const QRectF& around) {
  const double d = std::clamp(std::min(around.width(), around.height()) * 0.28, 24.0, 56.0);
  const QRectF disc(around.center().x() - d / 2, around.center().y() - d / 2, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 66));
  p.drawEllipse(disc);
  paintIcon(p, TlIcon::play, disc.adjusted(d * 0.2, d * 0.2, -d * 0.2, -d * 0.2),
            QColor(255, 255, 255, 179));
}

}  // namespace

std::shared_ptr<CaptionPreviewPhoto> CaptionPreviewPhoto::of(const std::string& path) {
  auto& photos = previewPhotos();
  if (auto found = photos.find(path); found != photos.end()) {
    if (auto alive = found->second.lock()) return alive;
  }
  std::shared_ptr<CaptionPreviewPhoto> photo(new CaptionPreviewPhoto(path));
  photos[path] = photo;
  photo->read();
  return photo;
}

CaptionPreviewPhoto::CaptionPreviewPhoto(std::string path) : path_(std::move(path)) {}

CaptionPreviewPhoto::~CaptionPreviewPhoto() {
  auto& photos = previewPhotos();
  if (auto found = photos.find(path_); found != photos.end() && found->second.expired())
    photos.erase(found);
}

void CaptionPreviewPhoto::read() {
  auto* watcher = new QFutureWatcher<std::optional<PhotoPixels>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    if (const auto pixels = watcher->result()) {
      picture_ = imageOfPixels(*pixels);
      edges_ = std::pair(QColor::fromRgba(pixels->topEdgeColour),
                         QColor::fromRgba(pixels->bottomEdgeColour));
    }
    done_ = true;
    watcher->deleteLater();
    Q_EMIT loaded();
  });
  const QString path = QString::fromStdString(path_);
  watcher->setFuture(QtConcurrent::run([path]() -> std::optional<PhotoPixels> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return readPhotoPixels(file.readAll(), kPreviewPhotoSide);
  }));
}

QImage CaptionPreviewPhoto::blurredCover(QSize frame, double sigma) {
  if (picture_.isNull() || frame.isEmpty()) return {};
  if (frame == blurredFor_ && sigma == blurredSigma_) return blurred_;
  // Blurred at a quarter of the frame: the same look for a sixteenth of the work.
  const QSize small(std::max(1, frame.width() / 4), std::max(1, frame.height() / 4));
  QImage cover(small, QImage::Format_RGB888);
  {
    QPainter p(&cover);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintCover(p, picture_, QRectF(QPointF(0, 0), QSizeF(small)));
  }
  QByteArray rgb;
  rgb.reserve(small.width() * small.height() * 3);
  for (int y = 0; y < small.height(); ++y)
    rgb.append(reinterpret_cast<const char*>(cover.constScanLine(y)), small.width() * 3);
  const QByteArray soft = gaussianBlurRgb(rgb, small.width(), small.height(), sigma / 4);
  QImage out(small, QImage::Format_RGB888);
  for (int y = 0; y < small.height(); ++y)
    std::copy_n(soft.constData() + y * small.width() * 3, small.width() * 3,
                reinterpret_cast<char*>(out.scanLine(y)));
  blurred_ = out;
  blurredFor_ = frame;
  blurredSigma_ = sigma;
  return blurred_;
}

void paintCaptionBlockFrame(QPainter& p, const QRectF& frame, const CaptionBlockFrameInputs& in,
                            CaptionPreviewPhoto* photo, const QImage& still) {
  const bool video = in.medium && in.medium->isVideo();
  const QImage picture = photo && !video ? photo->picture() : QImage();
  const double scale = frame.width() / 1080.0;
  // A video is never cut to shape: the compositor plays it whole in its place.
  const bool crop = !video && in.fit == PhotoFitMode::crop;
  const TextCardFont font = captionFontFor(in.style.font, in.platformId);
  const double aspect = frame.height() > 0 ? frame.width() / frame.height() : 1.0;
  std::optional<double> mediumAspect = in.mediumAspect;
  if (!mediumAspect && !picture.isNull())
    mediumAspect = static_cast<double>(picture.width()) / picture.height();

  // Around the medium, as the copies are made: a video plays over a frame of the band's colour
  // made opaque; a photo lies over its edge colours or its blurred self, tinted across the whole
  // frame by the band's colour.
  if (video) {
    p.fillRect(frame, QColor::fromRgba(in.style.opaqueBackgroundArgb()));
  } else {
    if (in.fit == PhotoFitMode::color) {
      if (photo && photo->edgeColours()) {
        QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
        fill.setColorAt(0, photo->edgeColours()->first);
        fill.setColorAt(1, photo->edgeColours()->second);
        p.fillRect(frame, fill);
      } else {
        p.fillRect(frame, Qt::black);
      }
    } else if (!picture.isNull()) {
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(frame, photo->blurredCover(frame.size().toSize(), kPreviewBandBlur * scale));
      p.restore();
    } else {
      paintNeutralBox(p, frame);
    }
    if (in.style.background != CaptionBackground::none)
      p.fillRect(frame, QColor::fromRgba(in.style.backgroundFill()));
  }

  CaptionBlockLayout layout =
      CaptionBlockLayout::measure(mediumAspect, font, frame.size(),
                                  captionSafeArea(in.platformId, aspect), in.style, in.words, crop);
  p.save();
  p.translate(frame.topLeft());
  const QRectF place = layout.pictureRect();
  if (!picture.isNull()) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(place, Qt::IntersectClip);
    if (crop)
      paintCover(p, picture, place);
    else
      paintContained(p, picture, place);
    p.restore();
  } else if (video) {
    p.fillRect(place, Qt::black);
    if (!still.isNull()) {
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setClipRect(place, Qt::IntersectClip);
      paintContained(p, still, place);
      p.restore();
    }
  }
  if (video) paintPlayMark(p, place);
  layout.paintWords(p);
  p.restore();
  layout.dispose();
}

CaptionBlockFrame::CaptionBlockFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("caption-block-frame"));
  connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this,
          qOverload<>(&QWidget::update));
}

void CaptionBlockFrame::setInputs(CaptionBlockFrameInputs inputs) {
  inputs_ = std::move(inputs);
  // Held until the new inputs take their reading: the same photo is not read again.
  const std::shared_ptr<CaptionPreviewPhoto> previous = std::exchange(photo_, nullptr);
  if (inputs_.medium && !inputs_.medium->isVideo() && !inputs_.medium->path.empty()) {
    photo_ = CaptionPreviewPhoto::of(inputs_.medium->path);
    if (!photo_->done())
      connect(photo_.get(), &CaptionPreviewPhoto::loaded, this, qOverload<>(&QWidget::update),
              Qt::UniqueConnection);
  }
  const std::string video =
      inputs_.medium && inputs_.medium->isVideo() ? inputs_.medium->path : std::string();
  if (video != stillOf_) {
    stillOf_ = video;
    still_ = QImage();
    if (!video.empty())
      runInBackground(
          this, [video] { return readVideoPreviewFrame(video).value_or(QImage()); },
          [this, video](QImage still) {
            if (video != stillOf_) return;
            still_ = std::move(still);
            update();
          });
  }
  update();
}

void CaptionBlockFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = Radii::circular(kPreviewRadius);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), r, r);
  p.setClipPath(clip);
  paintCaptionBlockFrame(p, QRectF(rect()), inputs_, photo_.get(), still_);
}

CaptionPhotoPreview::CaptionPhotoPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("caption-photo-preview"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMaximumSize(260, 340);
  // A custom font that finishes loading redraws the words in it.
  connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this,
          qOverload<>(&QWidget::update));
}

void CaptionPhotoPreview::setInputs(std::string platformId, std::optional<MediaAttachment> photo,
                                    QString words, CaptionStyle style, PhotoFitMode fit) {
  const bool samePhoto = photo_ && photo && photo_->path == photo->path;
  const double before = frameAspect();
  platformId_ = std::move(platformId);
  photo_ = std::move(photo);
  words_ = std::move(words);
  style_ = std::move(style);
  fit_ = fit;
  if (!samePhoto) {
    picture_.reset();
    if (photo_ && !photo_->path.empty()) {
      picture_ = CaptionPreviewPhoto::of(photo_->path);
      if (!picture_->done())
        connect(picture_.get(), &CaptionPreviewPhoto::loaded, this, [this] {
          updateGeometry();
          update();
        });
    }
  }
  if (frameAspect() != before) updateGeometry();
  update();
}

double CaptionPhotoPreview::frameAspect() const {
  if (platformId_ == "instagram") return 0.8;
  std::optional<double> own;
  if (photo_ && photo_->width && photo_->height && *photo_->height > 0)
    own = static_cast<double>(*photo_->width) / static_cast<double>(*photo_->height);
  else if (picture_ && !picture_->picture().isNull())
    own = static_cast<double>(picture_->picture().width()) / picture_->picture().height();
  if (!own) return 0.8;
  return std::clamp(*own, 0.5, 1.91);
}

QRectF CaptionPhotoPreview::frameRect() const {
  const double aspect = frameAspect();
  double w = width();
  double h = w / aspect;
  if (h > height()) {
    h = height();
    w = h * aspect;
  }
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QSize CaptionPhotoPreview::sizeHint() const {
  return {260, heightForWidth(260)};
}

int CaptionPhotoPreview::heightForWidth(int width) const {
  return std::min(340, static_cast<int>(std::lround(width / frameAspect())));
}

void CaptionPhotoPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = frameRect();
  const double r = Radii::circular(kPreviewRadius);
  QPainterPath clip;
  clip.addRoundedRect(frame, r, r);
  p.setClipPath(clip);
  if (style_.placement == CaptionPlacement::blockAbove) {
    std::optional<double> own;
    if (photo_ && photo_->width && photo_->height && *photo_->height > 0)
      own = static_cast<double>(*photo_->width) / static_cast<double>(*photo_->height);
    paintCaptionBlockFrame(p, frame, {platformId_, photo_, words_, style_, fit_, own},
                           picture_.get());
    return;
  }
  if (picture_ && !picture_->picture().isNull()) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintCover(p, picture_->picture(), frame);
    p.restore();
  } else {
    paintNeutralBox(p, frame);
  }
  p.translate(frame.topLeft());
  CaptionOverlayPainter(words_, captionFontFor(style_.font, platformId_), style_,
                        captionSafeArea(platformId_, frameAspect()))
      .paint(p, frame.size());
}

}  // namespace tolvara
