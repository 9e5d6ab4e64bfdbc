// The still picture of a sound sent as a video when no card design applies: the track's cover
// framed to the video size, or a plain card in the product's colours with level bars, the
// title, the post's first words, the mark and a details line.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "media/text_card_render.h"
#include "model/photo_fit.h"

class QObject;
class QPainter;

namespace tolvara {

// Where one laid-out text of the card lands.
struct AudioCardText {
  QPointF topLeft{};
  double width = 0;   // the layout width
  double height = 0;  // of the laid-out lines
  int lines = 0;
  bool cut = false;  // the text went past its line limit and ends with "…"
};

struct AudioCardPlacement {
  double unit = 1;
  double pad = 88;
  double textWidth = 0;
  QRectF bars[7]{};
  AudioCardText title{};
  std::optional<AudioCardText> subtitle{};
  QRectF mark{};
  std::optional<AudioCardText> details{};
};

class AudioCardPainter {
 public:
  AudioCardPainter(QString title, std::optional<QString> subtitle, QString details)
      : title_(std::move(title)), subtitle_(std::move(subtitle)), details_(std::move(details)) {}

  void paint(QPainter& canvas, QSizeF size) const;
  // What `paint` places, measured the same way.
  [[nodiscard]] AudioCardPlacement placement(QSizeF size) const;

 private:
  // Lays out (and with a canvas paints) every element.
  AudioCardPlacement run(QPainter* canvas, QSizeF size) const;

  QString title_;
  std::optional<QString> subtitle_;
  QString details_;
};

struct AudioCardRequest {
  std::optional<QByteArray> cover{};  // the sound's cover picture, when it has one
  QString details{};
  PhotoFitMode fit = PhotoFitMode::pad;
  int height = 1080;
  std::optional<QString> subtitle{};
  QString title{};
  int width = 1080;
};

// The text whose emoji are checked before the card is drawn: the title, the subtitle and the
// details joined by single spaces (both spaces stay when the subtitle is absent).
[[nodiscard]] QString audioCardEmojiText(const AudioCardRequest& request);

// PNG bytes of exactly width × height: the framed cover when it decodes, else the card painted
// on the thread of `context` (the UI thread) and encoded in a worker. Failures of the words
// layer or of the encoder end the future with their exception.
[[nodiscard]] QFuture<QByteArray> renderAudioCardPng(QObject* context,
                                                     const AudioCardRequest& request);

// Four-channel PNG of straight RGBA pixels with the codec's default settings; throws
// std::runtime_error when the pixels make no picture or the encoder fails.
[[nodiscard]] QByteArray encodeRgbaPng(const RgbaPixels& pixels);

}  // namespace tolvara
