#include "media/text_card_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "media/font_registration.h"
#include "media/text_card.h"
#include "media/text_card_readers.h"

namespace tolvara {

TextCardPainterInput textCardPainterInputOf(const MediaAttachment& card,
                                            std::string_view platformId, const QString& words) {
  TextCardPainterInput input;
  input.text = words;
  input.theme = textCardThemeOf(card).value_or(TextCardTheme::dark);
  TextCardFont font = textCardFontOf(card);
  if (font == TextCardFont::platform) {
    font = platformId == "tiktok"      ? TextCardFont::tiktokSans
           : platformId == "instagram" ? TextCardFont::instagramSans
                                       : TextCardFont::original;
  }
  input.font = font;
  if (const auto parameters = textCardParametersOf(card)) {
    if (const auto found = parameters->find("customFont"); found != parameters->end()) {
      input.customFont = CaptionFontReference::tryParse(*found);
    }
  }
  input.branded = textCardBrandedOf(card);
  input.alignment = textCardAlignmentOf(card);
  input.style = textCardStyleOf(card);
  if (textCardShowsHandleOf(card)) {
    const auto parameters = textCardParametersOf(card);
    if (parameters && parameters->contains("byline") && parameters->at("byline").is_string()) {
      input.byline = QString::fromStdString(parameters->at("byline").get<std::string>());
    }
  }
  if (textCardSafeOf(card) && card.width && card.height) {
    input.safeArea = textCardSafeArea(platformId, PixelSize{*card.width, *card.height});
  }
  return input;
}

TextCardView::TextCardView(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The painter looks the card's own font up as it paints: a font that finishes loading redraws
  // the words in it.
  connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this, [this] {
    painted_ = {};
    update();
  });
}

void TextCardView::setCard(const TextCardPainterInput& card, QSizeF cardSize) {
  const double aspect = cardSize.height() > 0 ? cardSize.width() / cardSize.height() : 1.0;
  TextCardPainter next(card);
  if (painter_ && std::abs(aspect - aspect_) <= 1e-9) {
    if (!next.shouldRepaint(*painter_)) return;
    if (!painted_.isNull() && paintedReach_ && next.paintsAs(*painter_, *paintedReach_)) {
      // The texts agree as far as the picture reaches, so it stays valid for the new one.
      painter_.emplace(std::move(next));
      return;
    }
  }
  painter_.emplace(std::move(next));
  painted_ = {};
  paintedReach_.reset();
  aspect_ = aspect;
  // A preview card is small and keeps its aspect: at most 240 wide and 320 high.
  const double w = std::min(240.0, 320.0 * aspect_);
  const QSize fixed(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(w / aspect_)));
  if (minimumSize() != fixed || maximumSize() != fixed) setFixedSize(fixed);
  update();
}

int TextCardView::heightForWidth(int width) const {
  return static_cast<int>(std::lround(width / aspect_));
}

QSize TextCardView::sizeHint() const {
  return {240, heightForWidth(240)};
}

void TextCardView::paintEvent(QPaintEvent*) {
  if (!painter_) return;
  const double ratio = devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                     static_cast<int>(std::ceil(height() * ratio)));
  if (painted_.size() != pixels || painted_.devicePixelRatio() != ratio) {
    painted_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    painted_.setDevicePixelRatio(ratio);
    painted_.fill(Qt::transparent);
    QPainter card(&painted_);
    // Keep the card's aspect inside whatever the layout gave the widget.
    double w = width();
    double h = w / aspect_;
    if (h > height()) {
      h = height();
      w = h * aspect_;
    }
    card.setRenderHint(QPainter::Antialiasing, true);
    card.translate((width() - w) / 2, (height() - h) / 2);
    card.setClipRect(QRectF(0, 0, w, h));
    paintedReach_ = painter_->paint(card, QSizeF(w, h));
    ++cardsDrawn_;
  }
  QPainter(this).drawImage(QPointF(0, 0), painted_);
}

}  // namespace tolvara
