#include "ui/compose/visual_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "media/caption_geometry.h"
#include "media/caption_layout.h"
#include "media/caption_style.h"
#include "media/font_registration.h"
#include "media/text_card.h"
#include "media/text_card_background.h"
#include "media/text_card_font.h"
#include "model/photo_fit.h"
#include "state/app_services.h"
#include "state/composer/card_font_readiness.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/video_device_facts.h"
#include "state/providers.h"
#include "state/renditions/captioned_photos.h"
#include "state/renditions/fitted_photos.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/own_style.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/cards/caption_editor_sheet.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/compose/fitted_photo_frame.h"
#include "ui/compose/preview_parts.h"
#include "ui/compose/text_card_preview.h"
#include "widgets/clamped_text.h"
#include "widgets/flow_layout.h"
#include "widgets/host_window.h"
#include "widgets/layout_clearing.h"
#include "widgets/measured_label.h"
#include "widgets/media_thumb.h"
#include "widgets/plain_text.h"
#include "widgets/selection_marks.h"
#include "widgets/setting_rows.h"
#include "widgets/text_highlighting.h"

namespace tolvara {

namespace {

// What a caption is made from: the handle and the first lines of the text.
QString captionWordsOf(const TargetPreview& preview) {
  return QString::fromStdString(preview.account.handle.value_or(preview.account.displayName)) +
         QLatin1Char('\n') + previewTextWithin(QString::fromStdString(preview.variant.text), 4);
}

// The caption under the picture: the handle without its "@" in bold, two spaces and the words,
// within four lines.
QString captionHtml(const TargetPreview& preview) {
  QString handle =
      QString::fromStdString(preview.account.handle.value_or(preview.account.displayName));
  if (handle.startsWith(QLatin1Char('@'))) handle = handle.mid(1);
  return QStringLiteral("<b>") + handle.toHtmlEscaped() + QStringLiteral("</b>&nbsp;&nbsp;") +
         previewRichText(previewTextWithin(QString::fromStdString(preview.variant.text), 4));
}

// The settings as the user last set them: the services' copy follows only once they are saved,
// after the previews were told of the change.
const AppSettings& settingsNow(AppServices& services) {
  return services.settingsNotifier() ? services.settingsNotifier()->state() : services.settings();
}

std::optional<double> sizeAspect(const MediaAttachment& m) {
  if (m.width && m.height && *m.height > 0)
    return static_cast<double>(*m.width) / static_cast<double>(*m.height);
  return std::nullopt;
}

// Turning a caption on also remembers the network in the settings, so the next post starts
// with it; turning it off leaves that choice alone.
void setCaptionShown(AppServices& services, const std::string& platform, bool shown) {
  services.composer()->notifier()->setCaptionOnPhoto(platform, shown);
  if (!shown) return;
  if (auto* s = services.settingsNotifier())
    s->update([platform](const AppSettings& a) {
      return a.copyWith(
          {.captionPhotoPlatforms = toggledIn(a.captionPhotoPlatforms, platform, true)});
    });
}

// The caption editor opens once the click is over, on the window: changes made in it rebuild
// this preview (and its pills) while it is open.
void openCaptionEditor(QWidget* from, AppServices& services, const std::string& platform) {
  QWidget* window = hostWindowOf(from);
  QTimer::singleShot(0, window, [window, &services, platform] {
    showCaptionEditorSheet(window, services, false, platform);
  });
}

}  // namespace

// The caption over the photo, painted by the same painter the captioned copies are made with.
class CaptionLayer : public QWidget {
 public:
  CaptionLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("visual-caption"));
    // A custom font that finishes loading redraws the words in it.
    connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this,
            qOverload<>(&QWidget::update));
  }
  void set(QString words, TextCardFont font, CaptionStyle style, std::string platformId) {
    words_ = std::move(words);
    font_ = font;
    style_ = std::move(style);
    platformId_ = std::move(platformId);
    update();
  }
  void setWords(QString words) {
    if (words == words_) return;
    words_ = std::move(words);
    update();
  }
  [[nodiscard]] const QString& words() const { return words_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (words_.trimmed().isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double aspect = height() > 0 ? static_cast<double>(width()) / height() : 1.0;
    CaptionOverlayPainter(words_, font_, style_, captionSafeArea(platformId_, aspect))
        .paint(p, QSizeF(size()));
  }

 private:
  QString words_;
  TextCardFont font_ = TextCardFont::original;
  CaptionStyle style_{};
  std::string platformId_;
};

