// The page at "/activity": every post that left the drafts and the queue, a week of figures,
// filters, and per post its accounts as chips with Retry, hand-offs and Cancel. A card opens the
// post's page.
#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "model/post.h"
#include "state/published_record.h"
#include "ui/posts/post_menu.h"
#include "ui/posts/target_chip.h"
#include "widgets/tone.h"

class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class PageBody;
class PostPageRebuild;
class PageHeader;
class ToolButton;

enum class ActivityFilter { all, attention, failed, published };
bool activityFilterMatches(ActivityFilter filter, const Post& post);

struct ActivityStats {
  int postsThisWeek = 0;
  int networksReached = 0;
  int waiting = 0;
  int failed = 0;
  std::array<double, 7> postsPerDay{};  // oldest first, today last
  std::array<double, 7> reachedPerDay{};
  // Of the posts this week, those the retention deleted: counted, but not listed.
  int deletedThisWeek = 0;
};
// Over the history posts; the week is the seven days before `now`.
// `discarded`: posts the retention let go of; counted unless still stored.
ActivityStats activityStats(const std::vector<Post>& history, const QDateTime& now,
                            const std::vector<PublishedRecordEntry>& discarded = {});

// The trend line through `values` in a box of `size`; empty with fewer than two values.
QPainterPath activitySparkPath(const std::vector<double>& values, const QSizeF& size);

// One figure of the week: badge, trend line, number and label; tappable when it filters.
class ActivityStatTile : public QWidget {
  Q_OBJECT
 public:
  ActivityStatTile(TlIcon icon, Tone tone, int value, const QString& label,
                   std::vector<double> series, bool tappable, QWidget* parent = nullptr);
  bool tappable() const { return tappable_; }

 Q_SIGNALS:
  void tapped();

 private:
  bool tappable_;
};

struct ActivityScreenHooks {
  PostMenuHooks menu;  // `go` also takes the page's own moves
  TargetActionHooks targets;
  std::function<QDateTime()> now;
  // Makes the header's "Notifications off" pill; no pill without it.
  std::function<QWidget*()> notificationsPill;
};

class ActivityScreen : public QWidget {
  Q_OBJECT
 public:
  ActivityScreen(AppServices& services, ActivityScreenHooks hooks = {}, QWidget* parent = nullptr);

  ActivityFilter filter() const { return filter_; }
  void setFilter(ActivityFilter filter);
  void clearFailed();

 private:
  void rebuild();
  QWidget* buildStats(const ActivityStats& stats);
  QWidget* buildFilters(const ActivityStats& stats);
  QWidget* footer(const Post& post);
  void go(const QString& location);
  QDateTime now() const;

  AppServices& services_;
  ActivityScreenHooks hooks_;
  ActivityFilter filter_ = ActivityFilter::all;
  PostPageRebuild* rebuilds_;
  PageBody* body_;
  PageHeader* header_;
  ToolButton* more_;
  QWidget* content_;
};

}  // namespace tolvara
