// The shared controls' rules and behaviour: status styles, the character ring, initials, the
// network stack, grid columns, menu placement and toasts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/layout_requests.h"
#include "theme/theme.h"
#include "widgets/account_avatar.h"
#include "widgets/anchored_menu.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/page_layout.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

TEST(SharedControls, PostStatusStyles) {
  Post post;
  post.status = PostStatus::scheduled;
  EXPECT_EQ(postStatusStyleOf(post).label, "Scheduled");
  PostTarget out;
  out.status = TargetStatus::published;
  post.targets.push_back(out);
  EXPECT_EQ(postStatusStyleOf(post).label, "Partly published");
  EXPECT_EQ(postStatusStyleOf(post).tone, Tone::accent);
  post.status = PostStatus::partial;
  EXPECT_EQ(postStatusStyleOf(post).label, "Partly posted");
  post.status = PostStatus::failed;
  EXPECT_EQ(postStatusStyleOf(post).tone, Tone::danger);
}

TEST(SharedControls, CharRingViews) {
  struct Case {
    int used;
    std::optional<int> limit;
    int parts;
    Tone tone;
    std::optional<QString> number;
  };
  const std::vector<Case> cases = {
      {279, 280, 1, Tone::warning, QString("1")},    {281, 280, 1, Tone::danger, QString("-1")},
      {100, 280, 3, Tone::info, QString("3 parts")}, {100, 280, 1, Tone::accent, std::nullopt},
      {224, 280, 1, Tone::accent, QString("56")},  // from ratio 0.8 the number shows
      {5, 0, 1, Tone::warning, QString("-5")},     // a zero limit counts as full
  };
  for (const auto& c : cases) {
    const auto view = charRingView(c.used, c.limit, c.parts);
    EXPECT_EQ(view.tone, c.tone) << c.used;
    EXPECT_EQ(view.number, c.number) << c.used;
  }
  EXPECT_EQ(charRingView(100, 280, 3).tooltip, "100 characters → 3-part thread");
  EXPECT_EQ(charRingView(100, 280, 1).tooltip, "100 / 280 characters");
  const auto bare = charRingView(42, std::nullopt, 1);
  EXPECT_TRUE(bare.noLimit);
  EXPECT_EQ(bare.number, QString("42"));
}

// A new figure of the same width repaints the ring without laying out the row it sits in (a
// keystroke would otherwise lay out every preview card); a wider figure still gets its room.
TEST(SharedControls, CharRingAsksForRoomOnlyWhenItsFigureNeedsMore) {
  testing_support::LayoutRequests watch;
  QWidget row;
  auto* line = new QHBoxLayout(&row);
  auto* ring = new CharRing(20, &row);
  line->addWidget(ring);
  line->addStretch(1);
  ring->setValues(260, 280, 1);  // "20"
  row.resize(300, 40);
  row.show();
  QCoreApplication::processEvents();
  row.installEventFilter(&watch);
  ring->setValues(261, 280, 1);  // "19": as wide
  QCoreApplication::processEvents();
  EXPECT_EQ(ring->view().number, QString("19"));
  EXPECT_EQ(watch.layouts, 0);
  ring->setValues(380, 280, 1);  // "-100": wider
  QCoreApplication::processEvents();
  EXPECT_GT(watch.layouts, 0);
  EXPECT_EQ(ring->width(), ring->sizeHint().width());
}

TEST(SharedControls, InitialsAndStacks) {
  EXPECT_EQ(accountInitials("Marianne (work)"), "Ma");
  EXPECT_EQ(accountInitials("Ada Lovelace"), "AL");
  EXPECT_EQ(accountInitials("@ada@example.social"), "ae");
  EXPECT_EQ(accountInitials("._- @"), "?");
  EXPECT_EQ(accountInitials(""), "?");
  PlatformStack stack(
      {"mastodon", "bluesky", "x", "threads", "reddit", "tumblr", "lemmy", "misskey"}, 22, 5);
  EXPECT_EQ(stack.shownTiles(), 5);
  EXPECT_EQ(stack.moreLabel(), "+3");
  PlatformStack few({"mastodon"}, 22, 3);
  EXPECT_TRUE(few.moreLabel().isEmpty());
}

