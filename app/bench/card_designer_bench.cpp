// A slider moved in the card designer: each step changes the colour background of a 1080 × 1350
// card and the designer's live view draws it again (the view's own drawing path: scaled to fit,
// words painted on the UI thread, composed in a worker, decoded and shown). Prints the median
// time from the edit to the shown picture over 30 steps, without the view's debounce, against a
// frame at 60 Hz (with the 90th percentile and the worst step); and the full-size picture as it is
// published, for comparison.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_result.h"
#include "bench_timing.h"
#include "media/card_templates.h"
#include "platform/app_storage.h"
#include "ui/cards/card_design_view.h"

int main(int argc, char** argv) {
  using namespace tolvara;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  auto storage = std::make_shared<AppStorage>(folder.path().toStdString());

  CardPreviewRequest request;
  request.design = cardTemplateById(std::string("minimal"))->design(CardKind::text);
  request.design.background.kind = CardFillKind::solid;
  request.design.background.color = 0xFF1E3A8Au;
  request.network = "instagram";
  request.size = QSize(1080, 1350);
  request.words = "Fresh songs every Friday at the harbour, with friends old and new";
  request.handle = "@ana";

  // The designer's live preview, which remembers what it drew.
  CardDesignView view(CardDesignView::rendererOver(storage, true), request, 0);
  view.resize(340, 420);
  view.show();
  const auto waitShown = [&](const CardPreviewRequest& wanted) {
    while (!(view.shown() && *view.shown() == wanted) || view.drawing()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
  };
  waitShown(request);

  std::vector<double> times;
  bool drawn = true;
  for (int step = 1; step <= 30; ++step) {
    // One slider step: the blue channel of the background moves.
    request.design.background.color = 0xFF1E3A00u | static_cast<std::uint32_t>(step * 8);
    QElapsedTimer timer;
    timer.start();
    view.setRequest(request);
    waitShown(request);
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    drawn = drawn && view.hasPicture() && !view.failed();
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double p90 = times[times.size() * 9 / 10];
  const double frame = 1000.0 / 60.0;
  const double published = tolvara::bench::medianMs(9, [&] { (void)request.render(*storage); });
  std::printf(
      "designer edit to redrawn picture (1080x1350 card, drawn at %dx%d): median %.1f ms, p90 %.1f "
      "ms, worst %.1f ms; a 60 Hz frame is %.1f ms (%.2fx); full-size picture as published %.1f "
      "ms%s\n",
      request.scaledToFit().size.width(), request.scaledToFit().size.height(), median, p90,
      times.back(), frame, median / frame, published, drawn ? "" : " — a picture was not drawn");
  tolvara::bench::Results results("app_card_designer_bench");
  results.check("every step drawn", drawn);
  results.atMost("designer edit to redrawn picture, median", median, frame, "ms");
  return results.exitStatus();
}
