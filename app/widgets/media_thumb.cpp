#include "widgets/media_thumb.h"

#include <QCache>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include "media/audio_duration_text.h"
#include "media/video_preview_frames.h"
#include "platform/media_library.h"
#include "state/background.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "util/byte_size_text.h"

namespace tolvara {

namespace {

constexpr double kThumbDefaultRadius = 12;

// Decoded pictures by file, kind and pixel size, so lists that rebuild on every change do not
// decode again. Touched on the UI thread only; the cost is in kilobytes.
QCache<QString, QImage>& thumbPictureCache() {
  static QCache<QString, QImage> cache(96 * 1024);
  return cache;
}

QString thumbCacheKey(const MediaAttachment& media, int pixels) {
  return QString::fromStdString(media.path) + QLatin1Char('|') +
         QString::number(static_cast<int>(media.kind())) + QLatin1Char('|') +
         QString::number(pixels);
}

// The picture scaled so that its shorter side is `pixels` (never enlarged).
QImage coverScaled(const QImage& image, int pixels) {
  if (image.isNull()) return image;
  const int shorter = std::min(image.width(), image.height());
  if (shorter <= pixels) return image;
  const double scale = static_cast<double>(pixels) / shorter;
  return image.scaled(std::max(1, qRound(image.width() * scale)),
                      std::max(1, qRound(image.height() * scale)), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

// Runs on a worker: the stored file decoded just large enough to cover `pixels`.
QImage decodeThumbPicture(const MediaAttachment& media, int pixels) {
  if (media.isVideo()) {
    const auto frame = readVideoPreviewFrame(media.path);
    return frame ? coverScaled(*frame, pixels) : QImage();
  }
  QImageReader reader(QString::fromStdString(media.path));
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  // Scaling by the shorter side is the same before and after an EXIF rotation.
  if (full.isValid()) {
    const int shorter = std::min(full.width(), full.height());
    if (shorter > pixels) {
      const double scale = static_cast<double>(pixels) / shorter;
      reader.setScaledSize(QSize(std::max(1, qRound(full.width() * scale)),
                                 std::max(1, qRound(full.height() * scale))));
    }
  }
  return reader.read();
}

TlIcon thumbKindIcon(MediaKind kind) {
  switch (kind) {
    case MediaKind::video:
      return TlIcon::play;
    case MediaKind::audio:
      return TlIcon::music;
    case MediaKind::image:
    case MediaKind::gif:
      break;
  }
  return TlIcon::photo;
}

QFont thumbTextFont(double size, int weight, double letterSpacing = 0) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(std::max(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

// A dark pill with white text, for the size and the GIF label.
void paintThumbPill(QPainter& p, const QRectF& box, const QString& text, const QFont& font) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  const double r = Radii::circular(box.height() / 2);
  p.drawRoundedRect(box, r, r);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, text);
}

// The "LOSSLESS" mark of a sound tile; its own widget so that its tooltip covers only it.
class LosslessBadge : public QWidget {
 public:
  LosslessBadge(const QString& tooltip, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("media-lossless-badge"));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    const QFontMetricsF fm(badgeFont());
    setFixedSize(qCeil(fm.horizontalAdvance(label()) + 12), qCeil(fm.height() + 4));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.accentSoft);
    const double r = Radii::circular(height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setFont(badgeFont());
    p.setPen(tl.accent);
    p.drawText(QRectF(rect()), Qt::AlignCenter, label());
  }

 private:
  static QString label() { return QStringLiteral("LOSSLESS"); }
  static QFont badgeFont() { return thumbTextFont(8.5, 800, 0.5); }
};

}  // namespace

QString audioTileTitle(const MediaAttachment& sound) {
  if (sound.audioTags && sound.audioTags->title && !sound.audioTags->title->empty())
    return QString::fromStdString(*sound.audioTags->title);
  if (sound.fileName && !sound.fileName->empty()) return QString::fromStdString(*sound.fileName);
  return QFileInfo(QString::fromStdString(sound.path)).fileName();
}

QString audioTileDetails(const MediaAttachment& sound) {
  QStringList parts{QString::fromStdString(sound.audioFormatLabel())};
  if (sound.durationMs) parts << QString::fromStdString(formatAudioDuration(*sound.durationMs));
  parts << QString::fromStdString(formatFileSize(sound.sizeBytes));
  return parts.join(QStringLiteral(" · "));
}

QString losslessTooltip(const MediaAttachment& sound) {
  return QStringLiteral("Lossless: ") + QString::fromStdString(sound.audioFormatLabel()) +
         QStringLiteral(", sample for sample");
}

MediaThumb::MediaThumb(const MediaAttachment& media, int size, std::optional<double> radius,
                       QWidget* parent)
    : QWidget(parent),
      media_(media),
      size_(std::max(1, size)),
      radius_(radius.value_or(kThumbDefaultRadius)),
      sound_(media.isAudio()) {
  setObjectName(QStringLiteral("media-thumb-") + QString::fromStdString(media.id));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (sound_) {
    setFixedSize(sizeHint());
    setAccessibleName(audioTileTitle(media_) + QStringLiteral(", ") + audioTileDetails(media_));
    if (media_.isLosslessAudio()) losslessBadge_ = new LosslessBadge(losslessTooltip(media_), this);
    return;
  }
  setFixedSize(size_, size_);
  setAccessibleName(QString::fromStdString(media_.altText.value_or(std::string(media_.noun()))));
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
  startLoading();
}

QSize MediaThumb::sizeHint() const {
  if (!sound_) return {size_, size_};
  const int height = std::max(size_, 56);
  return {std::max(220, qRound(height * 3.6)), height};
}

QString MediaThumb::sizeLabel() const {
  return QString::fromStdString(formatFileSize(media_.sizeBytes));
}

void MediaThumb::setMoreCount(int count) {
  more_ = std::max(0, count);
  setAccessibleDescription(more_ > 0 ? QStringLiteral("%1 more").arg(more_) : QString());
  update();
}

void MediaThumb::clearPictureCache() {
  thumbPictureCache().clear();
}

void MediaThumb::startLoading() {
  // The largest device pixel ratio of the screens, so the picture stays sharp on any of them.
  const double ratio = std::max(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
  const int pixels = std::max(1, qCeil(size_ * ratio));
  const QString key = thumbCacheKey(media_, pixels);
  if (const QImage* cached = thumbPictureCache().object(key)) {
    picture_ = *cached;
    return;
  }
  if (media_.path.empty()) return;
  runInBackground(
      this, [media = media_, pixels] { return decodeThumbPicture(media, pixels); },
      [this, key](QImage image) {
        if (!image.isNull()) {
          const int kb = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
          thumbPictureCache().insert(key, new QImage(image), static_cast<int>(kb));
          picture_ = std::move(image);
          update();
        }
        Q_EMIT pictureSettled();
      },
      [this](const std::exception_ptr&) { Q_EMIT pictureSettled(); });
}

void MediaThumb::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (losslessBadge_) losslessBadge_->move(width() - losslessBadge_->width() - 10, 9);
}

void MediaThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (sound_) {
    paintSound(p);
  } else {
    paintPicture(p);
  }
}

void MediaThumb::paintPicture(QPainter& p) {
  const TlColors& tl = currentTheme().tl;
  const QRectF box(rect());
  QPainterPath clip;
  const double r = Radii::circular(radius_);
  clip.addRoundedRect(box, r, r);
  p.setClipPath(clip);
  const MediaKind kind = media_.kind();
  if (!picture_.isNull()) {
    const QSizeF cover = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((box.width() - cover.width()) / 2, (box.height() - cover.height()) / 2,
                       cover.width(), cover.height()),
                picture_);
  } else {
    p.fillRect(box, tl.surfaceSunken);
    if (kind != MediaKind::video) {
      const double icon = std::clamp(size_ * 0.34, 12.0, 40.0);
      paintIcon(p, thumbKindIcon(kind),
                QRectF((box.width() - icon) / 2, (box.height() - icon) / 2, icon, icon),
                tl.textMuted);
    }
  }
  if (kind == MediaKind::video) {
    if (!picture_.isNull()) p.fillRect(box, QColor(0, 0, 0, 56));
    const double d = std::clamp(size_ * 0.38, 16.0, 48.0);
    const QRectF badge((box.width() - d) / 2, (box.height() - d) / 2, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(badge);
    const double glyph = d * 0.46;
    // The play triangle looks centred a little right of the middle.
    paintIcon(p, TlIcon::play,
              QRectF(badge.center().x() - glyph / 2 + d * 0.04, badge.center().y() - glyph / 2,
                     glyph, glyph),
              Qt::white);
  }
  const double inset = size_ >= 64 ? 6 : 4;
  if (more_ > 0) {
    // The veil hides this one's own details: the count is what it says.
    p.fillRect(box, QColor(0, 0, 0, 150));
    p.setFont(monoFont(13, 700));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("+") + QString::number(more_));
    return;
  }
  if (kind == MediaKind::gif) {
    const QFont font = thumbTextFont(9, 800, 0.4);
    const double w = QFontMetricsF(font).horizontalAdvance(QStringLiteral("GIF")) + 10;
    paintThumbPill(p, QRectF(inset, inset, w, 15), QStringLiteral("GIF"), font);
  }
  if (!sizeShown_) return;
  const QString label = sizeLabel();
  const QFont mono = monoFont(10);
  const double w = QFontMetricsF(mono).horizontalAdvance(label) + 10;
  paintThumbPill(p, QRectF(box.width() - w - inset, box.height() - 16 - inset, w, 16), label, mono);
}

