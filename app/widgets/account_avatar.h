// An account's face (initials on its network's colour, with the network's tile as a badge) and
// a stack of overlapping network tiles.
#pragma once

#include <QStringList>
#include <QWidget>

#include "model/connected_account.h"

namespace tolvara {

// "?" for nothing usable; two characters of a single word; else the first of the first two.
QString accountInitials(const QString& name);

class AccountAvatar : public QWidget {
  Q_OBJECT
 public:
  AccountAvatar(const ConnectedAccount& account, int size, bool badge = false,
                QWidget* parent = nullptr);
  QString initials() const { return initials_; }
  void setDimmed(bool dimmed);
  bool dimmed() const { return dimmed_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString platformId_;
  QString initials_;
  int size_;
  bool badge_;
  bool dimmed_ = false;
};

// Overlapping tiles of at most `maxCount` networks, the rest summed up as "+N".
class PlatformStack : public QWidget {
  Q_OBJECT
 public:
  PlatformStack(QStringList platformIds, int tileSize, int maxCount, QWidget* parent = nullptr);
  int shownTiles() const;
  QString moreLabel() const;  // empty when every network shows
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList ids_;
  int tile_;
  int max_;
};

}  // namespace tolvara
