// The composer's account grid: one entry per listed account, the grid's order, the labels that
// tell accounts of one network apart, and the measured forms (names, tiles, tiles without gaps).
#pragma once

#include <QString>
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

}  // namespace tolvara
