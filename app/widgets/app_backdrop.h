// The user's background picture behind every page of the shell, under a scrim of the theme's
// background just opaque enough for the theme's text to read over it; and the see-through
// navigation chrome, a blurred tinted panel over that picture.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/backdrop_legibility.h"
#include "widgets/backdrop_picture.h"

class QVBoxLayout;

namespace tolvara {

class AppBackdrop : public QWidget {
  Q_OBJECT
 public:
  // Reads the picture's bytes; none when the file is gone. Runs on a worker.
  using ReadBytes = std::function<std::optional<QByteArray>(const QString& path)>;

  explicit AppBackdrop(QWidget* parent = nullptr);
  ~AppBackdrop() override;

  // The picture, its blur (logical pixels) and the least scrim opacity.
  void setPicture(const std::optional<QString>& imagePath, double blur, double dim);
  void setChild(QWidget* child);
  void setHighContrast(bool highContrast);
  void setReadBytes(ReadBytes read) { read_ = std::move(read); }

  bool active() const { return imagePath_.has_value(); }
  bool highContrast() const { return highContrast_; }
  bool pictureShown() const { return shown_ != nullptr; }
  // Opacity of the scrim now painted (1.0 until a sample is known).
  double scrimOpacity() const;
  // How many times a picture was decoded by this backdrop.
  int preparations() const { return preparations_; }
  const std::optional<BackdropSampling>& sampling() const { return sampling_; }

  // The backdrop above `widget`, or none.
  static AppBackdrop* of(const QWidget* widget);
  // Whether a picture is set on the backdrop above (false without one); page headers make
  // their colours legible over it while it is.
  static bool activeOf(const QWidget* widget);
  // The sampling above, or none.
  static std::optional<BackdropSampling> samplingOf(const QWidget* widget);

  // The picture layer (picture and scrim) under `region` of this widget, blurred by `blur`.
  QImage blurredLayerUnder(const QRect& region, double blur) const;

 Q_SIGNALS:
  void samplingChanged();
  void activeChanged(bool active);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void sync();
  void prepare(const BackdropKey& key, const QSize& bucket);
  void showPicture(std::shared_ptr<const PreparedBackdrop> picture, const BackdropKey& key,
                   const QSize& bucket);
  void clearShown();
  void publish();
  void paintLayer(QPainter& painter, const QRect& target, const QRect& window) const;

  std::optional<QString> imagePath_;
  double blur_ = 0;
  double dim_ = 0;
  bool highContrast_ = false;
  ReadBytes read_;
  QVBoxLayout* layout_;

  std::shared_ptr<const PreparedBackdrop> shown_;
  std::optional<BackdropKey> shownKey_;
  QSize shownBucket_;
  std::optional<BackdropKey> pendingKey_;
  QSize pendingBucket_;
  quint64 generation_ = 0;
  QTimer quiet_;
  std::function<void()> afterQuiet_;
  int preparations_ = 0;

  // The picture fading out after the path was cleared, and the fade of the layer.
  std::shared_ptr<const PreparedBackdrop> fading_;
  QVariantAnimation fade_;
  double layerOpacity_ = 0;

  struct ScrimMemo {
    std::shared_ptr<const QByteArray> pixels;
    QColor tint, text, muted;
    double target = 0;
    double value = 1;
  };
  mutable std::optional<ScrimMemo> scrimMemo_;
  struct BlurMemo {
    QRect region;
    double blur = 0;
    const PreparedBackdrop* picture = nullptr;
    double scrim = 0;
    double layer = 0;
    QColor background;
    QImage image;
  };
  mutable std::optional<BlurMemo> blurMemo_;
  std::optional<BackdropSampling> sampling_;
};

// Puts a blurred, tinted panel behind the chrome it wraps, only as opaque as needed for
// the text on it to stay legible.
class SeeThroughChrome : public QWidget {
  Q_OBJECT
 public:
  SeeThroughChrome(ChromePlacement placement, double extent, double opacity, double blur,
                   QWidget* child, QWidget* parent = nullptr);
  // The opacity of the tint now painted.
  double paintedOpacity() const;
  QWidget* child() const { return child_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void follow();
  ChromePlacement placement_;
  double extent_;
  double opacity_;
  double blur_;
  QWidget* child_;
  QPointer<AppBackdrop> backdrop_;

  struct OpacityMemo {
    BackdropSampling sampling;
    QSize window;
    QRectF region;
    QColor chrome, text, muted;
    double target = 0;
    double value = 0;
  };
  mutable std::optional<OpacityMemo> memo_;
};

}  // namespace tolvara
