#include "ui/cards/card_design_view.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "media/audio_card_picture.h"
#include "media/card_picture.h"
#include "media/font_registration.h"
#include "media/text_card_render.h"
#include "media/text_card_view.h"
#include "platform/app_log.h"
#include "platform/app_storage.h"
#include "state/app_services.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/ui_thread.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "widgets/buttons.h"

namespace tolvara {

namespace {

constexpr int kLongestPreviewSide = 720;

Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

}  // namespace

std::string CardPreviewRequest::identity() const {
  Json texts = nullptr;
  if (this->texts) {
    texts = Json::object();
    for (const auto& [role, text] : *this->texts) texts[enumNameString(role)] = text.toStdString();
  }
  Json items = Json::array();
  items.push_back(design.toJson());
  items.push_back(network);
  items.push_back(size.width());
  items.push_back(size.height());
  items.push_back(Json::array({insets.left, insets.top, insets.right, insets.bottom}));
  items.push_back(optionalText(words));
  items.push_back(optionalText(handle));
  items.push_back(branded);
  items.push_back(background ? background->toJson() : Json(nullptr));
  items.push_back(std::move(texts));
  items.push_back(optionalText(picture));
  items.push_back(sound ? Json(sound->path) : Json(nullptr));
  items.push_back(classic ? *classic : Json(nullptr));
  return items.dump();
}

CardPreviewRequest CardPreviewRequest::scaledToFit() const {
  const int longer = std::max(size.width(), size.height());
  if (longer <= kLongestPreviewSide) return *this;
  const double scale = static_cast<double>(kLongestPreviewSide) / longer;
  CardPreviewRequest scaled = *this;
  scaled.size = QSize(static_cast<int>(std::lround(size.width() * scale)),
                      static_cast<int>(std::lround(size.height() * scale)));
  return scaled;
}

struct CardPreviewMemory {
  CardPictureCache pictures;
  // The backdrop decoded last, with the file bytes and settings it was decoded from.
  std::string photoBytes;
  std::string photoSettings;
  std::optional<TextCardBackdrop> backdrop;
};

QByteArray CardPreviewRequest::render(const AppStorage& storage, CardPreviewMemory* memory) const {
  const QSizeF drawn(size.width(), size.height());
  CardPictureCache* cache = memory ? &memory->pictures : nullptr;
  if (!isAudio()) {
    std::optional<TextCardBackdrop> backdrop;
    if (background) {
      std::string bytes = storage.readMedia(background->photo.path);
      std::string settings = background->toJson().dump();
      if (memory && memory->backdrop && memory->photoBytes == bytes &&
          memory->photoSettings == settings) {
        // The same pixels as last time, so the background drawn from them can be reused too.
        backdrop = memory->backdrop;
      } else {
        backdrop = decodeTextCardBackdrop(
                       QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), *background)
                       .result();
        if (!backdrop) throw std::runtime_error("the background photo is not a picture");
        if (memory) {
          memory->photoBytes = std::move(bytes);
          memory->photoSettings = std::move(settings);
          memory->backdrop = backdrop;
        }
      }
    }
    if (classic) return renderClassicTextCard(backdrop);
    return renderDesignedTextCard(storage, backdrop, handle, design, network, insets,
                                  words.value_or(""), drawn, branded, cache);
  }
  if (classic) return renderClassicAudioCard(storage);
  std::optional<PhotoPixels> cover;
  if (picture) cover = decodeCardPicture(storage, *picture);
  std::optional<WaveformLevels> levels;
  if (sound && design.waveform.visible) levels = waveformOfSound(*sound);
  return renderDesignedAudioCard(storage, cover, design, network, insets, drawn, *texts, levels,
                                 false, cache);
}