// The title above the caption, cut to two lines with "…" at the width the card gives it.
class VisualTitle : public QLabel {
 public:
  VisualTitle(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setObjectName(QStringLiteral("visual-title"));
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(full_);
    cut(320);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    cut(width());
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) cut(width());
  }

 private:
  void cut(int width) {
    const QString shown =
        clampedTextLines(full_, font(), std::max(1, width), 2).join(QLatin1Char('\n'));
    if (shown != text()) setText(shown);
  }
  QString full_;
};

double visualNetworkAspect(std::string_view platformId, const std::vector<MediaAttachment>& media,
                           bool art) {
  // The first medium's aspect, or `fallback` when there is none or its size is unknown.
  const auto firstOr = [&media](double fallback) -> double {
    if (media.empty()) return fallback;
    const std::optional<double> aspect = sizeAspect(media.front());
    return aspect ? *aspect : fallback;
  };
  if (art) return std::clamp(firstOr(1.0), 0.5, 2.0);
  if (platformId == "instagram") {
    if (!media.empty() && media.front().isVideo()) return 0.5625;
    if (media.empty()) return 0.8;
    return std::clamp(firstOr(0.8), 0.8, 1.91);
  }
  if (platformId == "tiktok" || platformId == "snapchat") return 0.5625;
  if (platformId == "pinterest") return 2.0 / 3.0;
  if (platformId == "youtube" || platformId == "rumble" || platformId == "odysee" ||
      platformId == "bitchute") {
    if (media.empty()) return 16.0 / 9.0;
    return firstOr(1.7) < 1 ? 0.5625 : 16.0 / 9.0;
  }
  return 1.0;
}

QSizeF visualFrameSize(double available, double aspect) {
  const double w = aspect < 1 ? std::clamp(0.62 * available, 160.0, 300.0) : available;
  return {w, w / aspect};
}

QString visualMissingMediaLine(const PlatformDescriptor& d) {
  if (!d.media.mediaRequired) return QStringLiteral("Add a photo or video");
  const QString name = QString::fromStdString(d.displayName);
  if (d.media.maxImages == 0) return name + QStringLiteral(" uploads a video: add one");
  if (d.media.maxVideos == 0) return name + QStringLiteral(" needs a photo");
  return name + QStringLiteral(" needs a photo or video");
}

