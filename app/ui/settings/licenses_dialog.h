// The licence page: the packages this copy of TOLVARA carries, and the licence text of the one
// chosen, read when it is chosen.
#pragma once

#include <QDialog>
#include <vector>

#include "state/license_registry.h"

class QListWidget;
class QPlainTextEdit;

namespace tolvara {

class LicensesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LicensesDialog(std::vector<LicenseEntry> entries, QWidget* parent = nullptr);

  QListWidget* packages() const { return packages_; }
  QPlainTextEdit* text() const { return text_; }

 private:
  void showEntry(int row);

  std::vector<LicenseEntry> entries_;
  QListWidget* packages_;
  QPlainTextEdit* text_;
};

}  // namespace tolvara
