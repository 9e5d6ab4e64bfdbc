// The caption previews: the words on the post's photo (or in a band above it) as the network will
// get them, drawn by the same painters as the captioned copies; and the photos they show, read
// once per file on a worker with the edge colours a band's backdrop is made of.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "media/caption_style.h"
#include "model/media_attachment.h"
#include "model/photo_fit.h"

namespace tolvara {

// One photo read for the previews: a picture at most 1080 pixels on its longer side and its top
// and bottom edge colours. Shared by every preview of the same file while one shows it (UI
// thread only); `loaded` fires once when the reading is over.
class CaptionPreviewPhoto : public QObject {
  Q_OBJECT
 public:
  [[nodiscard]] static std::shared_ptr<CaptionPreviewPhoto> of(const std::string& path);
  ~CaptionPreviewPhoto() override;

  [[nodiscard]] bool done() const { return done_; }
  // Null until read, and for a file that is no picture.
  [[nodiscard]] const QImage& picture() const { return picture_; }
  // Top then bottom; nothing until read.
  [[nodiscard]] const std::optional<std::pair<QColor, QColor>>& edgeColours() const {
    return edges_;
  }
  // The picture under cover fit in `frame`, blurred by a Gaussian of `sigma` frame pixels (kept
  // for the last size asked).
  [[nodiscard]] QImage blurredCover(QSize frame, double sigma);

 Q_SIGNALS:
  void loaded();

 private:
  explicit CaptionPreviewPhoto(std::string path);
  void read();

  std::string path_;
  bool done_ = false;
  QImage picture_;
  std::optional<std::pair<QColor, QColor>> edges_;
  QImage blurred_;
  QSize blurredFor_;
  double blurredSigma_ = 0;
};

// What a band above a photo or video is drawn from.
struct CaptionBlockFrameInputs {
  std::string platformId;
  std::optional<MediaAttachment> medium;  // a photo or a video
  QString words;
  CaptionStyle style;
  PhotoFitMode fit = PhotoFitMode::pad;
  std::optional<double> mediumAspect;  // the medium's own width / height
};

// Paints a band above the medium the way the captioned copy is made: the backdrop, the band and
// the medium in its place, inside `frame` (already clipped by the caller); `photo` is the
// medium's reading, when it is a photo, and `still` a video's picture, when one was read.
void paintCaptionBlockFrame(QPainter& painter, const QRectF& frame,
                            const CaptionBlockFrameInputs& inputs, CaptionPreviewPhoto* photo,
                            const QImage& still = {});

// A caption band drawn over the picture, sized to the whole widget; a video shows its still,
// read on a worker, under the play mark.
class CaptionBlockFrame : public QWidget {
  Q_OBJECT
 public:
  explicit CaptionBlockFrame(QWidget* parent = nullptr);
  void setInputs(CaptionBlockFrameInputs inputs);
  [[nodiscard]] const CaptionBlockFrameInputs& inputs() const { return inputs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CaptionBlockFrameInputs inputs_;
  std::shared_ptr<CaptionPreviewPhoto> photo_;
  std::string stillOf_;  // the video the still is (being) read from
  QImage still_;
};

// The captioned photo as it will be posted, framed and centred; a plain box when there is no
// photo.
class CaptionPhotoPreview : public QWidget {
  Q_OBJECT
 public:
  explicit CaptionPhotoPreview(QWidget* parent = nullptr);
  void setInputs(std::string platformId, std::optional<MediaAttachment> photo, QString words,
                 CaptionStyle style, PhotoFitMode fit);

  [[nodiscard]] const QString& words() const { return words_; }
  [[nodiscard]] const CaptionStyle& style() const { return style_; }
  // Width / height of the network's frame for this photo.
  [[nodiscard]] double frameAspect() const;
  // The frame inside the widget.
  [[nodiscard]] QRectF frameRect() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string platformId_;
  std::optional<MediaAttachment> photo_;
  QString words_;
  CaptionStyle style_;
  PhotoFitMode fit_ = PhotoFitMode::pad;
  std::shared_ptr<CaptionPreviewPhoto> picture_;
};

}  // namespace tolvara
