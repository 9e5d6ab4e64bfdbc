// Pieces the accounts pages share: the page heading with its actions, a section heading, a
// labelled switch row, a grid of equal tiles, and the hooks the pages reach the rest of the
// application through.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "state/account_connection.h"

class QHBoxLayout;
class QGridLayout;
class QPushButton;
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

// "ACCOUNTS" over the title, the subtitle under it, actions at the right.
class AccountsPageHeader : public QWidget {
  Q_OBJECT
 public:
  AccountsPageHeader(const QString& eyebrow, const QString& title, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  QHBoxLayout* actions() const { return actions_; }
  QLabel* titleLabel() const { return title_; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QHBoxLayout* actions_;
};

// A title with a muted line under it.
QWidget* accountsSectionHeader(const QString& title, const QString& subtitle,
                               QWidget* parent = nullptr);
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
// An outlined button with an icon (the pages' secondary actions).
QPushButton* accountsOutlinedButton(const QString& label, QWidget* parent = nullptr);

// A painted on/off switch.
class AccountsSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AccountsSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {38, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A row with a label and a switch; a click anywhere on the row flips it while it is active.
class AccountsToggleRow : public QWidget {
  Q_OBJECT
 public:
  AccountsToggleRow(const QString& label, bool value, bool active, QWidget* parent = nullptr);
  AccountsSwitch* toggle() const { return switch_; }
  QLabel* label() const { return label_; }

 Q_SIGNALS:
  void toggled(bool value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* label_;
  AccountsSwitch* switch_;
};

// Tiles at least `minTile` wide, `spacing` apart, at most `maxColumns` across; the columns
// follow the width.
class AccountsTileGrid : public QWidget {
  Q_OBJECT
 public:
  AccountsTileGrid(int minTile, int spacing, int maxColumns, QWidget* parent = nullptr);
  void addTile(QWidget* tile);
  int columns() const { return columns_; }
  const std::vector<QWidget*>& tiles() const { return tiles_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(int width);
  QGridLayout* grid_;
  std::vector<QWidget*> tiles_;
  int minTile_;
  int spacing_;
  int maxColumns_;
  int columns_ = 0;
};

}  // namespace tolvara
