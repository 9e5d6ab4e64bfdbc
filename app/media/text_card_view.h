// A text card shown on screen (the composer's previews): the card painter at the widget's size,
// which keeps the card's aspect ratio within 240 × 320.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string_view>

#include "media/text_card_painter.h"
#include "model/media_attachment.h"

namespace tolvara {

// The painter input of a card attachment (a placeholder or a rendered card) for the network,
// showing `words`. `platform` stands for the network's own font.
[[nodiscard]] TextCardPainterInput textCardPainterInputOf(const MediaAttachment& card,
                                                          std::string_view platformId,
                                                          const QString& words);

class TextCardView : public QWidget {
  Q_OBJECT
 public:
  explicit TextCardView(QWidget* parent = nullptr);

  // Repaints only when the card or its aspect changes, and not when the text changed only past
  // what the card's last picture depended on.
  void setCard(const TextCardPainterInput& card, QSizeF cardSize);
  [[nodiscard]] const std::optional<TextCardPainter>& painter() const { return painter_; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

  // How many times the card was drawn; repaints in between showed the picture kept.
  [[nodiscard]] int cardsDrawn() const { return cardsDrawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<TextCardPainter> painter_;
  double aspect_ = 1.0;  // width ÷ height
  // The card as last painted: fitting long words to the card lays them out several times, so a
  // repaint that changes nothing (a scroll, a neighbour's repaint) draws this picture instead.
  QImage painted_;
  // How many leading units of the text that picture depends on, when not all of them: a long
  // post's card shows its first lines only, and typing further on changes none of its pixels.
  std::optional<qsizetype> paintedReach_;
  int cardsDrawn_ = 0;
};

}  // namespace tolvara
