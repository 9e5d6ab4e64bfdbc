#include "main/startup_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "platform/desktop_integration.h"
#include "state/app_services.h"
#include "state/providers.h"

#include "ui/shell/app_shell.h"
#include "ui/shell/tolvara_app.h"
#include "ui/shell/tolvara_root.h"

namespace tolvara {

namespace {
QString oneLine(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

QString textOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w))
    return button->text().isEmpty() ? button->accessibleName() : button->text();
  return w->accessibleName();
}

// CPU time of the whole process (every thread, ended ones included) so far.
double processCpuMs() {
  timespec cpu{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0) return -1;
  return static_cast<double>(cpu.tv_sec) * 1000.0 + static_cast<double>(cpu.tv_nsec) / 1e6;
}

// Once the post list has loaded (now or later), says how many posts it holds.
void reportPostsListed(TolvaraRoot* root) {
  PostsNotifier* posts = root->services().posts();
  const auto say = [posts] {
    QTextStream out(stdout);
    out << "posts-listed " << posts->items().size() << "\n";
    out.flush();
    std::fflush(stdout);
  };
  if (posts->state().loaded) {
    say();
    return;
  }
  auto* once = new QObject(posts);
  QObject::connect(posts, &PostsNotifier::changed, once, [posts, once, say] {
    if (!posts->state().loaded) return;
    say();
    once->deleteLater();
  });
}

void report(QWidget* window, TolvaraRoot* root, qint64 elapsed, bool full) {
  QTextStream out(stdout);
  out << "first-frame " << elapsed << " cpu-ms " << processCpuMs() << "\n";
  if (full) {
    out << "window visible=" << (window->isVisible() && !window->isMinimized() ? 1 : 0)
        << " width=" << window->width() << " height=" << window->height()
        << " title=" << window->windowTitle() << "\n";
    out << "workspace demo=" << (root->services().isDemo() ? 1 : 0) << "\n";
    // What the desktop knows the window by: its icon, the entry it names, and the program the
    // login item would start.
    out << "desktop icon=" << (window->windowIcon().pixmap(48).isNull() ? 0 : 1)
        << " desktop-file=" << QGuiApplication::desktopFileName() << "\n";
    if (const auto entry = DesktopIntegration::instance().loginItemEntry())
      for (const QString& line : entry->split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec="))) out << "login-item " << line << "\n";
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
      if (!w->isVisibleTo(root)) continue;
      out << "widget " << w->objectName() << " " << w->metaObject()->className()
          << " text=" << oneLine(textOf(w)) << "\n";
    }
  }
  out.flush();
  std::fflush(stdout);
}
}  // namespace

void installStartupProbe(QWidget* window, TolvaraRoot* root, const QElapsedTimer& sinceStart) {
  const QByteArray mode = qgetenv("TOLVARA_PROBE");
  if (mode.isEmpty()) return;
  const bool full = mode == "tree";
  const qint64 startedAt = sinceStart.elapsed();
  (void)startedAt;
  const auto done = std::make_shared<bool>(false);
  QElapsedTimer clock = sinceStart;
  const auto fire = [window, root, clock, full, done] {
    if (*done) return;
    *done = true;
    report(window, root, clock.elapsed(), full);
    if (!full) reportPostsListed(root);
    if (full) QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  };
  const auto watch = [window, fire](TolvaraApp* app) {
    if (!app) return;
    if (!window->isVisible()) {
      QTimer::singleShot(0, app, fire);
      return;
    }
    QObject::connect(app->shell(), &AppShell::firstPainted, app, fire);
  };
  QObject::connect(root, &TolvaraRoot::appReady, root, watch);
  watch(root->app());
}

}  // namespace tolvara
