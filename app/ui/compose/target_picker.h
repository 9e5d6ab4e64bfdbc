// The composer's "Post to" section: every connected account as a chip (wide windows) or a grid
// cell (compact windows), the quick choices All, Automatic only and None, a search field when
// there are many accounts, folding of the grid, the artwork switch and its options, and the
// button to the publishing order.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/artwork_details.h"
#include "ui/compose/account_grid.h"
#include "ui/compose/composer_sheet_hooks.h"

class QAction;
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

class AccountCountLabel;
class AccountSelectionGrid;
class AccountSelectionSummary;

class TargetPicker : public QWidget {
  Q_OBJECT
 public:
  TargetPicker(AppServices& services, ComposerSheetHooks sheets = {}, QWidget* parent = nullptr);
  ~TargetPicker() override;
  void setGrid(bool grid);
  bool grid() const { return grid_; }
  // Folding kept by the picker alone (starting folded) instead of in the settings.
  void setTransientFold(bool transient);
  // Vertical room shared by this section and the text editor below it. Unset, the
  // visible height of the scrolling page stands in.
  void setAvailableHeight(std::optional<double> height);
  double availableHeight() const;
  bool folded() const;
  const std::vector<AccountEntry>& entries() const { return entries_; }
  // Entries the grid shows (all, or those matching the search).
  std::vector<AccountEntry> shownEntries() const;
  // The grid while it is open in grid mode.
  AccountSelectionGrid* accountGrid() const { return gridView_; }

 Q_SIGNALS:
  void addAccountRequested();
  void demoRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void discard(QWidget* piece);
  void computeEntries();
  void buildGrid(QWidget* artworkRow, QWidget* options);
  void buildChips(QWidget* artworkRow, QWidget* options);
  QWidget* buildOpenHeader(bool tight, bool twoRows);
  QWidget* buildSearch();
  void applyQuery(const QString& text);
  void arrangeGrid();
  void foldTo(bool fold);
  void pick(const std::vector<std::string>& ids);
  void tap(const AccountEntry& entry);
  QWidget* artworkSwitch();
  QWidget* artworkOptions();
  void changeArtwork(const ArtworkDetails::Changes& changes);
  AppServices& services_;
  ComposerSheetHooks sheets_;
  bool grid_ = false;
  bool transientFold_ = false;
  bool open_ = false;  // transient folding only
  bool builtFolded_ = false;
  bool rebuildWhenShown_ = false;  // a change came while hidden
  std::optional<ArtworkDetails> builtArtwork_;
  std::optional<double> availableHeight_;
  std::vector<AccountEntry> entries_;
  QString query_;
  QVBoxLayout* column_;
  // Grid mode pieces of the current build.
  QWidget* header_ = nullptr;
  bool headerTight_ = false;
  bool headerTwoRows_ = false;
  AccountCountLabel* countLabel_ = nullptr;
  QWidget* foldControl_ = nullptr;
  AccountSelectionSummary* summary_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLabel* filterHint_ = nullptr;
  QAction* filterClear_ = nullptr;
  QLabel* noMatch_ = nullptr;
  AccountSelectionGrid* gridView_ = nullptr;
  bool artworkSwitchShown_ = false;
  QObject* watchedViewport_ = nullptr;
  std::vector<QPointer<QWidget>> discarded_;
};

}  // namespace tolvara
