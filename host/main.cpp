// The TOLVARA process: one application, one main window, the App library inside it. The
// arguments go to the library unchanged; it reads the one option, "--minimized".
#include <QApplication>
#include <QElapsedTimer>

#include "main/run_tolvara.h"
#include "main_window.h"

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TOLVARA"));
  QApplication::setOrganizationDomain(QStringLiteral("tolvara.org"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvara.TOLVARA"));
  // No tray yet: closing the window quits.
  QApplication::setQuitOnLastWindowClosed(true);
  tolvara::MainWindow window;
  tolvara::runTolvara(&window, QApplication::arguments(), sinceStart);
  return QApplication::exec();
}
