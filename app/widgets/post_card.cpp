#include "widgets/post_card.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtMath>

#include <algorithm>

#include "state/composer/publishing_order.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/account_avatar.h"
#include "widgets/failure_text.h"
#include "widgets/media_thumb.h"
#include "widgets/plain_text.h"
#include "widgets/schedule_summary.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr int kPostCardBodyLines = 3;
constexpr int kPostCardThumb = 56;

QFont postCardFont(double size, int weight) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(std::max(1, qRound(size)));
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

}  // namespace

namespace {

// A row of the actions menu: an 18 icon and the label, 48 high, destructive ones in danger.
class PostMenuRow : public QWidget {
 public:
  PostMenuRow(const PostMenuAction& entry, QMenu* menu, QWidgetAction* action)
      : QWidget(menu), entry_(entry), menu_(menu), action_(action) {
    setObjectName(QStringLiteral("post-menu-") + entry.value);
    setAccessibleName(entry.label);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFixedHeight(48);
    setMinimumWidth(qCeil(QFontMetricsF(postCardFont(14, 500)).horizontalAdvance(entry.label)) +
                    18 + 12 + 32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || menu_->activeAction() == action_) {
      p.setPen(Qt::NoPen);
      p.setBrush(tl.surfaceHover);
      const double r = Radii::circular(10);
      p.drawRoundedRect(QRectF(rect()), r, r);
    }
    const QColor colour = entry_.destructive ? tl.danger : tl.text;
    paintIcon(p, entry_.icon, QRectF(14, (height() - 18) / 2.0, 18, 18), colour);
    p.setFont(postCardFont(14, 500));
    p.setPen(colour);
    p.drawText(QRectF(14 + 18 + 12, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft,
               entry_.label);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos())) return;
    menu_->close();
    action_->trigger();
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  PostMenuAction entry_;
  QMenu* menu_;
  QWidgetAction* action_;
};

QToolButton* makePostActionsButton(const std::string& postId, const PostCardOptions& options,
                                   QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("post-actions-") + QString::fromStdString(postId));
  button->setToolTip(QStringLiteral("Actions"));
  button->setAccessibleName(QStringLiteral("Actions"));
  button->setAutoRaise(true);
  button->setFixedSize(34, 34);
  button->setIconSize(QSize(18, 18));
  button->setIcon(iconOf(TlIcon::more, 18, currentTheme().tl.textMuted));
  button->setPopupMode(QToolButton::InstantPopup);
  button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* menu = new QMenu(button);
  menu->setObjectName(QStringLiteral("post-menu"));
  const auto handler = options.onMenuAction;
  for (const auto& entry : options.menuActions) {
    auto* action = new QWidgetAction(menu);
    action->setText(entry.label);
    action->setDefaultWidget(new PostMenuRow(entry, menu, action));
    QObject::connect(action, &QAction::triggered, menu, [entry, handler, button] {
      // The screen's action may fail; a failure must never leave this slot.
      try {
        if (entry.action) entry.action();
        if (handler) handler(entry.value);
      } catch (...) {
        showToast(button,
                  QStringLiteral("Could not ") + entry.label.toLower() + QStringLiteral(": ") +
                      failureReason(std::current_exception()),
                  TlIcon::error);
      }
    });
    menu->addAction(action);
  }
  button->setMenu(menu);
  return button;
}

}  // namespace

QString postCardBody(const Post& post) {
  static const QRegularExpression blankRuns(
      QStringLiteral("\\n[ \\t\\r\\f\\v]*(?:\\n[ \\t\\r\\f\\v]*)+"));
  QString text = QString::fromStdString(post.text).trimmed();
  text.replace(blankRuns, QStringLiteral("\n"));
  if (!text.isEmpty()) return text;
  const auto count = post.media.size();
  if (count == 0) return QStringLiteral("(empty)");
  return QString::number(count) + QStringLiteral(" attachment") +
         (count == 1 ? QString() : QStringLiteral("s"));
}

