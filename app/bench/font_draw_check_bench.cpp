// One draw check of a downloaded font (the Fixture Mono regular face: load under a fresh family,
// draw eight samples, count inked cells), against loading the same bytes into the engine alone
// (the baseline in the same process). Prints the median of 25 runs of each.
#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_timing.h"
#include "media/font_draw_check.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::ifstream in(TOLVARA_FONT_FIXTURES "/fixture-regular.ttf", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const QByteArray font(bytes.data(), qsizetype(bytes.size()));
  bool draws = true;
  const double check =
      tolvara::bench::medianMs(25, [&] { draws = draws && tolvara::fontFileDraws(font); });
  const double load =
      tolvara::bench::medianMs(25, [&] { QFontDatabase::addApplicationFontFromData(font); });
  std::printf("font draw check: %.2f ms (engine load alone %.2f ms, %.1fx)%s\n", check, load,
              load > 0 ? check / load : 0.0, draws ? "" : " — the font did not draw");
  return draws ? 0 : 1;
}