// Initials stay inside the circle at every avatar size the screens use, also for wide letters;
// ordinary initials keep the face's full size from 28 pixels up.
TEST(SharedControls, InitialsFitInsideTheAvatarCircle) {
  installThemeFonts();
  ConnectedAccount account;
  account.platformId = "mastodon";
  for (const int size : {16, 20, 24, 28, 36, 38, 46, 64, 84}) {
    for (const QString initials : {"WW", "MW", "Ma", "AL", "gy", "ÅQ", "?", "Wm", "\U0001F3A8A"}) {
      const std::string what = std::to_string(size) + " " + initials.toStdString();
      const AvatarInitialsLayout layout = avatarInitialsLayout(initials, size);
      const QPointF centre(size / 2.0, size / 2.0);
      for (const QPointF corner : {layout.ink.topLeft(), layout.ink.topRight(),
                                   layout.ink.bottomLeft(), layout.ink.bottomRight()}) {
        EXPECT_LE(QLineF(centre, corner).length(), size / 2.0) << what;
      }
      EXPECT_NEAR(layout.ink.center().x(), centre.x(), 0.01) << what;
      EXPECT_NEAR(layout.ink.center().y(), centre.y(), 0.01) << what;
      if (size >= 28 && (initials == "Ma" || initials == "AL")) {
        EXPECT_EQ(layout.font.pixelSize(), qRound(size * 0.38)) << what;
      }

      // As painted: nothing of the letters lands outside the circle.
      account.displayName = initials.toStdString();
      AccountAvatar avatar(account, size);
      QImage painted(size, size, QImage::Format_ARGB32_Premultiplied);
      painted.fill(Qt::transparent);
      avatar.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          // One pixel of antialiasing around the edge is the circle's own.
          if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() <= size / 2.0 + 1) continue;
          ASSERT_EQ(qAlpha(painted.pixel(x, y)), 0) << what << " at " << x << "," << y;
        }
      }
    }
  }
  // Every size in a row, for a person to look at.
  QImage sheet(9 * 96, 4 * 96, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(currentTheme().tl.surface);
  int row = 0;
  for (const char* name : {"Ada Lovelace", "Marianne (work)", "Wim Mulder", "\U0001F3A8 Studio"}) {
    account.displayName = name;
    int column = 0;
    for (const int size : {16, 20, 24, 28, 36, 38, 46, 64, 84}) {
      AccountAvatar avatar(account, size);
      avatar.render(&sheet, QPoint(column * 96 + (96 - size) / 2, row * 96 + (96 - size) / 2),
                    QRegion(), QWidget::DrawChildren);
      ++column;
    }
    ++row;
  }
  QDir().mkpath(QDir::currentPath() + "/screenshots");
  EXPECT_TRUE(sheet.save(QDir::currentPath() + "/screenshots/avatar-initials.png"));
}

