#include "widgets/app_backdrop.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "platform/app_log.h"
#include "platform/media_library.h"
#include "state/background.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/motion.h"

namespace tolvara {

namespace {

std::optional<QByteArray> readBackdropFile(const QString& path) {
  const auto bytes = readBackgroundImage(std::filesystem::path(path.toStdString()));
  if (!bytes) return std::nullopt;
  return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

// Where a picture lands when it covers `box`, centred.
QRectF backdropCoverRect(const QSize& picture, const QRectF& box) {
  const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF size(picture.width() * scale, picture.height() * scale);
  return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                size.width(), size.height());
}

}  // namespace

AppBackdrop::AppBackdrop(QWidget* parent)
    : QWidget(parent), read_(readBackdropFile), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("app-backdrop"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  quiet_.setSingleShot(true);
  quiet_.setInterval(300);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (afterQuiet_) afterQuiet_();
  });
  fade_.setEasingCurve(easeOutCubic());
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    layerOpacity_ = value.toDouble();
    update();
  });
  connect(&fade_, &QVariantAnimation::finished, this, [this] {
    if (!shown_) fading_.reset();
  });
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, [this] {
    publish();
    update();
  });
}

AppBackdrop::~AppBackdrop() {
  quiet_.stop();
}

void AppBackdrop::setChild(QWidget* child) {
  layout_->addWidget(child);
}

void AppBackdrop::setHighContrast(bool highContrast) {
  if (highContrast_ == highContrast) return;
  highContrast_ = highContrast;
  publish();
  update();
}

void AppBackdrop::setPicture(const std::optional<QString>& imagePath, double blur, double dim) {
  const bool wasActive = active();
  const bool resync = imagePath != imagePath_ || blur != blur_;
  imagePath_ = imagePath && !imagePath->isEmpty() ? imagePath : std::nullopt;
  blur_ = blur;
  dim_ = dim;
  if (wasActive != active()) Q_EMIT activeChanged(active());
  // A new dim only repaints.
  if (resync) sync();
  publish();
  update();
}

AppBackdrop* AppBackdrop::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* backdrop = qobject_cast<AppBackdrop*>(const_cast<QWidget*>(w))) return backdrop;
  return nullptr;
}

bool AppBackdrop::activeOf(const QWidget* widget) {
  const AppBackdrop* backdrop = of(widget);
  return backdrop && backdrop->active();
}

std::optional<BackdropSampling> AppBackdrop::samplingOf(const QWidget* widget) {
  const AppBackdrop* backdrop = of(widget);
  return backdrop ? backdrop->sampling() : std::nullopt;
}

void AppBackdrop::sync() {
  if (!imagePath_) {
    quiet_.stop();
    ++generation_;
    pendingKey_.reset();
    if (shown_) {
      fading_ = shown_;
      fade_.stop();
      fade_.setStartValue(layerOpacity_);
      fade_.setEndValue(0.0);
      fade_.setDuration(currentTheme().motion(420));
      fade_.start();
    }
    clearShown();
    BackdropCache::evict();
    return;
  }
  const double ratio = devicePixelRatioF();
  const QSize physical(static_cast<int>(std::lround(width() * ratio)),
                       static_cast<int>(std::lround(height() * ratio)));
  if (physical.width() <= 0 || physical.height() <= 0) return;
  const QSize bucket = backdropBucket(physical);
  const BackdropKey key{blur_ * ratio, ratio, *imagePath_};
  if (shownKey_ == key && bucketCovers(shownBucket_, bucket)) return;
  if (pendingKey_ == key && bucketCovers(pendingBucket_, bucket)) return;
  if (const auto cached = BackdropCache::lookup(key, bucket)) {
    quiet_.stop();
    ++generation_;
    pendingKey_.reset();
    showPicture(*cached, key, bucket);
    return;
  }
  quiet_.stop();
  if (shownKey_ == key) {
    // The same picture for a larger window: wait until the resizing rests.
    afterQuiet_ = [this, key, bucket] { prepare(key, bucket); };
    quiet_.start();
  } else {
    prepare(key, bucket);
  }
}

