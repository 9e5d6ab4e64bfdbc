// An account's face (its picture, else initials on its network's colour, with the network's tile
// as a badge) and a stack of overlapping network tiles.
#pragma once

#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/connected_account.h"
#include "model/post_target.h"
#include "widgets/tone.h"

namespace tolvara {

// "?" for nothing usable; two characters of a single word; else the first of the first two.
// Letters keep their case.
QString accountInitials(const QString& name);

// Where an avatar of `size` pixels draws its initials: the display face at 0.38 of the size,
// smaller where that would reach past the circle (wide letters, small avatars), and the ink
// centred in the circle. `ink` is the text's tight bounding rect as painted. With the network
// badge the letters keep clear of it: moved up and to the left, smaller only where they must be.
struct AvatarInitialsLayout {
  QFont font;
  QPointF baseline;
  QRectF ink;
};
AvatarInitialsLayout avatarInitialsLayout(const QString& initials, int size, bool badge = false);
// The network badge of an avatar of `size` pixels, with its outline.
QRectF avatarBadgeArea(int size);

class AccountAvatar : public QWidget {
  Q_OBJECT
 public:
  AccountAvatar(const ConnectedAccount& account, int size, bool badge = false,
                QWidget* parent = nullptr);
  QString initials() const { return initials_; }
  // The account's picture is shown (it arrived from the network).
  bool showsPicture() const { return !picture_.isNull(); }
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
  QImage picture_;
};

// A single avatar in the stack: the network, plus a coloured ring when that destination
// errored or is pending a manual hand-off.
struct PlatformStackEntry {
  QString platformId;
  std::optional<Tone> ring{};
};

// The tiles for targets (in the order given); targets whose account is gone are left out.
std::vector<PlatformStackEntry> platformStackEntries(const std::vector<PostTarget>& targets,
                                                     const std::vector<ConnectedAccount>& accounts);

// Overlapping tiles of at most `maxCount` networks, the rest summed up as "+N".
class PlatformStack : public QWidget {
  Q_OBJECT
 public:
  PlatformStack(QStringList platformIds, int tileSize, int maxCount, QWidget* parent = nullptr);
  PlatformStack(std::vector<PlatformStackEntry> entries, int tileSize, int maxCount,
                QWidget* parent = nullptr);
  int shownTiles() const;
  QString moreLabel() const;  // empty when every network shows
  const std::vector<PlatformStackEntry>& entries() const { return entries_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<PlatformStackEntry> entries_;
  int tile_;
  int max_;
};

}  // namespace tolvara
