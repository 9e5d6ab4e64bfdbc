// The strip under the editor: Save draft, Schedule (or the schedule chip) and Post, the
// readiness of the chosen targets, and why Post cannot run yet.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "state/composer/composer_previews.h"
#include "state/composer/composer_state.h"
#include "widgets/time_formatting.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace tolvara {

class ComposerNotifier;
class PillButton;
class PrimaryAction;
class ToolButton;

struct ActionBarView {
  std::optional<QString> blockingHint;
  QString postLabelLong;
  QString postLabelShort;
  QString postTooltip;
  bool scheduled = false;
  std::optional<QString> chipLabelLong;
  std::optional<QString> chipLabelShort;
  std::optional<QString> chipTooltip;
  int total = 0;
  bool operator==(const ActionBarView&) const = default;
};
// Times read on the clock the user chose (24-hour or with AM/PM).
ActionBarView actionBarView(const ComposerState& state, const ComposerReadiness& readiness,
                            bool use24Hour = systemUses24Hour());

class ComposerActionBar : public QWidget {
  Q_OBJECT
 public:
  ComposerActionBar(ComposerNotifier& composer, ComposerPreviews& previews,
                    QWidget* parent = nullptr);
  void setBusy(bool busy);
  // Whether times read on a 24-hour clock; the system's choice until set.
  void setUse24Hour(std::function<bool()> use24Hour);
  const ActionBarView& view() const { return view_; }
  // Roomy (long labels), tight, or compact, as the width decides.
  enum class Form { compact, tight, roomy };
  Form form() const { return form_; }
  static Form formFor(int barWidth, bool compactWindow, bool scheduled);

 Q_SIGNALS:
  void saveDraftRequested();
  void scheduleRequested();
  void postRequested();
  void showProblemsRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  // The composer changed: the bar is shown again only when what it shows did.
  void followComposer();
  void arrange();
  // What the row was last arranged for: the composer's changes that leave it alone (every
  // keystroke) neither take the row apart nor lay the window out again.
  struct Arrangement {
    Form form = Form::roomy;
    bool scheduled = false;
    bool anyTargets = false;
    std::optional<QString> chipLong, chipShort;
    QString postLong, postShort;
    // The roomy row has too little room in its middle for the readiness line: the line stands
    // over the row, whole, instead of being cut.
    bool readinessAbove = false;
    bool operator==(const Arrangement&) const = default;
  };
  Arrangement arrangementNow() const;
  // The width the roomy row leaves in its middle, its controls at their long labels.
  int roomyMiddle() const;
  std::optional<Arrangement> arranged_;
  void applyColours();
  ComposerNotifier& composer_;
  ComposerPreviews& previews_;
  ActionBarView view_;
  ComposerReadiness counts_{};
  std::function<bool()> use24Hour_;
  Form form_ = Form::roomy;
  bool busy_ = false;
  QPushButton* saveText_;
  ToolButton* saveIcon_;
  PillButton* schedulePill_;
  ToolButton* scheduleIcon_;
  QWidget* chip_;
  QLabel* chipLabel_;
  QLabel* chipIcon_;
  QPushButton* chipButton_;
  QToolButton* chipDelete_;
  QWidget* readiness_;
  QLabel* ready_;
  QLabel* handoff_;
  QPushButton* attention_;
  QPushButton* leftOut_;
  PrimaryAction* post_;
  QHBoxLayout* row_;
};

}  // namespace tolvara