// With the network badge the letters keep clear of it, inside the circle, and ordinary initials
// keep a readable size.
TEST(SharedControls, InitialsKeepClearOfTheNetworkBadge) {
  installThemeFonts();
  for (const int size : {24, 28, 36, 44, 64}) {
    const QRectF badge = avatarBadgeArea(size);
    const QPointF centre(size / 2.0, size / 2.0);
    for (const QString initials : {"WW", "MW", "Ma", "AL", "gy", "?"}) {
      const std::string what = std::to_string(size) + " " + initials.toStdString();
      const AvatarInitialsLayout layout = avatarInitialsLayout(initials, size, true);
      EXPECT_FALSE(layout.ink.intersects(badge)) << what;
      for (const QPointF corner : {layout.ink.topLeft(), layout.ink.topRight(),
                                   layout.ink.bottomLeft(), layout.ink.bottomRight()})
        EXPECT_LE(QLineF(centre, corner).length(), size / 2.0) << what;
      if (initials == "Ma" || initials == "AL") {
        EXPECT_GE(layout.font.pixelSize(), qRound(size * 0.3)) << what;
      }
    }
  }
  // For a person to look at: badged avatars at the sizes the screens use.
  ConnectedAccount account;
  account.platformId = "bluesky";
  QImage sheet(5 * 80, 2 * 80, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(currentTheme().tl.surface);
  int row = 0;
  for (const char* name : {"Ada Lovelace", "Wim Mulder"}) {
    account.displayName = name;
    int column = 0;
    for (const int size : {24, 28, 36, 44, 64}) {
      AccountAvatar avatar(account, size, true);
      avatar.render(&sheet, QPoint(column * 80 + (80 - size) / 2, row * 80 + (80 - size) / 2),
                    QRegion(), QWidget::DrawChildren);
      ++column;
    }
    ++row;
  }
  QDir().mkpath(QDir::currentPath() + "/screenshots");
  EXPECT_TRUE(sheet.save(QDir::currentPath() + "/screenshots/avatar-initials-badged.png"));
}

TEST(SharedControls, GridColumnsGuttersAndMenuPlacement) {
  EXPECT_EQ(responsiveGridColumns(1000, 300, 16, 4), 3);
  EXPECT_EQ(responsiveGridColumns(200, 300, 16, 4), 1);
  EXPECT_EQ(responsiveGridColumns(5000, 300, 16, 4), 4);
  EXPECT_DOUBLE_EQ(responsiveGridTileWidth(1000, 16, 3), (1000 - 32) / 3.0);
  EXPECT_EQ(pageGutters(719), 16);
  EXPECT_EQ(pageGutters(720), 24);
  EXPECT_EQ(pageGutters(1180), 40);
  EXPECT_EQ(pageTopPadding(700, false), 16);
  EXPECT_EQ(pageTopPadding(900, true), 24);
  EXPECT_EQ(pageTopPadding(900, false), 40);
  // Near the bottom with more room above: opens upwards.
  const auto up = anchoredMenuLayout(QRectF(300, 700, 40, 40), QSizeF(800, 760), 300);
  EXPECT_FALSE(up.below);
  EXPECT_DOUBLE_EQ(up.rect.height(), 300);
  EXPECT_DOUBLE_EQ(up.rect.bottom(), 696);
  EXPECT_DOUBLE_EQ(up.rect.width(), 260);
  EXPECT_DOUBLE_EQ(up.rect.left(), 80);
  // A 200-high window never gets a taller menu than its room.
  const auto small = anchoredMenuLayout(QRectF(10, 80, 40, 40), QSizeF(300, 200), 500);
  EXPECT_LE(small.rect.height(), std::max(200 - 120 - 12, 80 - 12));
  EXPECT_GE(small.rect.left(), 8);
}

TEST(SharedControls, ToastsReplaceEachOtherAndNeedAHost) {
  QWidget lonely;
  showToast(&lonely, "nobody sees this");  // no host: nothing happens
  QWidget window;
  window.resize(800, 600);
  auto* host = new ToastHost(&window);
  auto* child = new QWidget(&window);
  window.show();
  int undone = 0;
  showToast(child, "First", TlIcon::info, "Undo", [&] { ++undone; });
  showToast(child, "Second", TlIcon::check);
  EXPECT_EQ(host->message(), "Second");
  EXPECT_FALSE(host->actionButton()->isVisible());
  showToast(child, "Post cleared", TlIcon::info, "Undo", [&] { ++undone; });
  QTest::mouseClick(host->actionButton(), Qt::LeftButton);
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(host->showing());
}

TEST(SharedControls, BusyPrimaryActionIgnoresPresses) {
  PrimaryAction post("Post to 3", TlIcon::send);
  post.resize(post.sizeHint());
  post.show();
  int clicks = 0;
  QObject::connect(&post, &QAbstractButton::clicked, [&] { ++clicks; });
  QTest::mouseClick(&post, Qt::LeftButton);
  post.setBusy(true);
  post.setBusy(true);  // said again, as the composer does on every change: still busy
  QTest::mouseClick(&post, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  post.setBusy(false);
  QTest::mouseClick(&post, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
}

TEST(SharedControls, PrimaryActionRepaintsOnlyWhenItsLookChanges) {
  PrimaryAction post("Post to 3", TlIcon::send);
  post.resize(post.sizeHint());
  post.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&post));
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  QCoreApplication::processEvents();
  post.installEventFilter(&paints);
  post.setBusy(false);
  post.setIconKind(TlIcon::send);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 0);
  post.setIconKind(TlIcon::schedule);
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 1);
}

}  // namespace
}  // namespace tolvara
