// The first photo of a visual preview as the network receives it: fitted as the fitting makes
// the copy (over its blurred self or its edge colours, or cropped), contained on black where the
// network shows photos so, or cropped to cover. The photo is read and fitted on a worker from a
// small decode, with the fitting's own code.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>

#include "media/photo_fitter.h"

namespace tolvara {

class FittedPhotoFrame : public QWidget {
  Q_OBJECT
 public:
  enum class Look {
    fitted,   // the copy fitting makes under `mode`
    onBlack,  // contained on black
    cover,    // cropped to cover
  };

  FittedPhotoFrame(std::string path, Look look, PhotoFitMode mode, double frameAspect,
                   QWidget* parent = nullptr);

  [[nodiscard]] Look look() const { return look_; }
  [[nodiscard]] bool settled() const { return settled_; }
  // Where the photo sits in the widget and what fills the rest; empty until the photo is read.
  [[nodiscard]] PhotoFitPlacement placement() const;

 Q_SIGNALS:
  // The photo was read (or turned out unreadable).
  void pictureSettled();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  PhotoFitMode mode_;
  bool settled_ = false;
  QSize source_;    // the photo's upright size
  QImage picture_;  // the fitted copy (fitted), else the small decode
};

}  // namespace tolvara