void MediaThumb::paintSound(QPainter& p) {
  const TlColors& tl = currentTheme().tl;
  const QRectF box(rect());
  const double r = Radii::circular(radius_);
  p.setPen(QPen(tl.border, 1));
  p.setBrush(tl.surfaceSunken);
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  const double pad = 8;
  const double tile = box.height() - 2 * pad;
  const QRectF iconBox(pad, pad, tile, tile);
  p.setPen(Qt::NoPen);
  p.setBrush(tl.accentSoft);
  const double ir = Radii::circular(std::min(10.0, r));
  p.drawRoundedRect(iconBox, ir, ir);
  const double glyph = tile * 0.45;
  paintIcon(
      p, TlIcon::music,
      QRectF(iconBox.center().x() - glyph / 2, iconBox.center().y() - glyph / 2, glyph, glyph),
      tl.accent);

  const double left = iconBox.right() + 10;
  const double right = box.width() - 10 - (losslessBadge_ ? losslessBadge_->width() + 6 : 0);
  const QFont titleFont = thumbTextFont(13, 600);
  const QFont detailFont = thumbTextFont(11.5, 400);
  const QFontMetricsF tfm(titleFont);
  const QFontMetricsF dfm(detailFont);
  const double textHeight = tfm.height() + 2 + dfm.height();
  const double top = (box.height() - textHeight) / 2;
  p.setFont(titleFont);
  p.setPen(tl.text);
  p.drawText(QRectF(left, top, right - left, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tfm.elidedText(audioTileTitle(media_), Qt::ElideRight, right - left));
  const double detailRight = box.width() - 10;
  p.setFont(detailFont);
  p.setPen(tl.textMuted);
  p.drawText(QRectF(left, top + tfm.height() + 2, detailRight - left, dfm.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             dfm.elidedText(audioTileDetails(media_), Qt::ElideRight, detailRight - left));
}

}  // namespace tolvara
