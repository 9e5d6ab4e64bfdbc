// The composer's account grid: one entry per listed account, the grid's order, the labels that
// tell accounts of one network apart, and the measured forms (names, tiles, tiles without gaps).
#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"

namespace tolvara {

struct AccountEntry {
  ConnectedAccount account;
  QString network;
  QString name;
  std::optional<QString> handle;
  std::optional<QString> identity;
  bool selected = false;
  bool enabled = true;  // false: no tap action
  bool artSite = false;
  std::optional<QString> leftOutReason;

  bool posting() const { return selected && enabled; }
  QString stateWords() const;
  QString tooltip() const;
  QString semanticLabel() const;
  bool matches(const QString& query) const;
};

enum class AccountGridForm { names, tiles, tilesNoGap };

// Accounts grouped by network in first-seen order; those marked `last` follow, grouped alike.
std::vector<ConnectedAccount> orderedForAccountGrid(
    const std::vector<ConnectedAccount>& accounts,
    const std::function<bool(const ConnectedAccount&)>& last);
std::map<std::string, QString> accountGridIdentities(const std::vector<ConnectedAccount>& accounts);
std::map<std::string, QString> accountGridHandles(const std::vector<ConnectedAccount>& accounts);
// "<posting> of <candidates>" over the entries that are not art sites; none without any.
std::optional<QString> accountCountLabel(const std::vector<AccountEntry>& entries);

// Columns of a form at a width; `widestWord` is the widest word of the cell names (names form).
int accountGridColumns(AccountGridForm form, double width, double widestWord);
double accountGridCellWidth(double width, int columns);

// ---- Measured layout ---------------------------------------------------------------------

// The text roles the grid measures and draws in.
enum class GridTextStyle { name, handle, small, title, label };

inline constexpr double kAccountCellMinHeight = 48;
inline constexpr double kAccountGridGap = 4;
inline constexpr double kAccountGridSearchHeight = 56;
inline const QString kArtSitesHeading = QStringLiteral("Art sites: choosing one turns on Artwork");

// How big a text is in a style: wrapped at `maxWidth` (unbounded without) and cut to
// `maxLines`. The layout rules measure through this, so they can be checked with a stand-in.
struct GridTextMeasure {
  std::function<QSizeF(const QString& text, GridTextStyle style, std::optional<int> maxLines,
                       std::optional<double> maxWidth)>
      size;
  double textScale = 1.0;
  double width(const QString& text, GridTextStyle style) const {
    return size(text, style, std::nullopt, std::nullopt).width();
  }
};

// The fonts of the theme in force (size in whole pixels) and their line heights.
QFont gridTextFont(GridTextStyle style);
double gridTextLineHeight(GridTextStyle style);
// Measures with the theme's fonts.
GridTextMeasure themeGridTextMeasure();

// Cells an entry takes in a row: a wide tile for an entry with a handle line in the tile forms.
int accountGridSpan(const AccountEntry& entry, AccountGridForm form, int columns);
// The rows of `block` (positions in `entries`), filled in order.
std::vector<std::vector<std::size_t>> accountGridRows(const std::vector<AccountEntry>& entries,
                                                      const std::vector<std::size_t>& block,
                                                      AccountGridForm form, int columns);
double accountCellHeight(const AccountEntry& entry, AccountGridForm form, double cellWidth,
                         const GridTextMeasure& measure);
int accountGridColumnsFor(const std::vector<AccountEntry>& entries, AccountGridForm form,
                          double width, const GridTextMeasure& measure);

// Where every cell (and the art sites' heading in the names form) stands at a width.
struct AccountGridLayout {
  struct Cell {
    std::size_t entry;
    QRectF box;
  };
  int columns = 2;
  double cellWidth = 0;
  std::vector<Cell> cells;
  std::optional<QRectF> artHeading;
  double height = 0;
};
AccountGridLayout accountGridLayout(const std::vector<AccountEntry>& entries, AccountGridForm form,
                                    double width, const GridTextMeasure& measure);
double accountGridHeight(const std::vector<AccountEntry>& entries, AccountGridForm form,
                         double width, const GridTextMeasure& measure);

// The header: one row with room to spare; squeezed (count without the title, quick choices
// without side space) on a narrower column; split in two rows when squeezing is not enough.
struct AccountGridHeaderWidths {
  double oneRow = 0;
  double tight = 0;
};
AccountGridHeaderWidths accountGridHeaderWidths(const std::vector<AccountEntry>& entries,
                                                const GridTextMeasure& measure);
bool accountGridHeaderIsTight(const std::vector<AccountEntry>& entries, double width,
                              const GridTextMeasure& measure);
double accountGridHeaderHeight(const std::vector<AccountEntry>& entries, double width,
                               const GridTextMeasure& measure);
double accountGridArtworkSwitchHeight(double width, const GridTextMeasure& measure);
// Header, artwork switch and search field together.
double accountGridOtherHeight(const std::vector<AccountEntry>& entries, double width,
                              bool artworkSwitch, bool search, const GridTextMeasure& measure);
// Room kept for two lines of the composer's text under the grid.
double composerTextRoom(const GridTextMeasure& measure);
// The roomiest form that leaves the composer its text room (names), else the one that fits
// (tiles), else the densest.
AccountGridForm accountGridFormFor(const std::vector<AccountEntry>& entries, double otherHeight,
                                   double availableHeight, double width,
                                   const GridTextMeasure& measure);

}  // namespace tolvara
