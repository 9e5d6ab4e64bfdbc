// The composer's "Post to" section: every connected account as a chip (wide windows) or a grid
// cell (compact windows), the quick choices All, Automatic only and None, a search field when
// there are many accounts, and folding of the grid.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/compose/account_grid.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;

class TargetPicker : public QWidget {
  Q_OBJECT
 public:
  TargetPicker(AppServices& services, QWidget* parent = nullptr);
  void setGrid(bool grid);
  bool grid() const { return grid_; }
  const std::vector<AccountEntry>& entries() const { return entries_; }
  // Entries the grid shows (all, or those matching the search).
  std::vector<AccountEntry> shownEntries() const;

 Q_SIGNALS:
  void addAccountRequested();
  void demoRequested();

 private:
  void rebuild();
  void computeEntries();
  void pick(const std::vector<std::string>& ids);
  QWidget* chipFor(const AccountEntry& entry);
  QWidget* cellFor(const AccountEntry& entry, double width);
  AppServices& services_;
  bool grid_ = false;
  bool folded_ = false;
  std::vector<AccountEntry> entries_;
  QString query_;
  QVBoxLayout* column_;
  QLineEdit* filter_ = nullptr;
};

}  // namespace tolvara
