// A media attachment as a small picture: a photo cover-fitted, a video's still under a play badge,
// a GIF with its label, each with the file size in a corner pill; a sound file as a tile with its
// title, format, length and size. Pictures are decoded on a worker at the size the screen needs.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "model/media_attachment.h"

class QPainter;

namespace tolvara {

// "MP3 · 3:07 · 4.2 MB": the format, the length when known and the size.
[[nodiscard]] QString audioTileDetails(const MediaAttachment& sound);
// The track's title, else the file name as added, else the stored file's name.
[[nodiscard]] QString audioTileTitle(const MediaAttachment& sound);
// "Lossless: FLAC, sample for sample".
[[nodiscard]] QString losslessTooltip(const MediaAttachment& sound);

class MediaThumb : public QWidget {
  Q_OBJECT
 public:
  // `size` is the side of a picture thumbnail and the height of a sound tile.
  MediaThumb(const MediaAttachment& media, int size, std::optional<double> radius = std::nullopt,
             QWidget* parent = nullptr);

  // Veils the picture and shows "+" and the count (posts with more media than shown).
  void setMoreCount(int count);
  // Off where the corner is taken by a pick mark.
  void setSizeShown(bool shown) {
    sizeShown_ = shown;
    update();
  }
  [[nodiscard]] int moreCount() const { return more_; }

  [[nodiscard]] bool isSoundTile() const { return sound_; }
  // A decoded picture or video still is shown (false while loading or when there is none).
  [[nodiscard]] bool hasPicture() const { return !picture_.isNull(); }
  // The decoded picture's pixel size (empty without one).
  [[nodiscard]] QSize pictureSize() const { return picture_.size(); }
  [[nodiscard]] QString sizeLabel() const;

  QSize sizeHint() const override;

  // Forgets decoded pictures (tests, and after media files were replaced).
  static void clearPictureCache();

 Q_SIGNALS:
  // The picture arrived, or it turned out there is none.
  void pictureSettled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void startLoading();
  void paintPicture(QPainter& p);
  void paintSound(QPainter& p);

  MediaAttachment media_;
  int size_;
  double radius_;
  bool sound_;
  int more_ = 0;
  bool sizeShown_ = true;
  QImage picture_;
  QWidget* losslessBadge_ = nullptr;
};

}  // namespace tolvara
