// Pieces the accounts pages share: the hooks the pages reach the rest of the application
// through, and small label, divider and tile-grid helpers over the shared page parts.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "state/account_connection.h"

class QLayout;

namespace tolvara {

// What the accounts pages reach outside themselves. The shell fills these in; tests replace
// any of them. The last five are where screens built beside these pages plug in.
struct AccountScreensHooks {
  std::function<void(const QString& location)> go;
  // Back affordances go through the history when they can; default `go`.
  std::function<void(const QString& location)> stepBackTo;
  // The next navigation replaces the current history entry.
  std::function<void()> replaceNext;
  // Default: the destructive confirmation dialog.
  std::function<bool(QWidget* parent, const QString& title, const QString& message,
                     const QString& confirm)>
      confirm;
  // Default: the system clipboard.
  std::function<void(const QString& text)> copyText;
  // The set-up guide of a network; none: the button is left out.
  std::function<void(QWidget* parent, const QString& platformId)> showGuide;
  // Whether a network has a set-up guide; the button is left out for one that has none. None:
  // every network has one.
  std::function<bool(const QString& platformId)> hasGuide;
  // Switches the window to the demo workspace; none: "Explore the demo workspace" is left out.
  std::function<void()> exploreDemo;
  // The card's connection section (details, reconnect, sign-in banner); none: left out.
  std::function<QWidget*(const ConnectedAccount& account, const QString& networkName,
                         QWidget* parent)>
      connectionSection;
  // Reconnects the account (the card's "Reconnect"); none: the button is left out.
  std::function<void(QWidget* parent, const ConnectedAccount& account)> reconnect;
  // Whether the account is being reconnected right now.
  std::function<bool(const std::string& accountId)> reconnecting;
  // Whether this device's keys travel with sync, for copied setups; none: this device only.
  std::function<KeysTravel()> keysTravel;

  void navigate(const QString& location) const {
    if (go) go(location);
  }
  void back(const QString& location) const {
    if (stepBackTo)
      stepBackTo(location);
    else
      navigate(location);
  }
  bool ask(QWidget* parent, const QString& title, const QString& message,
           const QString& confirmLabel) const;
  void copy(const QString& text) const;
};

// A plain-text label in a token colour; `muted` for secondary lines.
QLabel* accountsLabel(const QString& text, bool muted = false, double size = 14, int weight = 400,
                      QWidget* parent = nullptr);
// Keeps the label on one line and ends it with "…" when it does not fit; text() stays whole.
void accountsElide(QLabel* label);
// A wrapped label centred in its row, at most `maxWidth` wide (a plain centred alignment would
// give it its one-line width and cut the other lines).
QLayout* accountsCentred(QLabel* label, int maxWidth);
// A thin line across a card.
QWidget* accountsDivider(QWidget* parent = nullptr);
// A holder of tiles in the shared responsive grid: at least `minTile` wide, `spacing` apart, at
// most `maxColumns` across.
QWidget* accountsTileGrid(const std::vector<QWidget*>& tiles, int minTile, int spacing,
                          int maxColumns, QWidget* parent = nullptr);

}  // namespace tolvara