VisualPreviewBody::VisualPreviewBody(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

void VisualPreviewBody::setPreview(const TargetPreview& preview, const QString& words) {
  const bool sameShape = [&] {
    // Everything but the words: a keystroke only changes the caption.
    const auto shape = [](TargetPreview p) {
      p.variant.text.clear();
      p.variant.threadParts.clear();
      p.variant.notes.clear();
      if (p.variant.article) p.variant.article = ArticleDocument::empty();
      p.issues.clear();
      return p;
    };
    return content_ && shape(preview_) == shape(preview);
  }();
  preview_ = preview;
  words_ = words;
  const AppSettings& settings = settingsNow(services_);
  const auto& state = services_.composer()->notifier()->state();
  // Choices the body reads besides the preview.
  std::string shape =
      std::to_string(settings.fillsFrame(preview.account.platformId)) +
      std::string(enumName(settings.photoFit)) +
      std::to_string(captionOnPhotoFor(
          preview.account.platformId, settings,
          CaptionChoices(state.captionOnPhoto.begin(), state.captionOnPhoto.end()))) +
      // The style in force: the settings' own while the post has none of its own.
      captionStyleFor(state.captionStyle, settings).toJson().dump() +
      std::to_string(settings.textCards) +
      std::to_string(services_.composer()->videoFacts()->videosSupported());
  if (sameShape && shape == shape_) {
    if (caption_ || block_) {
      const CaptionStyle style = captionStyleFor(state.captionStyle, settings);
      const QString shown = QString::fromStdString(style.wordsFor(words.toStdString()));
      if (caption_) caption_->setWords(shown);
      if (block_ && block_->inputs().words != shown) {
        CaptionBlockFrameInputs inputs = block_->inputs();
        inputs.words = shown;
        block_->setInputs(std::move(inputs));
      }
    }
    if (card_) {
      if (const auto card = textCardOfPreview(preview)) card_->setCard(preview, *card, words);
    }
    // Coloured again only when its words changed: typing past the lines a caption shows
    // changes nothing in it.
    if (captionText_) {
      QString words = captionWordsOf(preview);
      if (words != captionWords_) {
        captionWords_ = std::move(words);
        captionText_->setText(captionHtml(preview));
      }
    }
    return;
  }
  shape_ = shape;
  rebuild();
}

void VisualPreviewBody::rebuild() {
  retireWidget(content_);
  card_ = nullptr;
  caption_ = nullptr;
  block_ = nullptr;
  captionText_ = nullptr;
  frame_ = nullptr;
  content_ = new QWidget(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  column_->addWidget(content_);

  const TlColors& tl = currentTheme().tl;
  const TargetPreview& p = preview_;
  const std::string& platform = p.account.platformId;
  const AppSettings& settings = settingsNow(services_);
  auto* composer = services_.composer()->notifier();
  const auto& state = composer->state();
  const auto& media = p.variant.media;
  const auto card = textCardOfPreview(p);
  const MediaAttachment* first = media.empty() ? nullptr : &media.front();
  const bool photo = first && !card && first->kind() == MediaKind::image;
  const bool video = first && !card && first->isVideo();
  const CaptionChoices choices(state.captionOnPhoto.begin(), state.captionOnPhoto.end());
  const bool captionOn = captionOnPhotoFor(platform, settings, choices);
  const CaptionStyle style = captionStyleFor(state.captionStyle, settings);
  const bool videoCaption = video && (platform == "instagram" || platform == "tiktok") &&
                            services_.composer()->videoFacts()->videosSupported();
  const bool band = videoCaption && captionOn && style.placement == CaptionPlacement::blockAbove;
  // The caption's own font is loaded for the preview, which repaints once it is registered.
  if ((photo || band) && captionOn && style.customFont)
    (void)services_.composer()->cardFonts()->ready(*style.customFont);
  std::optional<double> frameAspect;
  if (band)
    frameAspect = videoFrameAspect(platform);
  else if (photo && captionOn && style.placement == CaptionPlacement::blockAbove)
    frameAspect = fullFrameAspect(platform, p.variant);
  // The source photo of a derived copy.
  std::optional<MediaAttachment> source;
  if (photo && first->derivedFrom) {
    for (const auto& m : state.media)
      if (m.id == *first->derivedFrom) source = m;
  }

  if (card) {
    const double w = static_cast<double>(card->width.value_or(1080));
    const double h = static_cast<double>(card->height.value_or(1080));
    aspect_ = h > 0 ? w / h : 1.0;
  } else if (frameAspect) {
    aspect_ = *frameAspect;
  } else if (source && first->width && first->height && *first->height > 0) {
    // The copy fitting makes: its shape is the frame the network shows.
    aspect_ = static_cast<double>(*first->width) / static_cast<double>(*first->height);
  } else {
    aspect_ = visualNetworkAspect(platform, media, p.descriptor.isArtPlatform());
  }

  if (card) {
    card_ = new TextCardPreview(services_, content_);
    card_->setCard(p, *card, words_);
    col->addWidget(card_);
  } else {
    frameRow_ = new QWidget(content_);
    frame_ = new QFrame(frameRow_);
    frame_->setObjectName(QStringLiteral("visual-frame-") + QString::fromStdString(platform));
    if (!first) {
      auto* box = static_cast<QFrame*>(frame_);
      setThemedStyleSheet(box, [=](const TlColors& tl) {
        return QStringLiteral("%1 { border: 1px solid %2; border-radius: %3px; }")
            .arg(ownStyleSelector(*box, "QFrame"), hexColor(tl.border))
            .arg(Radii::circular(14));
      });
      auto* inner = new QVBoxLayout(box);
      inner->addStretch(1);
      auto* icon = new QLabel(box);
      icon->setPixmap(iconPixmap(TlIcon::photo, 30, tl.textMuted));
      icon->setAlignment(Qt::AlignCenter);
      icon->setStyleSheet(QStringLiteral("border: none;"));
      inner->addWidget(icon);
      inner->addSpacing(8);
      auto* line = previewMutedLabel(visualMissingMediaLine(p.descriptor), 12, box);
      line->setObjectName(QStringLiteral("visual-missing-media"));
      line->setAlignment(Qt::AlignCenter);
      line->setWordWrap(true);
      setThemedStyleSheet(line, [](const TlColors& tl) {
        return QStringLiteral("color: %1; font-size: 12px; background: transparent; border: none;")
            .arg(hexColor(tl.textMuted));
      });
      inner->addWidget(line);
      inner->addStretch(1);
    } else {
      const MediaAttachment& shown = source && frameAspect ? *source : *first;
      const QString captionWords = QString::fromStdString(style.wordsFor(words_.toStdString()));
      QWidget* picture = nullptr;
      if (frameAspect) {
        // Band mode: the shared painter draws the whole outgoing frame, so this shows the copy.
        block_ = new CaptionBlockFrame(frame_);
        block_->setInputs(
            {platform, shown, captionWords, style, settings.photoFit, sizeAspect(shown)});
        picture = block_;
      } else if (photo) {
        // The photo as the network receives it: the copy fitting makes, else as the network
        // shows a photo of another shape.
        const bool fitted = source && (settings.photoFit == PhotoFitMode::pad ||
                                       settings.photoFit == PhotoFitMode::color);
        const auto look = fitted                 ? FittedPhotoFrame::Look::fitted
                          : platform == "tiktok" ? FittedPhotoFrame::Look::onBlack
                                                 : FittedPhotoFrame::Look::cover;
        picture = new FittedPhotoFrame(fitted ? source->path : first->path, look, settings.photoFit,
                                       aspect_, frame_);
      } else {
        auto* thumb = new MediaThumb(shown, 300, 14, frame_);
        thumb->setSizeShown(false);
        picture = thumb;
      }
      picture->setObjectName(QStringLiteral("visual-picture"));
      if (photo && captionOn && !frameAspect) {
        caption_ = new CaptionLayer(frame_);
        caption_->set(captionWords, textCardFontOn(style.font, platform), style, platform);
      }
      if (media.size() > 1) {
        auto* count = new QLabel(QStringLiteral("1/") + QString::number(media.size()), frame_);
        count->setObjectName(QStringLiteral("visual-media-count"));
        count->setStyleSheet(QStringLiteral("color: white; font-weight: 700; font-size: 11px;"
                                            " background: rgba(0,0,0,153); border-radius: %1px;"
                                            " padding: 2px 8px;")
                                 .arg(Radii::circular(10)));
        count->adjustSize();
      }
    }
    col->addWidget(frameRow_);
    placeFrame();
  }

  // Option pills under a photo.
  const bool captionNetwork = platform == "instagram" || platform == "tiktok";
  const auto fullFrame = fullFrameAspect(platform, p.variant);
  const bool cardOnPhoto = photo && settings.textCards && takesTextCards(p.descriptor) &&
                           media.size() == 1 && first->mimeType != "image/gif" &&
                           !QString::fromStdString(p.variant.text).trimmed().isEmpty();
  const QString name = QString::fromStdString(p.descriptor.displayName);
  const QString key = QString::fromStdString(platform);
  if (photo && (captionNetwork || fullFrame || cardOnPhoto)) {
    auto* pills = new QWidget(content_);
    auto* flow = new FlowLayout(pills, 4, 4);
    flow->setContentsMargins(0, 10, 0, 0);
    flow->setAlignment(Qt::AlignHCenter);
    if (captionNetwork) {
      auto* pill = new OptionPill(
          QStringLiteral("Caption on photo"), captionOn, TlIcon::title,
          plainToolTip(captionOn
                           ? QStringLiteral("Your caption is written on the first photo; "
                                            "click to change how, or to turn it off")
                           : QStringLiteral("Write your caption on the first photo, in ") + name +
                                 QStringLiteral("'s own font, or in a block above it")),
          pills);
      pill->setObjectName(QStringLiteral("caption-on-photo-") + key);
      connect(pill, &QAbstractButton::clicked, this, [this, platform, captionOn] {
        if (!captionOn) setCaptionShown(services_, platform, true);
        openCaptionEditor(this, services_, platform);
      });
      flow->addWidget(pill);
    }
    if (cardOnPhoto) {
      auto* pill = new OptionPill(
          QStringLiteral("Text card on this photo"), false, TlIcon::textCard,
          plainToolTip(QStringLiteral(
              "Set your words large on a card, with this photo blurred behind them")),
          pills);
      pill->setObjectName(QStringLiteral("text-card-on-photo-") + key);
      const std::string photoId = first->id;
      const std::optional<MediaAttachment> from = source;
      connect(pill, &QAbstractButton::clicked, this, [this, photoId, from] {
        auto* c = services_.composer()->notifier();
        std::optional<MediaAttachment> picture = from;
        if (!picture)
          for (const auto& m : c->state().media)
            if (m.id == photoId) picture = m;
        if (!picture) return;
        TextCardBackground background;
        background.photo = *picture;
        c->setTextCardBackground(background.toJson());
      });
      flow->addWidget(pill);
    }
    if (fullFrame) {
      const QString ratio = QString::fromStdString(PhotoFit::ratioLabel(*fullFrame));
      const bool fills = settings.fillsFrame(platform);
      auto* pill = new OptionPill(
          QStringLiteral("Fill the ") + ratio + QStringLiteral(" frame"), fills,
          TlIcon::squareShape,
          plainToolTip(fills
                           ? QStringLiteral("Photos are fitted to ") + name +
                                 QStringLiteral("'s whole ") + ratio +
                                 QStringLiteral(" frame (Settings > Posting sets how); click to "
                                                "leave their shape")
                           : QStringLiteral("Fit photos to ") + name + QStringLiteral("'s whole ") +
                                 ratio + QStringLiteral(" frame, so nothing is cut off")),
          pills);
      pill->setObjectName(QStringLiteral("fill-frame-") + key);
      connect(pill, &QAbstractButton::clicked, this, [this, platform, fills] {
        if (auto* s = services_.settingsNotifier())
          s->update([platform, fills](const AppSettings& a) {
            return a.copyWith(
                {.fillFramePlatforms = toggledIn(a.fillFramePlatforms, platform, !fills)});
          });
      });
      flow->addWidget(pill);
    }
    col->addWidget(pills);
  }
  if (videoCaption) {
    auto* pills = new QWidget(content_);
    auto* flow = new FlowLayout(pills, 4, 4);
    flow->setContentsMargins(0, 8, 0, 0);
    flow->setAlignment(Qt::AlignHCenter);
    auto* pill = new OptionPill(
        QStringLiteral("Caption above video"), band, TlIcon::title,
        plainToolTip(
            band ? QStringLiteral("Your caption is in a block above the video, which "
                                  "TOLVARA puts in ") +
                       name + QStringLiteral("'s 9:16 frame; click to change it, or to turn it off")
                 : QStringLiteral("Put your caption in a block above the video, in ") + name +
                       QStringLiteral("'s 9:16 frame")),
        pills);
    pill->setObjectName(QStringLiteral("caption-above-video-") + key);
    const Json styleJson = style.toJson();
    const bool blockAbove = style.placement == CaptionPlacement::blockAbove;
    connect(pill, &QAbstractButton::clicked, this, [this, platform, band, style, blockAbove] {
      if (!band) {
        setCaptionShown(services_, platform, true);
        if (!blockAbove)
          services_.composer()->notifier()->setCaptionStyle(
              style.copyWith({.placement = CaptionPlacement::blockAbove}).toJson());
      }
      openCaptionEditor(this, services_, platform);
    });
    flow->addWidget(pill);
    col->addWidget(pills);
  }

  // The caption under the frame.
  col->addSpacing(10);
  if (p.variant.title && !p.variant.title->empty()) {
    auto* title = new VisualTitle(QString::fromStdString(*p.variant.title), content_);
    setThemedStyleSheet(title, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; font-weight: 700;").arg(hexColor(tl.text));
    });
    col->addWidget(title);
    col->addSpacing(2);
  }
  captionText_ = new MeasuredLabel(content_);
  captionText_->setObjectName(QStringLiteral("visual-caption-text"));
  captionText_->setTextFormat(Qt::RichText);
  captionText_->setWordWrap(true);
  captionText_->setMaximumHeight(QFontMetrics(captionText_->font()).lineSpacing() * 4 + 4);
  captionText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextTone(captionText_, TextTone::text);
  captionText_->setText(captionHtml(p));
  captionWords_ = captionWordsOf(p);
  col->addWidget(captionText_);
}

void VisualPreviewBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFrame();
}

void VisualPreviewBody::placeFrame() {
  if (!frame_ || !frameRow_) return;
  const QSizeF size = visualFrameSize(std::max(1, width()), aspect_);
  const QSize s(static_cast<int>(std::lround(size.width())),
                static_cast<int>(std::lround(size.height())));
  frameRow_->setFixedHeight(s.height());
  frame_->setGeometry((width() - s.width()) / 2, 0, s.width(), s.height());
  if (caption_) {
    caption_->setGeometry(QRect(QPoint(0, 0), s));
    caption_->raise();
  }
  if (auto* shown = frame_->findChild<QWidget*>(QStringLiteral("visual-picture"))) {
    shown->setFixedSize(s);
    shown->move(0, 0);
  }
  if (auto* count = frame_->findChild<QLabel*>(QStringLiteral("visual-media-count"))) {
    count->move(s.width() - count->width() - 8, 8);
    count->raise();
  }
}

}  // namespace tolvara
