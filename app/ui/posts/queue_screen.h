// The "/queue" page listing upcoming work: a week bar showing per-day post counts, a timeline
// of scheduled posts by day (everything, or just the selected day), and drafts. Each card has
// the post menu.
#pragma once

#include <QAbstractButton>
#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/post.h"
#include "ui/posts/post_menu.h"

class QVBoxLayout;

namespace tolvara {

class AppServices;
class PageBody;
class PostPageRebuild;
class PageHeader;
class ToolButton;

struct QueueScreenHooks {
  PostMenuHooks menu;              // `go` also takes the page's own moves
  std::function<QDateTime()> now;  // default: the current time
  // The sign-in notes of a scheduled post under its card (compact); none by default.
  std::function<QWidget*(const Post&, QWidget* parent)> riskNotes;
  // Whether this desktop shows tray icons; default: asks the desktop.
  std::function<bool()> trayAvailable;
};

// What keeps scheduled posts going on this desktop: the tray only where there is one and the
// window closes into it; otherwise the window has to stay open.
QString queueKeepRunningNote(bool trayAvailable, bool closesToTray);
QString queueEmptyMessage(bool staysInTray);

// "Monday, March 3": the day as the strip's tooltips and the empty state name it.
QString queueDayName(const QDate& day);
// Less than 60 minutes ahead, or already passed.
bool queueSoon(const QDateTime& at, const QDateTime& now);

// One day of the strip: weekday, day of the month and up to three dots.
class QueueDayCell : public QAbstractButton {
  Q_OBJECT
 public:
  QueueDayCell(const QDate& day, int count, bool today, bool selected, bool compact,
               QWidget* parent = nullptr);
  QDate day() const { return day_; }
  int count() const { return count_; }
  int dots() const { return std::min(count_, 3); }
  bool selected() const { return selected_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QDate day_;
  int count_;
  bool today_;
  bool selected_;
  bool compact_;
};

class QueueScreen : public QWidget {
  Q_OBJECT
 public:
  QueueScreen(AppServices& services, QueueScreenHooks hooks = {}, QWidget* parent = nullptr);

  QDate weekStart() const { return weekStart_; }
  std::optional<QDate> selectedDay() const { return selected_; }
  void selectDay(const QDate& day);
  void moveWeek(int days);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* buildWeekStrip(const std::vector<Post>& scheduled, const QDate& today);
  QWidget* buildAgenda(const std::vector<Post>& scheduled, const QDateTime& now);
  QWidget* buildDrafts(const std::vector<Post>& drafts);
  QWidget* agendaRow(const Post& post, bool last, const QDateTime& now, bool compact);
  QWidget* card(const Post& post);
  void editPost(const Post& post);
  void newPost();
  void go(const QString& location);
  QDateTime now() const;
  bool trayAvailable() const;
  bool closesToTray() const;

  AppServices& services_;
  QueueScreenHooks hooks_;
  PostPageRebuild* rebuilds_;
  QDate weekStart_;
  std::optional<QDate> selected_;
  bool compact_ = false;
  PageBody* body_;
  PageHeader* header_;
  QWidget* content_;
};

}  // namespace tolvara
