// The composer's "Post to" section: every connected account as a chip (wide windows) or a grid
// cell (compact windows), the quick choices All, Automatic only and None, a search field when
// there are many accounts, folding of the grid, the artwork switch and its options, and the
// button to the publishing order.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/artwork_details.h"
#include "ui/compose/account_grid.h"
#include "ui/compose/composer_sheet_hooks.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// Turns artwork mode on (for art sites only; with `accountId`, that account is added) or off
// (back to the default targets of an ordinary post).
void setArtworkMode(AppServices& services, bool on,
                    const std::optional<std::string>& accountId = std::nullopt);

class TargetPicker : public QWidget {
  Q_OBJECT
 public:
  TargetPicker(AppServices& services, ComposerSheetHooks sheets = {}, QWidget* parent = nullptr);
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
  QWidget* artworkSwitch();
  QWidget* artworkOptions();
  void changeArtwork(const ArtworkDetails::Changes& changes);
  AppServices& services_;
  ComposerSheetHooks sheets_;
  bool grid_ = false;
  bool folded_ = false;
  std::vector<AccountEntry> entries_;
  QString query_;
  QVBoxLayout* column_;
  QLineEdit* filter_ = nullptr;
};

}  // namespace tolvara
