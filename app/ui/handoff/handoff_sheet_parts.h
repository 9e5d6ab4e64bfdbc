// What the hand-off sheet's files share: the paste keys' name and what the sheet knows of the
// browser extension.
#pragma once

#include <QString>
#include <QTimer>
#include <optional>
#include <string>

#include "ui/handoff/handoff_sheet.h"

namespace tolvara {

namespace handoff_sheet_parts {

// Mac key names read as the keys of this desktop.
inline const QString kHandoffPasteKeys = QStringLiteral("Ctrl+V");

}  // namespace handoff_sheet_parts

struct HandoffSheet::ExtensionState {
  std::optional<std::string> browser;
  std::optional<std::string> jobId;
  bool jobAutomatic = false;
  std::optional<QString> page;
  std::optional<BrowserFillResult> last;
  int resultSerial = 0;
  bool automaticStarted = false;
  std::optional<QString> outcome;
  QTimer* wait = nullptr;
  int listener = 0;
  bool listening = false;
};

}  // namespace tolvara