// The classic card as the text cards draw it: the painter of the look's parameters, at the
// frame's size and insets, over the decoded photo.
QByteArray CardPreviewRequest::renderClassicTextCard(
    const std::optional<TextCardBackdrop>& backdrop) const {
  MediaAttachment card;
  card.generated = true;
  card.renderParameters = *classic;
  card.width = size.width();
  card.height = size.height();
  TextCardRenderInput input;
  input.card = textCardPainterInputOf(card, network, QString::fromStdString(words.value_or("")));
  input.card.safeArea = TextCardInsets{
      static_cast<int>(std::lround(insets.left)), static_cast<int>(std::lround(insets.top)),
      static_cast<int>(std::lround(insets.right)), static_cast<int>(std::lround(insets.bottom))};
  input.size = QSizeF(size.width(), size.height());
  input.photo = backdrop;
  QFuture<QByteArray> jpeg = callOnUiThread([&] { return renderTextCardJpeg(input); });
  return awaitFuture(std::move(jpeg));
}

// The sound's plain card as the sound videos draw it: the framed cover when it decodes, else
// the bars, title, words and details.
QByteArray CardPreviewRequest::renderClassicAudioCard(const AppStorage& storage) const {
  AudioCardRequest request;
  if (picture) {
    try {
      const std::string bytes = storage.readMedia(*picture);
      request.cover = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const std::exception&) {
      // No cover: the card is drawn.
    }
  }
  const auto text = [&](const char* key) -> std::optional<QString> {
    const auto found = classic->find(key);
    if (found == classic->end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
  };
  request.subtitle = text("subtitle");
  request.details = text("details").value_or(QString());
  if (const auto fit = text("fit")) {
    request.fit = enumFromNameOr(fit->toStdString(), PhotoFitMode::pad);
  }
  if (const auto title = texts->find(CardBlockRole::title); title != texts->end()) {
    request.title = title->second;
  }
  request.width = size.width();
  request.height = size.height();
  QFuture<QByteArray> png =
      callOnUiThread([&] { return renderAudioCardPng(QCoreApplication::instance(), request); });
  return awaitFuture(std::move(png));
}

namespace {

// A drawing waits for the UI thread to paint its words, and the UI thread's painting may wait
// for the global pool: drawings therefore wait in a pool of their own, never holding the global
// pool's threads.
QThreadPool& cardPreviewPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(2);
    return made;
  }();
  return *pool;
}

}  // namespace

void finishCardPreviews() {
  QThreadPool& pool = cardPreviewPool();
  // A drawing calls back to this thread to paint its words: the events keep turning meanwhile.
  while (!pool.waitForDone(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

CardDesignView::Renderer CardDesignView::rendererOver(std::shared_ptr<AppStorage> storage,
                                                      bool remember) {
  // A view draws one picture at a time, so its drawings take turns with the memory.
  std::shared_ptr<CardPreviewMemory> memory;
  if (remember) memory = std::make_shared<CardPreviewMemory>();
  return [storage, memory](const CardPreviewRequest& drawn) {
    return QtConcurrent::run(&cardPreviewPool(), [storage, memory, drawn] {
      return drawn.render(*storage, memory.get());
    });
  };
}

CardDesignView::CardDesignView(AppServices& services, CardPreviewRequest request, int delayMs,
                               QWidget* parent)
    : CardDesignView(rendererOver(services.storage(), delayMs > 0), std::move(request), delayMs,
                     parent) {}

CardDesignView::CardDesignView(Renderer renderer, CardPreviewRequest request, int delayMs,
                               QWidget* parent)
    : QWidget(parent),
      renderer_(std::move(renderer)),
      delayMs_(delayMs),
      wanted_(request),
      pending_(std::move(request)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    wanted_ = pending_;
    drawNext();
    update();
  });
  spinner_ = new BusySpinner(14, this);
  spinner_->hide();
  // A font that finishes loading changes the words of a card drawn without it: the picture on
  // screen is drawn again (after the delay), the last one staying meanwhile.
  connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this, [this](int revision) {
    fontRevision_ = revision;
    if (delayMs_ > 0) {
      timer_.start(delayMs_);
    } else {
      drawNext();
    }
  });
  fontRevision_ = FontRegistry::instance().revision();
  // The first picture is not debounced.
  drawNext();
}

// The watcher of a drawing in flight goes with the view: its result is never delivered.
CardDesignView::~CardDesignView() = default;

void CardDesignView::setRequest(const CardPreviewRequest& request) {
  if (request == pending_) return;
  pending_ = request;
  timer_.start(delayMs_);
}