void AppBackdrop::prepare(const BackdropKey& key, const QSize& bucket) {
  const quint64 generation = ++generation_;
  pendingKey_ = key;
  pendingBucket_ = bucket;
  ++preparations_;
  ReadBytes read = read_;
  runInBackground(
      this,
      [read, key, bucket] {
        const std::optional<QByteArray> bytes = read(key.imagePath);
        if (!bytes) throw std::runtime_error("The background picture is gone");
        return std::make_shared<const PreparedBackdrop>(prepareBackdrop(*bytes, key.blur, bucket));
      },
      [this, generation, key, bucket](std::shared_ptr<const PreparedBackdrop> picture) {
        if (generation != generation_) return;  // a newer picture or size is on its way
        BackdropCache::store(key, bucket, picture);
        pendingKey_.reset();
        showPicture(std::move(picture), key, bucket);
      },
      [this, generation, key, bucket](std::exception_ptr error) {
        appLogger("shell").warn("Could not show the background picture: " + describeError(error));
        if (generation != generation_) return;
        // Mark it as used so we don't retry this image until some input changes.
        pendingKey_.reset();
        clearShown();
        shownKey_ = key;
        shownBucket_ = bucket;
        publish();
        update();
      });
}

void AppBackdrop::showPicture(std::shared_ptr<const PreparedBackdrop> picture,
                              const BackdropKey& key, const QSize& bucket) {
  const bool wasShown = shown_ != nullptr;
  shown_ = std::move(picture);
  shownKey_ = key;
  shownBucket_ = bucket;
  fading_.reset();
  if (!wasShown) {
    fade_.stop();
    fade_.setStartValue(layerOpacity_);
    fade_.setEndValue(1.0);
    fade_.setDuration(currentTheme().motion(420));
    fade_.start();
    if (fade_.duration() == 0) layerOpacity_ = 1.0;
  }
  publish();
  update();
}

void AppBackdrop::clearShown() {
  shown_.reset();
  shownKey_.reset();
  shownBucket_ = QSize();
  publish();
  update();
}

double AppBackdrop::scrimOpacity() const {
  if (!shown_ || !shown_->pixels || shown_->pixels->isEmpty()) return 1.0;
  const TlColors& tl = currentTheme().tl;
  const double target = highContrast_ ? 7.0 : 4.5;
  if (!scrimMemo_ || scrimMemo_->pixels != shown_->pixels || scrimMemo_->tint != tl.background ||
      scrimMemo_->text != tl.text || scrimMemo_->muted != tl.textMuted ||
      scrimMemo_->target != target) {
    scrimMemo_ = ScrimMemo{shown_->pixels,
                           tl.background,
                           tl.text,
                           tl.textMuted,
                           target,
                           legibleScrimOpacity(*shown_->pixels, opaque(tl.background),
                                               {tl.text, tl.textMuted}, target)};
  }
  return std::max(dim_, scrimMemo_->value);
}

void AppBackdrop::publish() {
  std::optional<BackdropSampling> next;
  if (shown_ && shown_->pixels && !shown_->pixels->isEmpty())
    next = BackdropSampling{shown_->pixels, shown_->sampleWidth, currentTheme().tl.background,
                            scrimOpacity()};
  if (next == sampling_) return;
  sampling_ = next;
  Q_EMIT samplingChanged();
}

void AppBackdrop::paintLayer(QPainter& painter, const QRect& target, const QRect& window) const {
  const auto& picture = shown_ ? shown_ : fading_;
  if (!picture || picture->image.isNull() || layerOpacity_ <= 0) return;
  painter.save();
  painter.setOpacity(layerOpacity_);
  painter.setClipRect(target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(backdropCoverRect(picture->image.size(), window), picture->image);
  painter.fillRect(target,
                   withOpacity(currentTheme().tl.background, shown_ ? scrimOpacity() : 1.0));
  painter.restore();
}

void AppBackdrop::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), currentTheme().tl.background);
  paintLayer(p, rect(), rect());
}

