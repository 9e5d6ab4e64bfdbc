#include "ui/posts/post_detail_target_row.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "model/post_placement.h"
#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/posts/post_detail_rules.h"
#include "ui/posts/target_chip.h"
#include "widgets/account_avatar.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/publish_progress.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/target_status_look.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

PostDetailSpinner::PostDetailSpinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  startTimer(16);
}

void PostDetailSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(currentTheme().tl.accent, 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
}

void PostDetailSpinner::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 8) % 360;
  update();
}

namespace {

QLabel* detailRowLabel(const QString& text, const QString& key, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

void PostDetailTargetRow::addSentence(QVBoxLayout* column, const QString& text, const QString& key,
                                      bool danger) {
  column->addSpacing(4);
  auto* label = detailRowLabel(text, key, this);
  if (danger) {
    setTextTone(label, TextTone::danger);
  } else {
    label->setProperty("tlRole", QStringLiteral("muted"));
  }
  column->addWidget(label);
}

PostDetailTargetRow::PostDetailTargetRow(AppServices& services, const Post& post,
                                         const PostTarget& target, PostDetailRowContext context,
                                         QWidget* parent)
    : QWidget(parent) {
  const QString id = QString::fromStdString(target.accountId);
  setObjectName(QStringLiteral("post-detail-target-") + id);
  const Theme& theme = currentTheme();
  const TimeFormatting time = TimeFormatting::from(services.settingsNotifier()->state());
  const bool live = context.live && context.live->stage.has_value();
  const QString networkOrThe = context.network.value_or(QStringLiteral("the network"));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  outer->setSpacing(0);

  // Header: the account, the state, and the sentences that explain it.
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  if (context.account) {
    header->addWidget(new AccountAvatar(*context.account, 38, true, this), 0, Qt::AlignTop);
  } else {
    auto* generic = new QLabel(this);
    generic->setFixedSize(38, 38);
    generic->setAlignment(Qt::AlignCenter);
    generic->setPixmap(iconPixmap(TlIcon::users, 22, theme.tl.textMuted, devicePixelRatioF()));
    setThemedStyleSheet(generic, [=](const TlColors& tl) {
      return QStringLiteral("background: %1; border-radius: %2px;")
          .arg(hexColor(tl.surfaceSunken))
          .arg(qRound(Radii::circular(19)));
    });
    header->addWidget(generic, 0, Qt::AlignTop);
  }
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  auto* titleRow = new QWidget(this);
  auto* titleFlow = new FlowLayout(titleRow, 8, 4);
  titleFlow->setContentsMargins(0, 0, 0, 0);
  auto* name = detailRowLabel(context.network.value_or(QStringLiteral("Removed account")),
                              QStringLiteral("post-detail-network-") + id, titleRow);
  name->setWordWrap(false);
  name->setFont(theme.text.titleSmall.font());
  titleFlow->addWidget(name);
  const TargetStatusLook chip = targetStatusLook(live ? TargetStatus::publishing : target.status);
  auto* pill = new StatusPill(chip.label, chip.tone, std::nullopt, true, titleRow);
  pill->setObjectName(QStringLiteral("post-detail-status-") + id);
  titleFlow->addWidget(pill);
  column->addWidget(titleRow);
  if (context.account) {
    const std::string who = context.account->handle && !context.account->handle->empty()
                                ? *context.account->handle
                                : context.account->displayName;
    auto* handle = detailRowLabel(QString::fromStdString(who),
                                  QStringLiteral("post-detail-handle-") + id, this);
    handle->setProperty("tlRole", QStringLiteral("muted"));
    column->addWidget(handle);
  }
  if (!live) {
    if (const auto line = targetTimeLine(post, target)) {
      addSentence(column, line->first + QLatin1Char(' ') + time.moment(toDateTime(line->second)),
                  QStringLiteral("post-detail-time-") + id);
    }
  } else {
    column->addSpacing(4);
    auto* line = new TargetProgressLine(*context.live, context.liveAt, systemClock, this);
    line->setObjectName(QStringLiteral("post-detail-progress-") +
                        QString::fromStdString(context.live->accountId));
    column->addWidget(line);
  }
  const auto& result = target.result;
  if (target.status == TargetStatus::awaitingHandoff && target.handoffNote &&
      !target.handoffNote->empty()) {
    column->addSpacing(2);
    addSentence(column, QString::fromStdString(*target.handoffNote),
                QStringLiteral("post-detail-handoff-note-") + id);
  }
  const bool errorShown = !live && result && result->error.has_value();
  if (result && result->notice && !errorShown) {
    column->addSpacing(2);
    addSentence(column, QString::fromStdString(*result->notice),
                QStringLiteral("post-detail-notice-") + id);
  }
  if (errorShown) {
    column->addSpacing(2);
    addSentence(column, cleanFailureText(result->error->message),
                QStringLiteral("post-detail-error-") + id, true);
  }
  if (target.canResume()) {
    addSentence(column,
                liveCountOpening(target) + QStringLiteral(" already live on ") + networkOrThe +
                    QStringLiteral(". Retry posts only the rest."),
                QStringLiteral("post-detail-resume-") + id);
  } else if (target.isPartlyLive()) {
    addSentence(column,
                QStringLiteral("Part of this is already live on ") + networkOrThe +
                    QStringLiteral(", so TOLVARA does not post it again. Post what is missing "
                                   "again as a new post."),
                QStringLiteral("post-detail-partly-live-") + id);
  }
  if (target.status == TargetStatus::heldByPlatform) {
    const auto at = result && result->scheduledFor ? result->scheduledFor
                    : target.overrides.scheduledAt ? target.overrides.scheduledAt
                                                   : post.scheduledAt;
    addSentence(column,
                context.network.value_or(QStringLiteral("The platform")) +
                    QStringLiteral(" holds this post and publishes it itself on ") +
                    (at ? time.exactTime(toDateTime(*at)) : QString()) +
                    QStringLiteral(", even if this device is off. Editing or deleting the post "
                                   "here takes it back."),
                QStringLiteral("post-detail-held-") + id);
  }
  if (result && !result->seriesRemoteIds.empty()) {
    addSentence(column,
                QStringLiteral("Posted as %1 posts, one after the other")
                    .arg(result->seriesRemoteIds.size() + 1),
                QStringLiteral("post-detail-series-") + id);
  }
  if (result && !result->threadRemoteIds.empty()) {
    addSentence(column,
                QStringLiteral("Posted as a %1-part thread").arg(result->threadRemoteIds.size()),
                QStringLiteral("post-detail-thread-") + id);
  }
  if (result && !result->additionalRemoteIds.empty()) {
    addSentence(column,
                copiesLabel(placementOfExtra(target.overrides.extra),
                            static_cast<int>(result->additionalRemoteIds.size())),
                QStringLiteral("post-detail-copies-") + id);
  }
  if (target.attempts > 1) {
    column->addSpacing(4);
    auto* attempts = detailRowLabel(QStringLiteral("%1 attempts").arg(target.attempts),
                                    QStringLiteral("post-detail-attempts-") + id, this);
    attempts->setProperty("tlRole", QStringLiteral("muted"));
    QFont small = attempts->font();
    small.setPixelSize(11);
    attempts->setFont(small);
    column->addWidget(attempts);
  }
  header->addLayout(column, 1);
  if (context.state.busy) header->addWidget(new PostDetailSpinner(18, this), 0, Qt::AlignTop);
  outer->addLayout(header);

  // The actions this state allows.
  auto* buttons = new QWidget(this);
  auto* flow = new FlowLayout(buttons, 8, 8);
  flow->setContentsMargins(50, 8, 0, 0);
  const auto add = [&](QPushButton* button, const QString& key) {
    button->setObjectName(key + id);
    button->setEnabled(!context.state.busy);
    flow->addWidget(button);
  };
  const std::string postId = post.id;
  const std::string accountId = target.accountId;
  auto* actions = services.composer()->actions();
  if (target.status == TargetStatus::published && result && result->remoteUrl) {
    auto* open = makeTextButton(QStringLiteral("Open"), TlIcon::external, buttons);
    add(open, QStringLiteral("post-detail-open-"));
    const QString address = QString::fromStdString(*result->remoteUrl);
    connect(open, &QPushButton::clicked, this, [this, address, open = context.openAddress] {
      if (!open(address)) {
        showToast(this, QStringLiteral("Could not open ") + address, TlIcon::error);
      }
    });
  }
  // What an action leaves behind is told to the page, which shows it even when the post is gone.
  const auto told = [finished = context.finished](auto done) {
    return [done, finished](std::optional<Post> stored, std::exception_ptr error) {
      if (stored && finished) finished(*stored);
      done(error);
    };
  };
  if (target.status == TargetStatus::awaitingHandoff && !context.gone) {
    auto* handoff = makeFilledButton(QStringLiteral("Hand off now"), std::nullopt, buttons);
    add(handoff, QStringLiteral("post-detail-handoff-"));
    connect(handoff, &QPushButton::clicked, this,
            [run = context.runAction, actions, postId, accountId, told] {
              run([actions, postId, accountId, told](auto done) {
                actions->runHandoff(postId, accountId, told(done));
              });
            });
    auto* mark = makeTextButton(QStringLiteral("Mark as posted"), std::nullopt, buttons);
    add(mark, QStringLiteral("post-detail-mark-posted-"));
    connect(mark, &QPushButton::clicked, this,
            [run = context.runAction, actions, postId, accountId, told] {
              run([actions, postId, accountId, told](auto done) {
                actions->markHandedOff(postId, accountId, true, told(done));
              });
            });
  }
  if (target.status == TargetStatus::handedOff && !context.gone) {
    auto* unmark = makeTextButton(QStringLiteral("Mark as not posted"), std::nullopt, buttons);
    add(unmark, QStringLiteral("post-detail-mark-not-posted-"));
    connect(
        unmark, &QPushButton::clicked, this, [run = context.runAction, actions, postId, accountId] {
          run([actions, postId, accountId](auto done) {
            actions->markHandedOff(postId, accountId, false,
                                   [done](std::optional<Post>, std::exception_ptr e) { done(e); });
          });
        });
  }
  if (needsRetry(target) && !context.postRunning && !context.gone) {
    auto* retry = makeOutlinedButton(QStringLiteral("Retry"), std::nullopt, buttons);
    add(retry, QStringLiteral("post-detail-retry-"));
    connect(retry, &QPushButton::clicked, this,
            [run = context.runAction, actions, postId, accountId, told] {
              run([actions, postId, accountId, told](auto done) {
                PublishExistingOptions options;
                options.accountIds = std::set<std::string>{accountId};
                // The row shows the error, "check before retrying" when it was not confirmed.
                options.resendUnconfirmed = true;
                actions->publishExisting(postId, options, told(done));
              });
            });
  }
  if (flow->count() > 0) {
    outer->addWidget(buttons);
  } else {
    delete buttons;
  }

  // The technical details of the error shown.
  if (errorShown) {
    const PublishError error = *result->error;
    auto* toggle = makeTextButton(QStringLiteral("Technical details"), std::nullopt, this);
    toggle->setObjectName(QStringLiteral("post-detail-details-") + id);
    toggle->setIcon(iconOf(context.state.detailsOpen ? TlIcon::chevronUp : TlIcon::chevronDown, 18,
                           theme.tl.textMuted));
    setTextTone(toggle, TextTone::muted);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(42, 4, 0, 0);
    toggleRow->addWidget(toggle, 0, Qt::AlignLeft);
    outer->addLayout(toggleRow);
    connect(toggle, &QPushButton::clicked, this,
            [set = context.setDetailsOpen, open = context.state.detailsOpen] { set(!open); });
    if (context.state.detailsOpen) {
      auto* well = new TlWell(false, this);
      well->setObjectName(QStringLiteral("post-detail-details-well-") + id);
      auto* row = new QHBoxLayout(well);
      row->setContentsMargins(12, 12, 12, 12);
      row->setSpacing(8);
      auto* text = detailRowLabel(errorDetailsShown(error),
                                  QStringLiteral("post-detail-details-text-") + id, well);
      text->setFont(monoFont(11.5));
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      row->addWidget(text, 1);
      auto* copy = new ToolButton(TlIcon::copy, QStringLiteral("Copy details"), 32, well);
      copy->setObjectName(QStringLiteral("post-detail-copy-details-") + id);
      connect(copy, &QAbstractButton::clicked, this,
              [error] { QGuiApplication::clipboard()->setText(errorDetailsCopied(error)); });
      row->addWidget(copy, 0, Qt::AlignTop);
      auto* indent = new QHBoxLayout;
      indent->setContentsMargins(50, 8, 0, 0);
      indent->addWidget(well);
      outer->addLayout(indent);
    }
  }
}

}  // namespace tolvara
