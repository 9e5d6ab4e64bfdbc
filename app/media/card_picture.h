// The pixels of a designed card: the words layer painted by the engine on the UI thread, and
// the fill or photo, pattern, grain, vignette and cover composed under it in a worker from plain
// values, then encoded as JPEG or PNG.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <QFuture>
#include <QSizeF>
#include <string>

#include "media/card_design.h"
#include "media/card_text_layout.h"
#include "media/photo_pixels.h"
#include "media/pixel_frame_filters.h"
#include "media/text_card_background.h"

namespace tolvara {

// What one card picture draws.
struct CardRenderInput {
  CardDesign design{};
  QSizeF size{1080, 1080};  // pixels, rounded half away from zero
  CardSafeInsets safe{};
  std::optional<std::string> platform{};
  CardTexts texts{};
  std::optional<PhotoPixels> photo{};  // the background photo
  // A text card's photo backdrop settings; they replace the design's photo settings.
  std::optional<TextCardBackground> photoStyle{};
  std::optional<PhotoPixels> cover{};
  std::optional<std::vector<double>> waveform{};
};

// Everything the worker needs for one card, lengths already in pixels; plain copies only.
struct CardComposeJob {
  int width = 0;
  int height = 0;
  QByteArray words{};  // straight RGBA, width × height × 4
  int fillKind = 0;    // index of CardFillKind: solid, linear, radial, image
  std::uint32_t color = 0xFF000000u;
  std::vector<std::uint32_t> colors{};
  double angle = 0;
  double centerX = 0.5;
  double centerY = 0.5;
  double radius = 1;
  std::optional<PhotoPixels> photo{};  // only for an image fill
  double photoBlur = 0;
  double photoDimming = 0;
  double photoZoom = 1;
  double photoOffsetX = 0;
  double photoOffsetY = 0;
  bool photoContain = false;
  int photoTurns = 0;
  bool photoFlip = false;
  std::optional<ColorMatrix> photoMatrix{};
  std::uint32_t gradientStart = 0;
  std::uint32_t gradientEnd = 0;
  double gradientAngle = 0;
  double photoVignette = 0;
  int pattern = 0;  // index of CardPattern: none, stripes, dots, grid
  std::uint32_t patternColor = 0;
  double patternScale = 0;
  double patternThickness = 0;
  double patternAngle = 0;
  double grain = 0;
  double vignette = 0;
  std::uint32_t grainSeed = 0;
  std::optional<PhotoPixels> cover{};  // only when the cover layer is visible
  int coverShape = 0;                  // index of CardCoverShape: square, rounded, circle, vinyl
  double coverCenterX = 0;
  double coverCenterY = 0;
  double coverSide = 0;
  double coverRadius = 0;
  double coverBorder = 0;
  std::uint32_t coverBorderColor = 0xFFFFFFFFu;
  double coverShadow = 0;
  double coverShadowBlur = 0;
  double coverShadowOffsetY = 0;
  double coverRotation = 0;  // radians, clockwise on screen
  bool vinylDisc = false;
  bool png = false;
};

// What a live preview keeps from its last picture for the next one: the words layer while only
// the background changes (a colour slider), and the background while only the words change. A
// picture drawn through it is the same as one drawn without it. The words part is used on the UI
// thread, the background part by the composing worker.
class CardPictureCache {
 public:
  // The words layer kept under `key`, else nothing.
  [[nodiscard]] std::optional<QByteArray> words(const std::string& key) const;
  void keepWords(std::string key, QByteArray words);
  // The background pixels (RGB) kept for the job's background, else nothing.
  [[nodiscard]] std::optional<QByteArray> backdrop(const CardComposeJob& job);
  void keepBackdrop(const CardComposeJob& job, QByteArray pixels);

 private:
  std::string wordsKey_;
  QByteArray words_;
  std::mutex backdropMutex_;
  std::string backdropKey_;
  // Held so that the photos named in the key by address cannot be replaced at that address.
  std::optional<PhotoPixels> backdropPhoto_;
  std::optional<PhotoPixels> backdropCover_;
  QByteArray backdrop_;
};

// The job for `input` with its painted words layer (built on the UI thread).
[[nodiscard]] CardComposeJob cardComposeJobFor(const CardRenderInput& input, QByteArray words,
                                               bool png);

// On the UI thread: the card's emoji checked, its words painted (or taken from the cache when
// they are unchanged) and the job for the worker made.
[[nodiscard]] CardComposeJob paintCardDesignJob(const CardRenderInput& input, bool png,
                                                CardPictureCache* cache = nullptr);

// The encoded card; runs in a worker. The cache, when given, keeps and reuses the background.
[[nodiscard]] QByteArray composeCardDesign(const CardComposeJob& job,
                                           CardPictureCache* cache = nullptr);

// Every word the card may draw (the texts and every block's own text) joined by spaces: their
// emoji are checked before painting.
[[nodiscard]] QString cardDesignEmojiText(const CardRenderInput& input);

// The card's JPEG (quality 92) or PNG: emoji checked and words painted here on the UI thread,
// composed and encoded in a worker. A words layer that cannot be read back fails the future.
[[nodiscard]] QFuture<QByteArray> renderCardDesign(const CardRenderInput& input, bool png = false);

// The 31-bit grain seed of a card: the same for the same size, template, colour and strength.
[[nodiscard]] std::uint32_t cardGrainSeed(int width, int height,
                                          const std::optional<std::string>& templateId,
                                          std::uint32_t backgroundColor, double grain);

}  // namespace tolvara
