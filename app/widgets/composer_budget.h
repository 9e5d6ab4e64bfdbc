// How much of each network's length the post uses, read from the composer's previews: one
// count per preview and only when its text or rules changed, so a keystroke costs one count per
// network after the previews were rebuilt, never one per widget paint.
#pragma once

#include <QWidget>

class QLabel;
#include <map>
#include <string>
#include <vector>

#include "publish/target_preview.h"

namespace tolvara {

class CharRing;
class ComposerPreviews;

struct BudgetRecord {
  QString name;
  int maximum = 0;
  int used = 0;
  int parts = 1;
  // The network's choice is to cut an over-long text: `used` is the length before the cut.
  bool cut = false;
};

// Remembers the last count of every account's variant.
class BudgetCounter {
 public:
  std::vector<BudgetRecord> records(const std::vector<TargetPreview>& previews);
  int counted() const { return counted_; }  // counts made so far (not reused)

 private:
  struct Entry {
    std::string text;
    TextRules rules;
    int used = 0;
  };
  std::map<std::string, Entry> memo_;
  int counted_ = 0;
};

struct BudgetView {
  bool visible = false;
  QString summary;
  int used = 0;
  int maximum = 0;
  int parts = 1;
  QString tooltip;
};
// Sorted fullest first; the summary names the first thread or the fullest network.
BudgetView budgetView(std::vector<BudgetRecord> records);

class BudgetIndicator : public QWidget {
  Q_OBJECT
 public:
  BudgetIndicator(ComposerPreviews& previews, QWidget* parent = nullptr);
  const BudgetView& view() const { return view_; }
  void setCompact(bool compact);
  int updates() const { return updates_; }

 private:
  void refresh();
  ComposerPreviews& previews_;
  BudgetCounter counter_;
  BudgetView view_;
  QLabel* summary_;
  CharRing* ring_;
  bool compact_ = false;
  int updates_ = 0;
};

}  // namespace tolvara