QString postCardWhen(const Post& post, const PostCardOptions& options) {
  const auto now = options.now;
  QString when = post.status == PostStatus::scheduled && post.scheduledAt
                     ? options.time.scheduled(toDateTime(*post.scheduledAt), now)
                     : options.time.moment(toDateTime(post.updatedAt), now);
  const auto& accounts = options.accounts;
  const auto summary = scheduleSummary(
      post, options.time,
      [&accounts](const std::string& id) -> std::optional<QString> {
        for (const auto& a : accounts)
          if (a.id == id) return QString::fromStdString(a.displayName);
        return std::nullopt;
      },
      now);
  if (summary) when += QStringLiteral(" · ") + *summary;
  return when;
}

PostCard::PostCard(const Post& post, PostCardOptions options, QWidget* parent)
    : TlCard(parent), postId_(post.id) {
  const QString id = QString::fromStdString(post.id);
  setObjectName(QStringLiteral("post-card-") + id);
  const TlColors& tl = currentTheme().tl;
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 14, 14, 16);
  column_->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  const PostStatusStyle style = postStatusStyleOf(post);
  auto* pill = new StatusPill(style.label, style.tone, style.icon, true, this);
  pill->setObjectName(QStringLiteral("post-status-") + id);
  top->addWidget(pill);
  const auto ordered =
      PublishingSequence(options.accounts, options.publishingOrder).targets(post.targets);
  auto* stack = new PlatformStack(platformStackEntries(ordered, options.accounts), 22, 5, this);
  stack->setObjectName(QStringLiteral("post-networks-") + id);
  top->addWidget(stack);
  top->addStretch(1);
  if (!options.menuActions.empty()) top->addWidget(makePostActionsButton(post.id, options, this));
  column_->addLayout(top);

  if (post.title && !QString::fromStdString(*post.title).trimmed().isEmpty()) {
    auto* title = new ClampedText(QString::fromStdString(*post.title).trimmed(),
                                  postCardFont(16, 700), 2, this);
    title->setObjectName(QStringLiteral("post-title-") + id);
    column_->addWidget(title);
  }
  auto* body = new ClampedText(postCardBody(post), postCardFont(14, 400), kPostCardBodyLines, this);
  body->setObjectName(QStringLiteral("post-text-") + id);
  column_->addWidget(body);

  auto* whenRow = new QHBoxLayout;
  whenRow->setSpacing(6);
  auto* clock = new QLabel(this);
  clock->setPixmap(iconPixmap(TlIcon::schedule, 13, tl.textMuted, devicePixelRatioF()));
  clock->setFixedSize(13, 13);
  whenRow->addWidget(clock);
  auto* when = plainLabel(new QLabel(postCardWhen(post, options), this));
  when->setObjectName(QStringLiteral("post-when-") + id);
  when->setFont(postCardFont(12.5, 400));
  setTextTone(when, TextTone::muted);
  when->setWordWrap(true);
  whenRow->addWidget(when, 1);
  column_->addLayout(whenRow);

  if (!post.media.empty()) {
    auto* thumbs = new QHBoxLayout;
    thumbs->setSpacing(6);
    const int shown = std::clamp<int>(options.mediaShown, 1, static_cast<int>(post.media.size()));
    for (int i = 0; i < shown; ++i) {
      auto* thumb =
          new MediaThumb(post.media[static_cast<std::size_t>(i)], kPostCardThumb, 10.0, this);
      const int rest = static_cast<int>(post.media.size()) - shown;
      if (i == shown - 1 && rest > 0) thumb->setMoreCount(rest);
      thumbs->addWidget(thumb);
    }
    thumbs->addStretch(1);
    column_->addLayout(thumbs);
  }

  if (options.onOpen) {
    setTappable(true);
    connect(this, &TlCard::tapped, this, [this, open = options.onOpen] {
      try {
        open();
      } catch (...) {
        showToast(
            this,
            QStringLiteral("Could not open the post: ") + failureReason(std::current_exception()),
            TlIcon::error);
      }
    });
  }
}

void PostCard::addFooter(QWidget* footer) {
  footer->setParent(this);
  column_->addWidget(footer);
}

}  // namespace tolvara