QImage AppBackdrop::blurredLayerUnder(const QRect& region, double blur) const {
  // Chrome repaints (hover, badges) reuse the last blur while nothing under it changed.
  const PreparedBackdrop* picture = shown_ ? shown_.get() : fading_.get();
  const double scrim = shown_ ? scrimOpacity() : 1.0;
  const QColor background = currentTheme().tl.background;
  if (blurMemo_ && blurMemo_->region == region && blurMemo_->blur == blur &&
      blurMemo_->picture == picture && blurMemo_->scrim == scrim &&
      blurMemo_->layer == layerOpacity_ && blurMemo_->background == background)
    return blurMemo_->image;
  const double ratio = devicePixelRatioF();
  QImage image(QSize(std::max(1, static_cast<int>(std::lround(region.width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(region.height() * ratio)))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(currentTheme().tl.background);
  {
    QPainter p(&image);
    p.translate(-region.topLeft());
    paintLayer(p, region, rect());
  }
  QImage blurred = gaussianBlurred(image, blur * ratio);
  blurMemo_ = BlurMemo{region, blur, picture, scrim, layerOpacity_, background, blurred};
  return blurred;
}

void AppBackdrop::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (active()) sync();
}

void AppBackdrop::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (active()) sync();
}

// ---- See-through chrome ------------------------------------------------------------------------

SeeThroughChrome::SeeThroughChrome(ChromePlacement placement, double extent, double opacity,
                                   double blur, QWidget* child, QWidget* parent)
    : QWidget(parent),
      placement_(placement),
      extent_(extent),
      opacity_(opacity),
      blur_(blur),
      child_(child) {
  setObjectName(QStringLiteral("see-through-chrome"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  setSizePolicy(child->sizePolicy());
}

bool SeeThroughChrome::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) follow();
  return QWidget::event(event);
}

void SeeThroughChrome::follow() {
  AppBackdrop* backdrop = AppBackdrop::of(parentWidget());
  if (backdrop == backdrop_) return;
  if (backdrop_) disconnect(backdrop_, nullptr, this, nullptr);
  backdrop_ = backdrop;
  if (backdrop_)
    connect(backdrop_, &AppBackdrop::samplingChanged, this, qOverload<>(&QWidget::update));
}

double SeeThroughChrome::paintedOpacity() const {
  AppBackdrop* backdrop = backdrop_ ? backdrop_.data() : AppBackdrop::of(parentWidget());
  const std::optional<BackdropSampling> sampling = backdrop ? backdrop->sampling() : std::nullopt;
  if (!sampling) return opacity_;
  const TlColors& tl = currentTheme().tl;
  const double target = backdrop->highContrast() ? 7.0 : 4.5;
  const QSize window = backdrop->size();
  const QRectF region = chromeRegion(placement_, extent_, window);
  const QColor chrome = opaque(tl.chrome);
  if (!memo_ || !(memo_->sampling == *sampling) || memo_->window != window ||
      memo_->region != region || memo_->chrome != chrome || memo_->text != tl.chromeText ||
      memo_->muted != tl.chromeTextMuted || memo_->target != target) {
    const double legible = legibleScrimOpacity(pixelsUnderRegion(*sampling, window, region), chrome,
                                               {tl.chromeText, tl.chromeTextMuted}, target);
    memo_ = OpacityMemo{*sampling,     window,
                        region,        chrome,
                        tl.chromeText, tl.chromeTextMuted,
                        target,        std::max(opacity_, legible)};
  }
  return memo_->value;
}

void SeeThroughChrome::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TlColors& tl = currentTheme().tl;
  AppBackdrop* backdrop = backdrop_ ? backdrop_.data() : AppBackdrop::of(parentWidget());
  if (backdrop && backdrop->sampling() && blur_ > 0) {
    const QRect region(mapTo(backdrop, QPoint(0, 0)), size());
    p.drawImage(rect(), backdrop->blurredLayerUnder(region, blur_));
  }
  p.fillRect(rect(), withOpacity(opaque(tl.chrome), paintedOpacity()));
}

}  // namespace tolvara
