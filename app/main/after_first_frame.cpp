#include "main/after_first_frame.h"

#include <QTimer>
#include <QWidget>

#include <memory>

#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara {

void afterFirstFrame(QWidget* window, TolvaraApp* app, std::function<void()> work,
                     std::chrono::milliseconds wait) {
  if (!app) {
    work();
    return;
  }
  // Whichever comes first runs the work; the others find it gone.
  auto once = std::make_shared<std::function<void()>>(std::move(work));
  const auto run = [once] {
    if (!*once) return;
    const auto taken = std::move(*once);
    *once = nullptr;
    taken();
  };
  if (!window || !window->isVisible()) {
    QTimer::singleShot(0, app, run);
    return;
  }
  // Queued: the frame's own signal reaches every listener (the start-up probe among them)
  // before this work begins.
  QObject::connect(app->shell(), &AppShell::firstPainted, app, run, Qt::QueuedConnection);
  QTimer::singleShot(wait, app, run);
}

}  // namespace tolvara
