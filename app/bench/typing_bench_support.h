// What the typing benchmarks share: the post typed into, a demo workspace with accounts selected
// over the built-in networks, waiting on the event loop, the process's CPU clock, a paint counter
// and the per-keystroke figures.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QWidget;
class QChar;

namespace tolvara {

class AppServices;

namespace bench {

// A sentence with a link, a hashtag and a mention.
inline constexpr const char* kBenchSentence =
    "The quick brown fox jumps over the lazy dog near https://tolvara.app #river @bank. ";
// A post of `length` characters: `sentence` over and over, with a paragraph break after every
// fourth.
std::string benchPostText(std::size_t length, const std::string& sentence = kBenchSentence);

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// Which accounts of the workspace the composer has selected.
enum class AccountChoice {
  // Accounts added over the built-in networks in the registry's order, each in its network's
  // default tier.
  added,
  // The demo workspace's own accounts first (the networks most people post to, text cards
  // included), then added ones as above for the rest.
  demoFirst,
};

// A demo workspace in a fresh data folder with `count` accounts chosen as `choice` says, all
// selected in the composer. Null when it could not be opened.
std::unique_ptr<AppServices> servicesWithSelectedAccounts(
    QObject* guard, int count, AccountChoice choice = AccountChoice::added);
// A demo workspace in a fresh data folder with one account on each of `platforms` (the demo
// account where the workspace has one), all selected in the composer. Null when it could not be
// opened or a network is unknown.
std::unique_ptr<AppServices> servicesWithAccountsOn(QObject* guard,
                                                    const std::vector<std::string>& platforms);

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
