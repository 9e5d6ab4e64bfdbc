// What the folded account grid shows instead of the cells: the count, the accounts per sign-in
// tier, and short groups of the accounts worth naming (the few chosen or the few left out, the
// disabled ones and the art sites). Also the count label of the open grid's fold control.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/platform_tier.h"
#include "ui/compose/account_grid.h"

namespace tolvara {

struct AccountTierCount {
  PlatformTier tier;
  int count = 0;
  bool operator==(const AccountTierCount&) const = default;
};

// Enabled entries that are not art sites, chosen (or, with `leftOut`, not chosen), per tier in
// the order open API, own keys, hand-off, web session; tiers without any are left out.
std::vector<AccountTierCount> accountTierCountsOf(const std::vector<AccountEntry>& entries,
                                                  bool leftOut = false);

struct AccountSummaryGroup {
  QString label;                     // "Only", "Left out", "Disabled", "Art sites"
  std::vector<std::size_t> entries;  // positions in the entries
};

struct AccountSelectionSummaryView {
  QString headline;  // the count label, or why there is none
  std::vector<AccountTierCount> posting;
  std::vector<AccountTierCount> leftOut;
  bool showsLeftOut = false;  // "Left out" with its counts beside the posting counts
  std::vector<AccountSummaryGroup> groups;
  bool compact = false;  // smaller faces and only the handle lines, for a transient fold
  QString spokenLabel;
};

AccountSelectionSummaryView accountSelectionSummaryOf(const std::vector<AccountEntry>& entries,
                                                      bool transientFold);
// The words of one summary item: the handle line alone in the compact form, else the name and
// the handle line.
QString accountSummaryItemText(const AccountEntry& entry, bool compact);
// Spoken label of the open grid's fold control.
QString accountGridFoldLabel(const std::vector<AccountEntry>& entries);

// An area that acts as one button: hover fill, focus ring, pointer cursor.
class AccountGridWell : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AccountGridWell(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// "Post to" (optional), the count and a chevron that points the way the grid will move.
class AccountCountLabel : public QWidget {
  Q_OBJECT
 public:
  AccountCountLabel(const std::vector<AccountEntry>& entries, bool folded, bool showTitle,
                    QWidget* parent = nullptr);
  void setEntries(const std::vector<AccountEntry>& entries);
  std::optional<QString> count() const { return count_; }
  bool showsTitle() const { return showTitle_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> count_;
  bool folded_;
  bool showTitle_;
};

// Tier icons, each followed by its count.
class AccountTierCounts : public QWidget {
  Q_OBJECT
 public:
  AccountTierCounts(std::vector<AccountTierCount> counts, bool leftOut, QWidget* parent = nullptr);
  static AccountTierCounts* of(const std::vector<AccountEntry>& entries, bool leftOut = false,
                               QWidget* parent = nullptr);
  const std::vector<AccountTierCount>& counts() const { return counts_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<AccountTierCount> counts_;
  bool leftOut_;
};

class AccountSelectionSummary : public QWidget {
  Q_OBJECT
 public:
  AccountSelectionSummary(const std::vector<AccountEntry>& entries, bool transientFold,
                          QWidget* parent = nullptr);
  const AccountSelectionSummaryView& view() const { return view_; }
  AccountGridWell* well() const { return well_; }

 Q_SIGNALS:
  void openRequested();

 private:
  AccountSelectionSummaryView view_;
  AccountGridWell* well_;
};

}  // namespace tolvara
