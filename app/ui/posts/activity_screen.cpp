#include "ui/posts/activity_screen.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/composer/publishing_order.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/open_in_composer.h"
#include "ui/posts/post_card_slot.h"
#include "ui/posts/post_page_rebuild.h"
#include "ui/settings/settings_links.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

bool activityReached(const PostTarget& t) {
  return t.status == TargetStatus::published || t.status == TargetStatus::handedOff;
}

QString activityPlural(int n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

class ActivitySpark : public QWidget {
 public:
  ActivitySpark(std::vector<double> values, Tone tone, QWidget* parent)
      : QWidget(parent), values_(std::move(values)), tone_(tone) {
    setFixedSize(72, 26);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QPainterPath line = activitySparkPath(values_, QSizeF(width(), height()));
    if (line.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath area = line;
    area.lineTo(width(), height());
    area.lineTo(0, height());
    area.closeSubpath();
    QLinearGradient fill(0, 0, 0, height());
    // The tone's colour in force now, so a theme change repaints it in the new one.
    const QColor color = toneColors(tone_, currentTheme().tl).color;
    QColor top = color;
    top.setAlphaF(0.25);
    QColor bottom = color;
    bottom.setAlphaF(0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillPath(area, fill);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
  }

 private:
  std::vector<double> values_;
  Tone tone_;
};

}  // namespace

bool activityFilterMatches(ActivityFilter filter, const Post& post) {
  switch (filter) {
    case ActivityFilter::all:
      return true;
    case ActivityFilter::attention:
      return std::any_of(post.targets.begin(), post.targets.end(),
                         [](const auto& t) { return t.status == TargetStatus::awaitingHandoff; });
    case ActivityFilter::failed:
      return std::any_of(post.targets.begin(), post.targets.end(),
                         [](const auto& t) { return needsRetry(t); });
    case ActivityFilter::published:
      return post.status == PostStatus::published;
  }
  return true;
}

ActivityStats activityStats(const std::vector<Post>& history, const QDateTime& now,
                            const std::vector<PublishedRecordEntry>& discarded) {
  ActivityStats stats;
  const QDateTime weekAgo = now.addDays(-7);
  const QDate today = now.date();
  const auto count = [&](Timestamp at, int reached, bool deleted) {
    const QDateTime updated = toDateTime(at).toLocalTime();
    if (updated > weekAgo && updated <= now) {
      ++stats.postsThisWeek;
      stats.networksReached += reached;
      if (deleted) ++stats.deletedThisWeek;
    }
    const qint64 back = updated.date().daysTo(today);
    if (back >= 0 && back < 7) {
      stats.postsPerDay[6 - back] += 1;
      stats.reachedPerDay[6 - back] += reached;
    }
  };
  std::set<std::string> stored;
  for (const auto& post : history) {
    stored.insert(post.id);
    for (const auto& t : post.targets) {
      if (t.status == TargetStatus::awaitingHandoff) ++stats.waiting;
      if (needsRetry(t)) ++stats.failed;
    }
    count(
        post.updatedAt,
        static_cast<int>(std::count_if(post.targets.begin(), post.targets.end(), activityReached)),
        false);
  }
  // Posts TOLVARA let go of once every network had them were published all the same.
  for (const auto& entry : discarded)
    if (!stored.contains(entry.postId)) count(entry.at, entry.reached, true);
  return stats;
}

QPainterPath activitySparkPath(const std::vector<double>& values, const QSizeF& size) {
  QPainterPath path;
  if (values.size() < 2) return path;
  const double max = *std::max_element(values.begin(), values.end());
  const double step = size.width() / static_cast<double>(values.size() - 1);
  const auto point = [&](size_t i) {
    const double v = max > 0 ? values[i] / max : 0;
    return QPointF(step * static_cast<double>(i), size.height() - 1.5 - v * (size.height() - 3));
  };
  path.moveTo(point(0));
  for (size_t i = 1; i < values.size(); ++i) {
    const QPointF previous = point(i - 1);
    const QPointF current = point(i);
    path.quadTo(previous, (previous + current) / 2);
  }
  path.lineTo(point(values.size() - 1));
  return path;
}

ActivityStatTile::ActivityStatTile(TlIcon icon, Tone tone, int value, const QString& label,
                                   std::vector<double> series, bool tappable, QWidget* parent)
    : QWidget(parent), tappable_(tappable) {
  setAccessibleName(label + QStringLiteral(": ") + QString::number(value));
  const Theme& theme = currentTheme();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new TlCard(this);
  card->setTappable(tappable);
  if (tappable) connect(card, &TlCard::tapped, this, &ActivityStatTile::tapped);
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  auto* top = new QHBoxLayout;
  auto* badge = new QLabel(card);
  badge->setFixedSize(30, 30);
  badge->setAlignment(Qt::AlignCenter);
  onThemeChange(badge, [badge, icon, tone] {
    badge->setPixmap(iconPixmap(icon, 16, toneColors(tone, currentTheme().tl).color));
  });
  const double badgeRadius = Radii::circular(9);
  setThemedStyleSheet(badge, [tone, badgeRadius](const TlColors& tl) {
    return QStringLiteral("background: %1; border-radius: %2px;")
        .arg(hexColor(toneColors(tone, tl).soft))
        .arg(badgeRadius);
  });
  top->addWidget(badge);
  top->addStretch(1);
  if (!series.empty()) top->addWidget(new ActivitySpark(std::move(series), tone, card));
  if (tappable) {
    auto* chevron = new QLabel(card);
    onThemeChange(chevron, [chevron] {
      chevron->setPixmap(iconPixmap(TlIcon::forward, 16, currentTheme().tl.textMuted));
    });
    top->addWidget(chevron);
  }
  column->addLayout(top);
  column->addSpacing(12);
  auto* number = new QLabel(QString::number(value), card);
  number->setObjectName(QStringLiteral("stat-value"));
  QFont big = theme.text.displaySmall.font();
  big.setPixelSize(32);
  number->setFont(big);
  setTextTone(number, TextTone::text);
  column->addWidget(number);
  column->addSpacing(4);
  auto* caption = new QLabel(label, card);
  caption->setObjectName(QStringLiteral("stat-label"));
  setTextTone(caption, TextTone::muted);
  column->addWidget(caption);
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

ActivityScreen::ActivityScreen(AppServices& services, ActivityScreenHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      hooks_(std::move(hooks)),
      rebuilds_(new PostPageRebuild(services_, this, [this] { rebuild(); })) {
  setObjectName(QStringLiteral("activity-screen"));
  if (!hooks_.targets.go) hooks_.targets.go = hooks_.menu.go;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  body_ = new PageBody(1080, this);
  layout->addWidget(body_);
  QVBoxLayout* column = body_->column();
  header_ = new PageHeader(QStringLiteral("Everything you've posted"), {},
                           QStringLiteral("Activity"), body_->content());
  more_ = new ToolButton(TlIcon::more, QStringLiteral("More"), 38);
  more_->setObjectName(QStringLiteral("activity-more"));
  connect(more_, &QAbstractButton::clicked, this, [this] {
    QMenu menu(more_);
    menu.setObjectName(QStringLiteral("activity-more-menu"));
    QAction* clear = menu.addAction(QStringLiteral("Clear failed"));
    clear->setObjectName(QStringLiteral("activity-more-clear-failed"));
    connect(clear, &QAction::triggered, this, [this] {
      QTimer::singleShot(0, this, [this] {
        runGuarded(this, QStringLiteral("clear failed posts"), [this] { clearFailed(); });
      });
    });
    menu.exec(more_->mapToGlobal(QPoint(0, more_->height())));
  });
  if (hooks_.notificationsPill) header_->addAction(hooks_.notificationsPill());
  header_->addAction(more_);
  column->addWidget(header_);
  column->addSpacing(24);
  content_ = new QWidget(body_->content());
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(0);
  column->addWidget(content_);
  column->addStretch(1);

  rebuilds_->follow(services_.activePublishing());
  rebuilds_->follow(services_.publishedRecord());
  rebuild();
}

QDateTime ActivityScreen::now() const {
  return hooks_.now ? hooks_.now() : QDateTime::currentDateTime();
}

void ActivityScreen::go(const QString& location) {
  if (hooks_.menu.go) hooks_.menu.go(location);
}

void ActivityScreen::setFilter(ActivityFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  rebuild();
}

void ActivityScreen::clearFailed() {
  const auto& active = services_.activePublishing()->state();
  std::vector<Post> failed;
  for (const auto& post : failedPosts(services_.posts()->items()))
    if (!active.contains(post.id)) failed.push_back(post);
  if (failed.empty()) return;
  const int count = static_cast<int>(failed.size());
  const auto confirm = hooks_.menu.confirm ? hooks_.menu.confirm
                                           : [](QWidget* parent, const QString& t, const QString& m,
                                                const QString& c, bool d) {
                                               return confirmDialog(parent, t, m, c, d);
                                             };
  const bool yes = confirm(
      this,
      QStringLiteral("Clear ") +
          activityPlural(count, QStringLiteral("failed post"), QStringLiteral("failed posts")) +
          QStringLiteral("?"),
      QStringLiteral("Posts that reached no network are deleted. Posts that reached some networks "
                     "keep them, and the networks that failed or were cancelled are marked as "
                     "skipped. This cannot be undone."),
      QStringLiteral("Clear failed"), true);
  if (!yes) return;
  QPointer<ActivityScreen> self(this);
  services_.composer()->actions()->clearFailed(
      failed, [self](ClearedFailures cleared, std::exception_ptr error) {
        if (!self) return;
        if (error) {
          showToast(self, QStringLiteral("Could not clear failed posts: ") + failureReason(error),
                    TlIcon::error);
          return;
        }
        const int n = cleared.deleted + cleared.cleared;
        showToast(self,
                  QStringLiteral("Cleared ") + activityPlural(n, QStringLiteral("failed post"),
                                                              QStringLiteral("failed posts")),
                  TlIcon::check);
      });
}

void ActivityScreen::rebuild() {
  rebuilds_->done();
  const std::vector<Post> history = historyPosts(services_.posts()->items());
  const bool anyFailed = !failedPosts(services_.posts()->items()).empty();
  more_->setVisible(anyFailed);
  const ActivityStats stats = activityStats(history, now(), services_.publishedRecord()->state());
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  clearLayout(column);
  column->addWidget(buildStats(stats));
  const bool discards =
      services_.settings().publishedPostRetention == PublishedPostRetention::discardOnCompletion;
  if (stats.deletedThisWeek > 0) {
    // A figure that counts posts the list cannot show says so, and where that is decided.
    auto* note = new QLabel(
        QStringLiteral("These figures count ") +
            activityPlural(stats.deletedThisWeek, QStringLiteral("post"), QStringLiteral("posts")) +
            QStringLiteral(" that TOLVARA deleted once every network had ") +
            (stats.deletedThisWeek == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
            QStringLiteral(", so the list below does not show ") +
            (stats.deletedThisWeek == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
            QStringLiteral(" (Settings > Activity and history)."),
        content_);
    note->setObjectName(QStringLiteral("activity-deleted-note"));
    note->setWordWrap(true);
    setTextTone(note, TextTone::muted);
    linkSettingsPointer(note, QStringLiteral("Activity and history"),
                        [this](const QString& to) { go(to); });
    column->addSpacing(12);
    column->addWidget(note);
  }
  column->addSpacing(24);
  column->addWidget(buildFilters(stats));
  if (filter_ == ActivityFilter::failed && anyFailed) {
    column->addSpacing(12);
    auto* clear = makeOutlinedButton(QStringLiteral("Clear failed"), std::nullopt, content_);
    clear->setObjectName(QStringLiteral("activity-clear-failed"));
    connect(clear, &QPushButton::clicked, this, [this] {
      runGuarded(this, QStringLiteral("clear failed posts"), [this] { clearFailed(); });
    });
    column->addWidget(clear, 0, Qt::AlignLeft);
  }
  column->addSpacing(16);
  if (history.empty()) {
    auto* write = new PrimaryAction(QStringLiteral("Write your first post"), TlIcon::compose);
    write->setObjectName(QStringLiteral("activity-write-first"));
    connect(write, &QAbstractButton::clicked, this, [this] {
      runGuarded(this, QStringLiteral("start a new post"), [this] {
        startNewPostInComposer(this, services_);
        go(QStringLiteral("/compose"));
      });
    });
    auto* empty = new EmptyState(
        QStringLiteral("No posts yet"),
        discards ? QStringLiteral("Posts show up here while they go out and while a network still "
                                  "needs you. Once every network has a post, TOLVARA deletes its "
                                  "copy (Settings > Activity and history).")
                 : QStringLiteral("Everything you publish shows up here, with a live link for "
                                  "every network."),
        TlIcon::activity, write, content_);
    if (discards)
      linkSettingsPointer(empty->messageLabel(), QStringLiteral("Activity and history"),
                          [this](const QString& to) { go(to); });
    column->addWidget(empty);
    return;
  }
  std::vector<Post> matching;
  for (const auto& post : history)
    if (activityFilterMatches(filter_, post)) matching.push_back(post);
  if (matching.empty()) {
    auto* all = makeTextButton(QStringLiteral("Show all"));
    all->setObjectName(QStringLiteral("activity-show-all"));
    connect(all, &QPushButton::clicked, this, [this] { setFilter(ActivityFilter::all); });
    // Under the default retention a published post is gone from here once every network has
    // it: an empty filter says so and where to change it.
    QString why = QStringLiteral("No posts match this filter.");
    if (discards)
      why = filter_ == ActivityFilter::published
                ? QStringLiteral(
                      "Published posts do not stay here: once every network has a "
                      "post, TOLVARA deletes its copy "
                      "(Settings > Activity and history).")
                : why + QStringLiteral(
                            " Once every network has a post, TOLVARA deletes its "
                            "copy (Settings > Activity and history).");
    auto* empty =
        new EmptyState(QStringLiteral("Nothing here"), why, TlIcon::search, all, content_);
    empty->setObjectName(QStringLiteral("activity-nothing-here"));
    if (discards)
      linkSettingsPointer(empty->messageLabel(), QStringLiteral("Activity and history"),
                          [this](const QString& to) { go(to); });
    column->addWidget(empty);
    return;
  }
  for (size_t i = 0; i < matching.size(); ++i) {
    const Post& post = matching[i];
    PostCardSlot slot;
    slot.post = post;
    const QString id = QString::fromStdString(post.id);
    slot.open = [this, id] { go(QStringLiteral("/activity/post/") + id); };
    slot.menu = postMenuActions(this, services_, post, hooks_.menu);
    slot.footer = footer(post);
    if (i > 0) column->addSpacing(12);
    column->addWidget(makePostCard(services_, std::move(slot), content_));
  }
}

QWidget* ActivityScreen::buildStats(const ActivityStats& stats) {
  auto* tiles = new QWidget(content_);
  tiles->setObjectName(QStringLiteral("activity-stats"));
  auto* grid = new ResponsiveGrid(tiles, 200, 12, 4);
  const auto series = [](const std::array<double, 7>& s) {
    return std::vector<double>(s.begin(), s.end());
  };
  auto* posts =
      new ActivityStatTile(TlIcon::send, Tone::accent, stats.postsThisWeek,
                           QStringLiteral("Posts this week"), series(stats.postsPerDay), false);
  posts->setObjectName(QStringLiteral("stat-posts"));
  auto* reached =
      new ActivityStatTile(TlIcon::globe, Tone::info, stats.networksReached,
                           QStringLiteral("Networks reached"), series(stats.reachedPerDay), false);
  reached->setObjectName(QStringLiteral("stat-reached"));
  auto* waiting =
      new ActivityStatTile(TlIcon::bell, stats.waiting > 0 ? Tone::warning : Tone::neutral,
                           stats.waiting, QStringLiteral("Waiting for you"), {}, stats.waiting > 0);
  waiting->setObjectName(QStringLiteral("stat-waiting"));
  connect(waiting, &ActivityStatTile::tapped, this,
          [this] { setFilter(ActivityFilter::attention); });
  auto* failed =
      new ActivityStatTile(TlIcon::error, stats.failed > 0 ? Tone::danger : Tone::neutral,
                           stats.failed, QStringLiteral("Failed"), {}, stats.failed > 0);
  failed->setObjectName(QStringLiteral("stat-failed"));
  connect(failed, &ActivityStatTile::tapped, this, [this] { setFilter(ActivityFilter::failed); });
  for (auto* tile : {posts, reached, waiting, failed}) grid->addWidget(tile);
  return tiles;
}

QWidget* ActivityScreen::buildFilters(const ActivityStats& stats) {
  auto* scroll = new QScrollArea(content_);
  scroll->setObjectName(QStringLiteral("activity-filters"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* strip = new QWidget(scroll);
  strip->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  struct Segment {
    ActivityFilter filter;
    QString label;
    QString key;
  };
  const std::vector<Segment> segments{
      {ActivityFilter::all, QStringLiteral("All"), QStringLiteral("all")},
      {ActivityFilter::attention,
       stats.waiting > 0 ? QStringLiteral("Needs you (%1)").arg(stats.waiting)
                         : QStringLiteral("Needs you"),
       QStringLiteral("attention")},
      {ActivityFilter::failed,
       stats.failed > 0 ? QStringLiteral("Failed (%1)").arg(stats.failed)
                        : QStringLiteral("Failed"),
       QStringLiteral("failed")},
      {ActivityFilter::published, QStringLiteral("Published"), QStringLiteral("published")},
  };
  const double radius = Radii::circular(18);
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& segment = segments[i];
    auto* button = new QPushButton(segment.label, strip);
    button->setObjectName(QStringLiteral("activity-filter-") + segment.key);
    button->setCheckable(true);
    button->setChecked(segment.filter == filter_);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    const bool first = i == 0;
    const bool last = i + 1 == segments.size();
    setThemedStyleSheet(button, [first, last, radius](const TlColors& tl) {
      return QStringLiteral(
                 "QPushButton { background: %1; color: %2; border: 1px solid %3;"
                 " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                 " border-top-right-radius: %5px; border-bottom-right-radius: %5px;"
                 " padding: 0 16px; font-weight: 600; %6 }"
                 " QPushButton:checked { background: %7; color: %8; border-color: %7; }")
          .arg(hexColor(tl.surface), hexColor(tl.text), hexColor(tl.borderStrong))
          .arg(first ? radius : 0)
          .arg(last ? radius : 0)
          .arg(first ? QString() : QStringLiteral("border-left: none;"))
          .arg(hexColor(tl.selectedFill()), hexColor(tl.onAccent));
    });
    const ActivityFilter filter = segment.filter;
    connect(button, &QPushButton::clicked, this, [this, filter] {
      QTimer::singleShot(0, this, [this, filter] {
        setFilter(filter);
        rebuild();
      });
    });
    row->addWidget(button);
  }
  row->addStretch(1);
  scroll->setWidget(strip);
  scroll->setFixedHeight(strip->sizeHint().height() + 2);
  return scroll;
}

QWidget* ActivityScreen::footer(const Post& post) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("activity-footer"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(12);
  const PublishingSequence order(services_.accounts()->items(),
                                 services_.settings().publishingOrder);
  const std::vector<PostTarget> targets = order.targets(post.targets);
  auto* chips = new QWidget(box);
  chips->setObjectName(QStringLiteral("activity-chips"));
  auto* flow = new FlowLayout(chips, 6, 6);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const auto& target : targets)
    if (auto* chip = TargetChip::make(services_, post, target, hooks_.targets, chips))
      flow->addWidget(chip);
  column->addWidget(chips);
  if (QWidget* status = makeRunStatus(services_, post.id, box)) column->addWidget(status);

  const auto& active = services_.activePublishing()->state();
  const auto running = active.find(post.id);
  if (running != active.end()) {
    const bool cancelling = running->second && running->second->isCancelled();
    auto* cancel = makeOutlinedButton(
        cancelling ? QStringLiteral("Cancelling…") : QStringLiteral("Cancel"), std::nullopt, box);
    cancel->setObjectName(QStringLiteral("activity-cancel"));
    cancel->setEnabled(!cancelling);
    const std::string id = post.id;
    connect(cancel, &QPushButton::clicked, this, [this, cancel, id] {
      cancel->setText(QStringLiteral("Cancelling…"));
      cancel->setEnabled(false);
      runGuarded(this, QStringLiteral("cancel"), [&] { cancelPublishRun(services_, id); });
    });
    column->addWidget(cancel, 0, Qt::AlignLeft);
    return box;
  }
  std::vector<std::string> awaiting;
  std::set<std::string> retry;
  bool anyCancelled = false;
  for (const auto& t : targets) {
    if (t.status == TargetStatus::awaitingHandoff) awaiting.push_back(t.accountId);
    if (needsRetry(t)) {
      retry.insert(t.accountId);
      if (t.status != TargetStatus::failed) anyCancelled = true;
    }
  }
  if (awaiting.empty() && retry.empty()) return box;
  auto* buttons = new QWidget(box);
  auto* buttonRow = new FlowLayout(buttons, 8, 8);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  if (!awaiting.empty()) {
    const int n = static_cast<int>(awaiting.size());
    auto* finish = new PrimaryAction(
        QStringLiteral("Finish %1 hand-off%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")),
        TlIcon::forward, false, buttons);
    finish->setObjectName(QStringLiteral("activity-finish-handoffs"));
    const std::string id = post.id;
    connect(finish, &QAbstractButton::clicked, this, [this, id, awaiting] {
      runGuarded(this, QStringLiteral("finish the hand-offs"),
                 [&] { runHandoffs(this, services_, id, awaiting); });
    });
    buttonRow->addWidget(finish);
  }
  if (!retry.empty()) {
    auto* again =
        makeOutlinedButton(anyCancelled ? QStringLiteral("Retry") : QStringLiteral("Retry failed"),
                           std::nullopt, buttons);
    again->setObjectName(QStringLiteral("activity-retry"));
    const Post copy = post;
    connect(again, &QPushButton::clicked, this, [this, copy, retry] {
      runGuarded(this, QStringLiteral("publish"),
                 [&] { publishStoredPost(this, services_, copy, retry); });
    });
    buttonRow->addWidget(again);
  }
  column->addWidget(buttons);
  return box;
}

}  // namespace tolvara
