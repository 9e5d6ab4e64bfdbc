// A confirmation worded by its caller: its own button labels and keys and an optional icon,
// drawn as the plain confirmation dialog is.
#pragma once

#include <QString>
#include <optional>

#include "theme/icons.h"

class QWidget;

namespace tolvara {

struct ConfirmQuestion {
  QString title;
  QString message;
  QString confirmLabel;
  QString cancelLabel = QStringLiteral("Cancel");
  QString confirmKey = QStringLiteral("confirm-ok");
  QString cancelKey = QStringLiteral("confirm-cancel");
  std::optional<TlIcon> icon{};
  bool destructive = false;
};

// Answers true only when the confirming button was pressed.
bool confirmDialog(QWidget* parent, const ConfirmQuestion& question);

}  // namespace tolvara
