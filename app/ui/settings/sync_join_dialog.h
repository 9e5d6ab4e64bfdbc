// The question asked before this device joins a sync file other devices made: what joining
// would change here and there, with a way to let the other side's setup win.
#pragma once

#include <QDialog>
#include <optional>

#include "state/cloud_sync.h"

namespace tolvara {

enum class SyncJoinChoice { join, swap };

class SyncJoinDialog : public QDialog {
  Q_OBJECT
 public:
  SyncJoinDialog(const SyncJoinSummary& summary, QWidget* parent = nullptr);

 Q_SIGNALS:
  // Once, when the dialog closes: the choice, or nothing when cancelled or dismissed.
  void answered(std::optional<SyncJoinChoice> choice);

 private:
  void answer(std::optional<SyncJoinChoice> choice);
  bool answered_ = false;
};

}  // namespace tolvara