void CardDesignView::setMaximumPictureHeight(int height) {
  maxHeight_ = height;
  updateGeometry();
}

double CardDesignView::aspect() const {
  const CardPreviewRequest& shape = shown_ ? *shown_ : wanted_;
  if (shape.size.height() <= 0 || shape.size.width() <= 0) return 1;
  return static_cast<double>(shape.size.width()) / shape.size.height();
}

int CardDesignView::heightForWidth(int width) const {
  const int height = static_cast<int>(std::lround(width / aspect()));
  return maxHeight_ > 0 ? std::min(height, maxHeight_) : height;
}

QSize CardDesignView::sizeHint() const {
  const int width = maxHeight_ > 0 ? static_cast<int>(std::lround(maxHeight_ * aspect())) : 240;
  return {width, heightForWidth(width)};
}

void CardDesignView::drawNext() {
  if (drawing_) return;  // its completion draws the newest request
  if (shown_ && *shown_ == wanted_ && shownFontRevision_ == fontRevision_) return;
  drawing_ = wanted_;
  drawingFontRevision_ = fontRevision_;
  placeSpinner();
  spinner_->show();
  const CardPreviewRequest request = wanted_;
  QFuture<QByteArray> future;
  try {
    future = renderer_(request.scaledToFit());
  } catch (const std::exception& error) {
    appLogger("cards").debug(std::string("Could not draw the card preview: ") + error.what());
    QMetaObject::invokeMethod(
        this, [this, request] { done(request, std::nullopt); }, Qt::QueuedConnection);
    return;
  }
  auto* watcher = new QFutureWatcher<QByteArray>(this);
  connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, request] {
    QFuture<QByteArray> finished = watcher->future();
    watcher->deleteLater();
    std::optional<QByteArray> bytes;
    try {
      finished.waitForFinished();  // rethrows the drawing's own failure
      if (finished.resultCount() == 0) throw std::runtime_error("the drawing was cancelled");
      bytes = finished.result();
    } catch (const std::exception& error) {
      appLogger("cards").debug(std::string("Could not draw the card preview: ") + error.what());
    }
    done(request, bytes);
  });
  watcher->setFuture(future);
}

void CardDesignView::done(const CardPreviewRequest& request,
                          const std::optional<QByteArray>& bytes) {
  drawing_.reset();
  spinner_->hide();
  if (request == wanted_ && drawingFontRevision_ == fontRevision_) {
    shown_ = request;
    shownFontRevision_ = drawingFontRevision_;
    QImage decoded;
    if (bytes) decoded = QImage::fromData(*bytes);
    failed_ = decoded.isNull();
    if (!failed_) picture_ = std::move(decoded);
    updateGeometry();
    update();
    Q_EMIT pictureShown();
    return;
  }
  // The wanted request (or a font) changed while this one was drawn: its picture is already out
  // of date.
  drawNext();
}

QRectF CardDesignView::pictureBox() const {
  const double ratio = aspect();
  double width = this->width();
  double height = width / ratio;
  if (height > this->height()) {
    height = this->height();
    width = height * ratio;
  }
  return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

void CardDesignView::placeSpinner() {
  const QRectF box = pictureBox();
  spinner_->move(static_cast<int>(box.right()) - 8 - 14, static_cast<int>(box.top()) + 8);
}

void CardDesignView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSpinner();
}

void CardDesignView::paintEvent(QPaintEvent*) {
  const Theme& theme = currentTheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = pictureBox();
  const double radius = Radii::circular(radius_);
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  p.save();
  p.setClipPath(clip);
  if (picture_.isNull()) {
    p.fillRect(box, theme.tl.surface);
  } else {
    // Cover the box: an older picture of another shape is cropped, never stretched.
    const QSizeF scaled =
        QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2,
                        box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    p.drawImage(target, picture_);
  }
  p.restore();
  if (failed_ && picture_.isNull()) {
    const double side = std::min(32.0, std::min(box.width(), box.height()) / 2);
    paintIcon(p, TlIcon::image,
              QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
              theme.tl.textMuted);
  }
  if (outlined_) {
    p.setPen(QPen(theme.tl.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
}

}  // namespace tolvara
