#include "main/run_tolvara.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include "main/startup_probe.h"
#include "main/window_setup.h"
#include "platform/app_storage.h"
#include "state/app_settings.h"
#include "state/workspace.h"
#include "ui/shell/switching_splash.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"

namespace tolvara {

Q_LOGGING_CATEGORY(lcStart, "start")

namespace {
// Start-up cannot go on without the data folder or the services: say so in the window.
void showStartFailure(QWidget* window, QLayout* layout, const QString& reason) {
  qCCritical(lcStart).noquote() << "TOLVARA could not start:" << reason;
  auto* label = new QLabel(QStringLiteral("TOLVARA could not open its data: ") + reason, window);
  label->setObjectName(QStringLiteral("start-failure"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(40);
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(label);
}
}  // namespace

void runTolvara(QWidget* window, const QStringList& arguments, QElapsedTimer sinceStart) {
  if (!sinceStart.isValid()) sinceStart.start();
  // Until the settings are read the default look is in force (the splash needs its colours).
  TolvaraApp::applyTheme(AppSettings{});
  auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splash = new SwitchingSplash(window);
  layout->addWidget(splash);

  initWindow(window, startsMinimized(arguments));

  std::shared_ptr<AppStorage> storage;
  try {
    storage = openAppStorage();
  } catch (const std::exception& error) {
    showStartFailure(window, layout, QString::fromUtf8(error.what()));
    return;
  }
  QPointer<QWidget> guard(window);
  openWorkspace(
      storage, window,
      [guard, layout, sinceStart](std::unique_ptr<AppServices> services) {
        if (!guard) return;
        services->startBrowserBridge();
        services->startCloudSync();
        auto* root = new TolvaraRoot(std::move(services), guard);
        installStartupProbe(guard, root, sinceStart);
        while (QLayoutItem* item = layout->takeAt(0)) {
          delete item->widget();
          delete item;
        }
        layout->addWidget(root);
      },
      [guard, layout](const QString& reason) {
        if (guard) showStartFailure(guard, layout, reason);
      });
}

}  // namespace tolvara
