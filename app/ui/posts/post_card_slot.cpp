#include "ui/posts/post_card_slot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"

namespace tolvara {

namespace {

QString postCardText(const Post& post) {
  QString text = QString::fromStdString(post.text).trimmed();
  static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n+"));
  text.replace(blankLines, QStringLiteral("\n"));
  if (!text.isEmpty()) return text;
  if (!post.media.empty())
    return QString::number(post.media.size()) + QStringLiteral(" attachment") +
           (post.media.size() == 1 ? QString() : QStringLiteral("s"));
  return QStringLiteral("(empty)");
}

}  // namespace

QWidget* makeRunStatus(AppServices& services, const std::string& postId, QWidget* parent) {
  if (!services.activePublishing()->state().contains(postId)) return nullptr;
  auto* label = new QLabel(QStringLiteral("Posting…"), parent);
  label->setObjectName(QStringLiteral("run-status"));
  label->setStyleSheet(
      QStringLiteral("color: %1; font-size: 12px;").arg(hexColor(currentTheme().tl.info)));
  return label;
}

void openPostMenu(QWidget* anchor, const std::vector<PostMenuAction>& actions) {
  const TlColors& tl = currentTheme().tl;
  QMenu menu(anchor);
  menu.setObjectName(QStringLiteral("post-menu"));
  for (const auto& action : actions) {
    QAction* item =
        menu.addAction(iconOf(action.icon, 18, action.danger ? tl.danger : tl.text), action.label);
    item->setObjectName(action.key);
    auto run = action.run;
    QObject::connect(item, &QAction::triggered, anchor, [anchor, run] {
      // After the menu is gone, so a dialog of the action does not open over it. The card may
      // be rebuilt while the action's dialog is open, so the action is not tied to it.
      QTimer::singleShot(0, qApp, run);
    });
  }
  menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QWidget* makePostCard(PostCardSlot slot, const TimeFormatting& time, QWidget* parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* card = new TlCard(parent);
  card->setObjectName(QStringLiteral("post-card-") + QString::fromStdString(slot.post.id));
  card->setTappable(static_cast<bool>(slot.open));
  if (slot.open) QObject::connect(card, &TlCard::tapped, card, slot.open);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  const PostStatusStyle style = postStatusStyleOf(slot.post);
  head->addWidget(new StatusPill(style.label, style.tone, style.icon, true, card));
  head->addStretch(1);
  auto* more = new ToolButton(TlIcon::more, QStringLiteral("Actions"), 30, card);
  more->setObjectName(QStringLiteral("post-card-actions"));
  auto menu = slot.menu;
  QObject::connect(more, &QAbstractButton::clicked, more,
                   [more, menu] { openPostMenu(more, menu); });
  head->addWidget(more);
  column->addLayout(head);
  if (slot.post.title && !slot.post.title->empty()) {
    auto* title = new QLabel(QString::fromStdString(*slot.post.title), card);
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme.text.titleSmall.font());
    title->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
    column->addWidget(title);
  }
  auto* text = new QLabel(card);
  text->setObjectName(QStringLiteral("post-card-text"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  QString body = postCardText(slot.post);
  if (body.size() > 240) body = body.left(240) + QStringLiteral("…");
  text->setText(body);
  text->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  column->addWidget(text);
  auto* when = new QLabel(card);
  when->setObjectName(QStringLiteral("post-card-time"));
  const bool scheduled = slot.post.status == PostStatus::scheduled && slot.post.scheduledAt;
  when->setText(scheduled ? time.scheduled(toDateTime(*slot.post.scheduledAt))
                          : time.moment(toDateTime(slot.post.updatedAt)));
  when->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(hexColor(tl.textMuted)));
  column->addWidget(when);
  if (slot.footer) {
    slot.footer->setParent(card);
    column->addWidget(slot.footer);
  }
  return card;
}

}  // namespace tolvara
