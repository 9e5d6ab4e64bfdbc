// Walks one screen the way a keyboard and screen-reader user meets it: which controls take part,
// where Tab goes, what each control says about itself, whether focus shows and whether labels
// read against what is behind them.
#pragma once

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace tolvara::testing_support {

// One finding of the walk: the screen, the control and what is wrong with it.
struct WalkFinding {
  QString screen;
  QString control;  // object name, or class and accessible name
  // "name", "role", "duplicate", "unreached", "stuck", "order", "focus", "contrast", "rebuilt",
  // "stop" (a Tab stop that is no control)
  QString check;
  QString detail;
  [[nodiscard]] QString line() const;
};

// A finding the walk accepts, with why; `screen` and `control` match the start of the finding's.
struct WalkException {
  QString screen;
  QString control;
  QString check;
  QString reason;
};

struct WalkTotals {
  int screens = 0;
  int controls = 0;
  int labels = 0;
  int texts = 0;  // texts of buttons and fields
};

// Whether a person works `w` (a button, a field, a list, a custom control taking the focus).
bool isInteractive(const QWidget* w);
// The interactive controls shown in `scope`, top to bottom and left to right.
std::vector<QWidget*> interactiveControls(QWidget* scope);
// What a screen reader says the control is called (empty when nothing).
QString accessibleName(QWidget* w);
QString describeControl(QWidget* w);

// The role a screen reader meets over AT-SPI ("push button", "check box", "filler", ...), as Qt's
// AT-SPI bridge maps the role and state Qt reports.
QString atSpiRole(QAccessible::Role role, const QAccessible::State& state);

// The strongest change between two pictures of one place, as a contrast ratio: a focus one can
// see changes some pixel by 3:1 or more. Pixels in `leftOut` are not compared.
double strongestChange(const QImage& before, const QImage& after, const QRegion& leftOut = {});
// What a focus must change at least.
constexpr double kFocusChange = 3.0;
// What text on a control must reach against the control's face (WCAG AA, body text).
constexpr double kTextContrast = 4.5;

// WCAG contrast of `ink` (alpha laid over `back`) against `back`.
double inkContrast(const QColor& ink, const QColor& back);
// The colour most pixels of `picture` have.
QColor dominantColor(const QImage& picture);

struct WalkChecks {
  bool names = true;
  bool tabbing = true;
  bool focusShown = true;
  bool contrast = true;
  // The screen's columns, side by side, from the left: Tab starts in the first, finishes each
  // before the next and follows the layout within each. A column may hold columns of its own.
  std::vector<QWidget*> columns = {};
};

// Checks the controls of `scope` (inside the active window `window`); adds what it finds. A scope
// that rebuilds itself while walked is walked again, from the start.
void walkScope(QWidget* window, QWidget* scope, const QString& screen, const WalkChecks& checks,
               std::vector<WalkFinding>& findings, WalkTotals& totals);

// The findings no exception covers.
std::vector<WalkFinding> unexcused(const std::vector<WalkFinding>& findings,
                                   const std::vector<WalkException>& exceptions);
// The exceptions no finding matches any more: each is to be struck out, so the list cannot rot.
std::vector<WalkException> unusedExceptions(const std::vector<WalkFinding>& findings,
                                            const std::vector<WalkException>& exceptions);

}  // namespace tolvara::testing_support
