// What the typing benchmarks share: a demo workspace with twenty accounts selected over the
// built-in networks, waiting on the event loop, the process's CPU clock, a paint counter and the
// per-keystroke figures.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class QChar;

namespace tolvara {

class AppServices;

namespace bench {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// A demo workspace in a fresh data folder with `count` accounts over the built-in networks, each
// in its network's default tier, all selected in the composer. Null when it could not be opened.
std::unique_ptr<AppServices> servicesWithSelectedAccounts(QObject* guard, int count);

// Counts the paints of the widgets it is installed on.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override;
};

// Wall time, CPU time of the whole process (workers included) and the time inside the key event
// itself, one entry per keystroke.
struct KeystrokeTimes {
  std::vector<double> wall, cpu, inKey;

  // Types `c` into `field` and runs the event loop until `done` holds and the field has painted,
  // then once more for what that turn queued.
  void type(QWidget* field, QChar c, PaintCounter& painted, const std::function<bool()>& done);
  // Sorts every list; median and 90th percentile read from them.
  void sort();
  static double median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }
  static double p90(const std::vector<double>& sorted) { return sorted[sorted.size() * 9 / 10]; }
};

}  // namespace bench
}  // namespace tolvara
