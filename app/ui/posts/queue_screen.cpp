#include "ui/posts/queue_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <map>

#include "platform/desktop_integration.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/open_in_composer.h"
#include "ui/posts/post_card_slot.h"
#include "ui/posts/post_page_rebuild.h"
#include "widgets/buttons.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {

QString queuePlural(int n, const QString& one, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QDate queueDayOfPost(const Post& post) {
  return dayOf(toDateTime(*post.scheduledAt));
}

// The dot and line of the agenda's timeline beside one row.
class QueueTimelineMark : public QWidget {
 public:
  QueueTimelineMark(bool soon, bool last, QWidget* parent)
      : QWidget(parent), soon_(soon), last_(last) {
    setFixedWidth(32);
    setObjectName(soon ? QStringLiteral("queue-dot-soon") : QStringLiteral("queue-dot"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cx = 15.5;
    if (!last_) {
      p.setPen(Qt::NoPen);
      p.setBrush(tl.border);
      p.drawRect(QRectF(cx - 1, 27, 2, height() - 27));
    }
    p.setPen(QPen(tl.accent, 2));
    p.setBrush(soon_ ? tl.accent : tl.surface);
    p.drawEllipse(QRectF(cx - 4.5, 16, 9, 9));
  }

 private:
  bool soon_;
  bool last_;
};

}  // namespace

QString queueDayName(const QDate& day) {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(day, QStringLiteral("dddd, MMMM d"));
}

QString queueKeepRunningNote(bool trayAvailable, bool closesToTray) {
  if (trayAvailable && closesToTray)
    return QStringLiteral("Keep TOLVARA running (it lives in the tray) and posts go out on time.");
  if (trayAvailable)
    return QStringLiteral(
        "Posts go out on time while TOLVARA runs. Closing the window quits it; to keep it "
        "running in the tray, turn that on in Settings.");
  return QStringLiteral(
      "Posts go out on time while TOLVARA runs. This desktop shows no tray, so closing the "
      "window quits it: minimise the window instead.");
}

QString queueEmptyMessage(bool staysInTray) {
  return staysInTray ? QStringLiteral(
                           "Write a post and pick a time. TOLVARA sends it to every network on "
                           "schedule, even while it sits in your tray.")
                     : QStringLiteral(
                           "Write a post and pick a time. TOLVARA sends it to every network on "
                           "schedule while it runs.");
}

bool queueSoon(const QDateTime& at, const QDateTime& now) {
  return now.secsTo(at) < 60 * 60;
}

QueueDayCell::QueueDayCell(const QDate& day, int count, bool today, bool selected, bool compact,
                           QWidget* parent)
    : QAbstractButton(parent),
      day_(day),
      count_(count),
      today_(today),
      selected_(selected),
      compact_(compact) {
  setObjectName(QStringLiteral("queue-day-") + day.toString(Qt::ISODate));
  setCursor(Qt::PointingHandCursor);
  setToolTip(queueDayName(day) + QStringLiteral(": ") +
             (count == 0 ? QStringLiteral("nothing scheduled")
                         : QString::number(count) + QStringLiteral(" scheduled")));
  setAccessibleName(toolTip());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QueueDayCell::sizeHint() const {
  const Theme& theme = currentTheme();
  const QFontMetrics small(theme.text.labelSmall.font());
  const QFontMetrics title(theme.text.titleMedium.font());
  return {44, 12 + small.height() + 4 + title.height() + 4 + 6 + 12};
}

QSize QueueDayCell::minimumSizeHint() const {
  return {24, sizeHint().height()};
}

void QueueDayCell::paintEvent(QPaintEvent*) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = Radii::circular(14);
  const QColor fill = tl.selectedFill();
  if (selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
  } else if (today_) {
    QColor border = fill;
    border.setAlphaF(0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
  }
  const QColor ink = selected_ ? tl.onAccent : today_ ? tl.accent : tl.text;
  QFont weekdayFont = theme.text.labelSmall.font();
  weekdayFont.setLetterSpacing(QFont::AbsoluteSpacing, compact_ ? 0 : 1);
  const QFontMetrics wm(weekdayFont);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QString weekday = compact_ ? english.toString(day_, QStringLiteral("ddd")).left(1)
                                   : english.toString(day_, QStringLiteral("ddd"));
  QColor weekdayInk = ink;
  if (selected_) weekdayInk.setAlphaF(0.7);
  double y = 12;
  p.setFont(weekdayFont);
  p.setPen(weekdayInk);
  p.drawText(QRectF(0, y, width(), wm.height()), Qt::AlignHCenter | Qt::AlignVCenter, weekday);
  y += wm.height() + 4;
  const QFont dayFont = theme.text.titleMedium.font();
  const QFontMetrics dm(dayFont);
  p.setFont(dayFont);
  p.setPen(ink);
  p.drawText(QRectF(0, y, width(), dm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
             QString::number(day_.day()));
  y += dm.height() + 4;
  const int n = dots();
  if (n > 0) {
    const double step = 5 + 3;  // 1.5 on each side of a 5-wide dot
    const double start = width() / 2.0 - n * step / 2.0 + 1.5;
    p.setPen(Qt::NoPen);
    p.setBrush(selected_ ? tl.onAccent : tl.accent);
    for (int i = 0; i < n; ++i) p.drawEllipse(QRectF(start + i * step, y + 0.5, 5, 5));
  }
  // On the selected day's accent the accent ring would not show.
  if (hasFocus() && selected_) {
    p.setPen(QPen(QColor(Qt::white), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), radius, radius);
  } else {
    paintFocusRingIfFocused(p, *this, radius);
  }
}

QueueScreen::QueueScreen(AppServices& services, QueueScreenHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      hooks_(std::move(hooks)),
      rebuilds_(new PostPageRebuild(services_, this, [this] { rebuild(); })) {
  setObjectName(QStringLiteral("queue-screen"));
  weekStart_ = now().date();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  body_ = new PageBody(980, this);
  layout->addWidget(body_);
  QVBoxLayout* column = body_->column();
  header_ = new PageHeader(QStringLiteral("What's coming up"), {}, QStringLiteral("Queue"),
                           body_->content());
  auto* newButton = new PrimaryAction(QStringLiteral("New post"), TlIcon::compose);
  newButton->setObjectName(QStringLiteral("queue-new-post"));
  connect(newButton, &QAbstractButton::clicked, this, [this] { newPost(); });
  header_->addAction(newButton);
  column->addWidget(header_);
  column->addSpacing(12);
  auto* note = new QWidget(body_->content());
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(0, 0, 0, 0);
  noteRow->setSpacing(8);
  auto* noteIcon = new QLabel(note);
  noteIcon->setPixmap(iconPixmap(TlIcon::info, 15, currentTheme().tl.textMuted));
  auto* noteText = new QLabel(queueKeepRunningNote(trayAvailable(), closesToTray()), note);
  noteText->setObjectName(QStringLiteral("queue-tray-note"));
  noteText->setWordWrap(true);
  setTextTone(noteText, TextTone::muted);
  noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
  noteRow->addWidget(noteText, 1);
  column->addWidget(note);
  column->addSpacing(24);
  content_ = new QWidget(body_->content());
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(0);
  column->addWidget(content_);
  column->addStretch(1);

  rebuild();
}

bool QueueScreen::trayAvailable() const {
  return hooks_.trayAvailable ? hooks_.trayAvailable()
                              : DesktopIntegration::instance().trayAvailable();
}

bool QueueScreen::closesToTray() const {
  return services_.settings().minimizeToTray;
}

QDateTime QueueScreen::now() const {
  return hooks_.now ? hooks_.now() : QDateTime::currentDateTime();
}

void QueueScreen::go(const QString& location) {
  if (hooks_.menu.go) hooks_.menu.go(location);
}

void QueueScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = isCompactWidth(window() ? window()->width() : event->size().width());
  if (compact != compact_) {
    compact_ = compact;
    rebuilds_->request();
  }
}

void QueueScreen::selectDay(const QDate& day) {
  if (selected_ == day)
    selected_.reset();
  else
    selected_ = day;
  rebuild();
}

void QueueScreen::moveWeek(int days) {
  const QDate today = now().date();
  QDate next = weekStart_.addDays(days);
  if (next < today) next = today;
  if (next == weekStart_) return;
  weekStart_ = next;
  rebuild();
}

void QueueScreen::newPost() {
  runGuarded(this, QStringLiteral("start a new post"), [this] {
    startNewPostInComposer(this, services_);
    go(QStringLiteral("/compose"));
  });
}

void QueueScreen::editPost(const Post& post) {
  runGuarded(this, QStringLiteral("open the post"), [this, &post] {
    openPostInComposer(this, services_, post);
    go(QStringLiteral("/compose"));
  });
}

void QueueScreen::rebuild() {
  rebuilds_->done();
  compact_ = isCompactWidth(window() ? window()->width() : width());
  const auto& posts = services_.posts()->items();
  const std::vector<Post> scheduled = scheduledPosts(posts);
  const std::vector<Post> drafts = draftPosts(posts);
  const QDateTime current = now();
  header_->subtitleLabel()->setText(QString::number(scheduled.size()) +
                                    QStringLiteral(" scheduled · ") +
                                    queuePlural(static_cast<int>(drafts.size()),
                                                QStringLiteral("draft"), QStringLiteral("drafts")));
  header_->subtitleLabel()->show();
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  clearLayout(column);
  column->addWidget(buildWeekStrip(scheduled, current.date()));
  column->addSpacing(24);
  column->addWidget(buildAgenda(scheduled, current));
  if (!drafts.empty()) {
    column->addSpacing(16);
    column->addWidget(buildDrafts(drafts));
  }
}

QWidget* QueueScreen::buildWeekStrip(const std::vector<Post>& scheduled, const QDate& today) {
  std::map<QDate, int> counts;
  for (const auto& post : scheduled) ++counts[queueDayOfPost(post)];
  auto* strip = new QWidget(content_);
  strip->setObjectName(QStringLiteral("queue-week"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const int size = compact_ ? 30 : 38;
  auto* earlier = new ToolButton(TlIcon::back, QStringLiteral("Earlier"), size, strip);
  earlier->setObjectName(QStringLiteral("queue-earlier"));
  earlier->setEnabled(weekStart_ > today);
  connect(earlier, &QAbstractButton::clicked, this, [this] { moveWeek(-7); });
  row->addWidget(earlier, 0, Qt::AlignVCenter);
  auto* days = new QHBoxLayout;
  days->setSpacing(0);
  const double pad = compact_ ? 1.5 : 3;
  for (int i = 0; i < 7; ++i) {
    const QDate day = weekStart_.addDays(i);
    auto* holder = new QWidget(strip);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(qRound(pad), 0, qRound(pad), 0);
    auto* cell = new QueueDayCell(day, counts.contains(day) ? counts[day] : 0, day == today,
                                  selected_ == day, compact_, holder);
    connect(cell, &QAbstractButton::clicked, this, [this, day] { selectDay(day); });
    holderRow->addWidget(cell);
    days->addWidget(holder, 1);
  }
  row->addLayout(days, 1);
  auto* later = new ToolButton(TlIcon::forward, QStringLiteral("Later"), size, strip);
  later->setObjectName(QStringLiteral("queue-later"));
  connect(later, &QAbstractButton::clicked, this, [this] { moveWeek(7); });
  row->addWidget(later, 0, Qt::AlignVCenter);
  return strip;
}

QWidget* QueueScreen::buildAgenda(const std::vector<Post>& scheduled, const QDateTime& now) {
  const Theme& theme = currentTheme();
  auto* agenda = new QWidget(content_);
  agenda->setObjectName(QStringLiteral("queue-agenda"));
  auto* column = new QVBoxLayout(agenda);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (scheduled.empty()) {
    auto* write = new PrimaryAction(QStringLiteral("Write a post"), TlIcon::compose);
    write->setObjectName(QStringLiteral("queue-write-post"));
    connect(write, &QAbstractButton::clicked, this, [this] { newPost(); });
    column->addWidget(new EmptyState(QStringLiteral("Nothing scheduled yet"),
                                     queueEmptyMessage(trayAvailable() && closesToTray()),
                                     TlIcon::queue, write, agenda));
    return agenda;
  }
  std::vector<Post> visible;
  for (const auto& post : scheduled)
    if (!selected_ || queueDayOfPost(post) == *selected_) visible.push_back(post);
  if (visible.empty()) {
    column->addWidget(
        new EmptyState(QStringLiteral("Nothing on ") + queueDayName(*selected_),
                       QStringLiteral("Pick another day, or click it again to see everything."),
                       TlIcon::calendar, nullptr, agenda));
    return agenda;
  }
  // Groups in order of first appearance; the list is sorted, so earliest day first.
  std::vector<std::pair<QDate, std::vector<Post>>> groups;
  for (const auto& post : visible) {
    const QDate day = queueDayOfPost(post);
    if (groups.empty() || groups.back().first != day) groups.push_back({day, {}});
    groups.back().second.push_back(post);
  }
  const TimeFormatting time = TimeFormatting::from(services_.settings());
  for (const auto& [day, posts] : groups) {
    auto* group = new QWidget(agenda);
    group->setObjectName(QStringLiteral("queue-group-") + day.toString(Qt::ISODate));
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 20);
    groupColumn->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 12);
    heading->setSpacing(8);
    const QDateTime midnight(day, QTime(0, 0));
    TimeWordingOptions wording;
    wording.use24Hour = time.use24Hour();
    wording.now = now;
    auto* name =
        new QLabel(time.exact() ? time.date(midnight) : dayLabel(midnight, false, wording), group);
    name->setObjectName(QStringLiteral("queue-group-title"));
    name->setFont(theme.text.titleMedium.font());
    setTextTone(name, TextTone::text);
    auto* count = new QLabel(queuePlural(static_cast<int>(posts.size()), QStringLiteral("post"),
                                         QStringLiteral("posts")),
                             group);
    count->setObjectName(QStringLiteral("queue-group-count"));
    setTextTone(count, TextTone::muted);
    heading->addWidget(name);
    heading->addWidget(count);
    heading->addStretch(1);
    groupColumn->addLayout(heading);
    for (size_t i = 0; i < posts.size(); ++i)
      groupColumn->addWidget(agendaRow(posts[i], i + 1 == posts.size(), now, compact_));
    column->addWidget(group);
  }
  return agenda;
}

QWidget* QueueScreen::agendaRow(const Post& post, bool last, const QDateTime& now, bool compact) {
  auto* row = new QWidget(content_);
  row->setObjectName(QStringLiteral("queue-row-") + QString::fromStdString(post.id));
  auto* outer = new QHBoxLayout(row);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* side = new QVBoxLayout;
  side->setContentsMargins(0, 0, 0, last ? 0 : 12);
  side->setSpacing(8);
  side->addWidget(card(post));
  if (hooks_.riskNotes)
    if (QWidget* notes = hooks_.riskNotes(post, row)) side->addWidget(notes);
  if (compact) {
    outer->addLayout(side, 1);
    return row;
  }
  const QDateTime at = toDateTime(*post.scheduledAt);
  const bool soon = queueSoon(at, now);
  const TimeFormatting time = TimeFormatting::from(services_.settings());
  auto* times = new QWidget(row);
  times->setFixedWidth(72);
  auto* timesColumn = new QVBoxLayout(times);
  timesColumn->setContentsMargins(0, 14, 0, 0);
  timesColumn->setSpacing(2);
  auto* clock = new QLabel(time.clock(at), times);
  clock->setObjectName(QStringLiteral("queue-row-clock"));
  clock->setAlignment(Qt::AlignRight);
  clock->setFont(monoFont(13, 600));
  setTextTone(clock, TextTone::text);
  timesColumn->addWidget(clock);
  if (soon) {
    TimeWordingOptions wording;
    wording.use24Hour = time.use24Hour();
    wording.now = now;
    auto* relative = new QLabel(inFuture(at, wording), times);
    relative->setObjectName(QStringLiteral("queue-row-soon"));
    relative->setAlignment(Qt::AlignRight);
    setThemedStyleSheet(relative, [=](const TlColors& tl) {
      return QStringLiteral("color: %1; font-size: 11px;").arg(hexColor(tl.accent));
    });
    timesColumn->addWidget(relative);
  }
  timesColumn->addStretch(1);
  outer->addWidget(times);
  outer->addWidget(new QueueTimelineMark(soon, last, row));
  outer->addLayout(side, 1);
  return row;
}

QWidget* QueueScreen::buildDrafts(const std::vector<Post>& drafts) {
  auto* section = new QWidget(content_);
  section->setObjectName(QStringLiteral("queue-drafts"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new SectionHeader(QStringLiteral("Drafts"),
                                      QStringLiteral("Saved but not scheduled."), TlIcon::document,
                                      nullptr, section));
  auto* tiles = new QWidget(section);
  auto* grid = new ResponsiveGrid(tiles, 360, 12, 4);
  for (const auto& post : drafts) grid->addWidget(card(post));
  column->addWidget(tiles);
  return section;
}

QWidget* QueueScreen::card(const Post& post) {
  PostCardSlot slot;
  slot.post = post;
  slot.open = [this, post] { editPost(post); };
  slot.menu = postMenuActions(this, services_, post, hooks_.menu);
  return makePostCard(services_, std::move(slot), content_);
}

}  // namespace tolvara
