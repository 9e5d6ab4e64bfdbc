// One designed card picture (the vinyl template at 1080 × 1350 with pattern, grain, vignette and
// a vinyl disc, its words in the engine's layout) rendered to JPEG, split into the words layer
// painted on the UI thread and the composition in the worker, against encoding a plain frame of
// the same size (the baseline in the same process). Prints the median of 15 runs of each.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_timing.h"
#include "media/card_picture.h"
#include "media/card_templates.h"
#include "media/pixel_frame.h"
#include "media/pixel_frame_words.h"

int main(int argc, char** argv) {
  using namespace tolvara;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  CardRenderInput input;
  input.design = cardTemplateById(std::string("vinyl"))->design(CardKind::text);
  input.design.background.pattern = CardPattern::dots;
  input.design.background.grain = 0.2;
  input.design.background.vignette = 0.4;
  input.size = QSizeF(1080, 1350);
  input.texts = {{CardBlockRole::postText,
                  "Fresh songs every Friday at the harbour, with friends old and new"},
                 {CardBlockRole::handle, "@ana"}};
  const int width = 1080;
  const int height = 1350;

  qsizetype bytes = 0;
  const double whole = tolvara::bench::medianMs(15, [&] {
    QFuture<QByteArray> future = renderCardDesign(input);
    bytes = future.result().size();
  });
  const CardDesignPainter painter(
      CardDesignPainterInput{input.design, input.texts, {}, std::nullopt, std::nullopt, true});
  QByteArray words;
  const double layer = tolvara::bench::medianMs(15, [&] {
    words = rasterizeWordsLayer(width, height,
                                [&](QPainter& canvas) { painter.paint(canvas, input.size); });
  });
  const CardComposeJob job = cardComposeJobFor(input, words, false);
  const double compose = tolvara::bench::medianMs(15, [&] { (void)composeCardDesign(job); });
  // What each step costs: the composition without it (and encoded as PNG instead of JPEG).
  for (const char* step : {"pattern", "grain", "cover", "jpeg"}) {
    CardComposeJob without = job;
    const std::string name(step);
    if (name == "pattern") without.pattern = 0;
    if (name == "grain") without.grain = 0;
    if (name == "cover") without.vinylDisc = false;
    if (name == "jpeg") without.png = true;
    std::printf("  composition without %s: %.1f ms\n", name == "jpeg" ? "JPEG, as PNG" : step,
                tolvara::bench::medianMs(15, [&] { (void)composeCardDesign(without); }));
  }
  const double baseline =
      tolvara::bench::medianMs(15, [&] { (void)RgbFrame(width, height).encodeJpeg(); });
  std::printf(
      "designed card 1080x1350 JPEG: %.1f ms (%lld bytes; words layer %.1f ms, composition "
      "%.1f ms), plain frame JPEG alone %.1f ms, %.1fx\n",
      whole, static_cast<long long>(bytes), layer, compose, baseline,
      baseline > 0 ? whole / baseline : 0.0);
  return bytes > 0 ? 0 : 1;
}
