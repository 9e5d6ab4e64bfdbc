// The TOLVARA process: one application, one main window, the App library inside it. The
// arguments go to the library unchanged; it reads the one option, "--minimized". A second start
// on the same data folder brings the running window to the front and ends.
#include <QApplication>
#include <QElapsedTimer>

#include "channels/host_channels.h"
#include "main/run_tolvara.h"
#include "main/startup_zoom.h"
#include "main_window.h"
#include "platform/app_storage.h"
#include "platform/desktop_integration.h"
#include "platform/single_instance.h"
#include "state/background.h"
#include "state/composer/composer_previews.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/text_card_words_fit.h"

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication app(argc, argv);
  tolvara::applyStoredInterfaceZoom();
  QApplication::setApplicationName(QStringLiteral("TOLVARA"));
  QApplication::setOrganizationDomain(QStringLiteral("tolvara.org"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvara.TOLVARA"));
  auto instance = tolvara::SingleInstance::claim(
      tolvara::defaultDataFolder(), [] { tolvara::DesktopIntegration::instance().showWindow(); });
  if (!instance) return 0;
  tolvara::installHostChannels();
  tolvara::MainWindow window;
  tolvara::runTolvara(&window, QApplication::arguments(), sinceStart);
  const int code = QApplication::exec();
  tolvara::finishCardPreviews();
  tolvara::finishWordsFitMeasures();
  tolvara::finishComposerPreviews();
  tolvara::finishBackgroundWork();
  return code;
}
