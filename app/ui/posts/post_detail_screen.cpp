#include "ui/posts/post_detail_screen.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "adapters/adapter_registry.h"
#include "model/platform_descriptor.h"
#include "state/app_services.h"
#include "state/composer/post_actions.h"
#include "state/composer/publishing_order.h"
#include "state/post_retention.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/posts/post_detail_media_viewer.h"
#include "ui/posts/post_menu.h"
#include "ui/posts/post_page_rebuild.h"
#include "ui/settings/settings_links.h"
#include "ui/sheets/held_copies_dialog.h"
#include "util/cancellation_signal.h"
#include "widgets/buttons.h"
#include "widgets/external_links.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/page_layout.h"
#include "widgets/publish_progress.h"
#include "widgets/schedule_summary.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/text_highlighting.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QLabel* postDetailLabel(const QString& text, const QString& key, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// The post's text as rich text: escaped, with links, hashtags and mentions coloured.
QString postDetailTextHtml(const QString& text, const TlColors& tl) {
  QString html;
  for (const auto& span : highlightSpans(text)) {
    QString part = text.mid(span.start, span.end - span.start).toHtmlEscaped();
    part.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (!span.kind) {
      html += span.emoji
                  ? QStringLiteral("<span style=\"font-family: 'Noto Color Emoji';\">%1</span>")
                        .arg(part)
                  : part;
      continue;
    }
    const QTextCharFormat format = entityFormat(*span.kind, tl);
    html += QStringLiteral("<span style=\"color: %1;%2%3\">%4</span>")
                .arg(hexColor(format.foreground().color()),
                     format.fontUnderline() ? QStringLiteral(" text-decoration: underline;")
                                            : QString(),
                     format.fontWeight() >= 600 ? QStringLiteral(" font-weight: 600;") : QString(),
                     part);
  }
  return QStringLiteral("<div style=\"line-height: 155%;\">") + html + QStringLiteral("</div>");
}

// A thumbnail that opens the media viewer.
class PostDetailMediaButton : public QAbstractButton {
 public:
  PostDetailMediaButton(QWidget* thumb, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(thumb->size());
    thumb->setParent(this);
    thumb->move(0, 0);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

PostDetailScreen::PostDetailScreen(AppServices& services, QString postId, PostDetailHooks hooks,
                                   QWidget* parent)
    : QWidget(parent), services_(services), postId_(std::move(postId)), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("post-detail-screen"));
  if (!hooks_.openAddress) hooks_.openAddress = [](const QString& a) { return openWebAddress(a); };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  body_ = new PageBody(860, this);
  layout->addWidget(body_);
  rebuilds_ = new PostPageRebuild(services_, this, [this] { rebuild(); });
  rebuilds_->follow(services_.activePublishing());
  rebuilds_->follow(services_.publishProgress());
  rebuilds_->follow(&ThemeHost::instance());
  rebuild();
}

PostMenuHooks PostDetailScreen::menuHooks() const {
  PostMenuHooks menu = hooks_.menu;
  if (!menu.go) menu.go = hooks_.go;
  return menu;
}

void PostDetailScreen::rebuild() {
  rebuilds_->done();
  QVBoxLayout* column = body_->column();
  clearLayout(column);
  const Theme& theme = currentTheme();

  auto* back = makeTextButton(QStringLiteral("Activity"), std::nullopt, body_->content());
  back->setObjectName(QStringLiteral("post-detail-back"));
  back->setIcon(iconOf(TlIcon::back, 18, theme.tl.textMuted));
  setTextTone(back, TextTone::muted);
  connect(back, &QPushButton::clicked, this, [this] {
    if (hooks_.stepBackTo) hooks_.stepBackTo(QStringLiteral("/activity"));
  });
  column->addWidget(back, 0, Qt::AlignLeft);
  column->addSpacing(12);

  const auto& posts = services_.posts()->state();
  if (!posts.loaded) {
    auto* spinner = new PostDetailSpinner(28, body_->content());
    spinner->setObjectName(QStringLiteral("post-detail-loading"));
    column->addSpacing(80);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return;
  }
  const auto post = services_.posts()->byId(postId_.toStdString());
  if (!post && finished_ && isPostComplete(*finished_, services_.clock()()) &&
      services_.settings().publishedPostRetention == PublishedPostRetention::discardOnCompletion) {
    // An action of this page finished the post and the retention let it go: say how it went.
    buildFinished(column, *finished_);
    return;
  }
  if (!post) {
    auto* gone = new EmptyState(
        QStringLiteral("This post is no longer in TOLVARA"),
        QStringLiteral("It was deleted, by you or because every network has it (Settings > "
                       "Activity and history)."),
        std::nullopt, nullptr, body_->content());
    gone->setObjectName(QStringLiteral("post-detail-gone"));
    linkSettingsPointer(gone->messageLabel(), QStringLiteral("Activity and history"),
                        [this](const QString& to) {
                          if (hooks_.go) hooks_.go(to);
                        });
    column->addSpacing(56);
    column->addWidget(gone);
    column->addStretch(1);
    return;
  }
  buildPost(column, *post);
  column->addSpacing(32);
  buildTargets(column, *post);
  column->addSpacing(16);
  buildActions(column, *post);
  column->addStretch(1);
}

void PostDetailScreen::buildFinished(QVBoxLayout* column, const Post& post) {
  const auto reached =
      std::count_if(post.targets.begin(), post.targets.end(), [](const PostTarget& t) {
        return t.status == TargetStatus::published || t.status == TargetStatus::handedOff;
      });
  auto* notice = new TlCard(body_->content());
  notice->setObjectName(QStringLiteral("post-detail-finished"));
  auto* layout = new QHBoxLayout(notice);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(12);
  auto* pill =
      new StatusPill(QStringLiteral("Posted"), Tone::success, TlIcon::check, false, notice);
  layout->addWidget(pill, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = postDetailLabel(
      QStringLiteral("Posted to %1 %2")
          .arg(reached)
          .arg(reached == 1 ? QStringLiteral("network") : QStringLiteral("networks")),
      QStringLiteral("post-detail-finished-title"), notice);
  title->setFont(currentTheme().text.titleMedium.font());
  texts->addWidget(title);
  auto* message = postDetailLabel(
      QStringLiteral("Every network has it now, so TOLVARA deleted its own copy (Settings > "
                     "Activity and history). This is the last look at it."),
      QStringLiteral("post-detail-finished-message"), notice);
  message->setProperty("tlRole", QStringLiteral("muted"));
  linkSettingsPointer(message, QStringLiteral("Activity and history"), [this](const QString& to) {
    if (hooks_.go) hooks_.go(to);
  });
  texts->addWidget(message);
  layout->addLayout(texts, 1);
  column->addWidget(notice);
  column->addSpacing(16);
  buildPost(column, post);
  column->addSpacing(32);
  buildTargets(column, post, true);
  column->addStretch(1);
}

void PostDetailScreen::buildPost(QVBoxLayout* column, const Post& post) {
  const Theme& theme = currentTheme();
  const TimeFormatting time = TimeFormatting::from(services_.settingsNotifier()->state());
  auto* card = new TlCard(body_->content());
  card->setObjectName(QStringLiteral("post-detail-card"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(0);

  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(12);
  const PostStatusStyle style = postStatusStyleOf(post);
  auto* pill = new StatusPill(style.label, style.tone, style.icon, false, card);
  pill->setObjectName(QStringLiteral("post-detail-status"));
  statusRow->addWidget(pill);
  const auto networkOf = [this](const std::string& accountId) -> std::optional<QString> {
    const auto account = services_.accounts()->byId(accountId);
    if (!account) return std::nullopt;
    const auto descriptor = services_.registry()
                                ? services_.registry()->descriptor(account->platformId)
                                : std::optional<PlatformDescriptor>{};
    return QString::fromStdString(descriptor && !descriptor->displayName.empty()
                                      ? descriptor->displayName
                                      : account->displayName);
  };
  QString when;
  const auto moment = [&](Timestamp at) { return time.moment(toDateTime(at)); };
  switch (post.status) {
    case PostStatus::scheduled:
      if (const auto summary = scheduleSummary(post, time, networkOf)) {
        when = *summary;
      } else if (post.scheduledAt) {
        when = QStringLiteral("Scheduled for ") + time.scheduled(toDateTime(*post.scheduledAt));
      } else {
        when = QStringLiteral("Posted ") + moment(post.updatedAt);
      }
      break;
    case PostStatus::draft:
      when = QStringLiteral("Draft · edited ") + moment(post.updatedAt);
      break;
    case PostStatus::publishing:
      when = QStringLiteral("Started ") + moment(post.updatedAt);
      break;
    case PostStatus::failed:
      when = QStringLiteral("Last tried ") + moment(post.updatedAt);
      break;
    case PostStatus::cancelled:
      when = QStringLiteral("Cancelled ") + moment(post.updatedAt);
      break;
    default:
      when = QStringLiteral("Posted ") + moment(post.updatedAt);
      break;
  }
  auto* whenLabel = postDetailLabel(when, QStringLiteral("post-detail-when"), card);
  whenLabel->setProperty("tlRole", QStringLiteral("muted"));
  statusRow->addWidget(whenLabel, 1);
  layout->addLayout(statusRow);

  if (services_.activePublishing()->state().contains(post.id)) {
    layout->addSpacing(12);
    auto* status = new PublishRunStatus(services_, post.id, card);
    status->setObjectName(QStringLiteral("post-detail-run-status"));
    layout->addWidget(status);
  }
  layout->addSpacing(16);
  if (post.title && !post.title->empty()) {
    auto* title = postDetailLabel(QString::fromStdString(*post.title),
                                  QStringLiteral("post-detail-title"), card);
    title->setFont(theme.text.titleLarge.font());
    layout->addWidget(title);
    layout->addSpacing(8);
  }
  if (post.contentWarning && !post.contentWarning->empty()) {
    auto* warning =
        new StatusPill(QStringLiteral("CW: ") + QString::fromStdString(*post.contentWarning),
                       Tone::warning, std::nullopt, false, card);
    warning->setObjectName(QStringLiteral("post-detail-cw"));
    layout->addWidget(warning, 0, Qt::AlignLeft);
    layout->addSpacing(8);
  }
  const QString text = QString::fromStdString(post.text);
  auto* body = new QLabel(card);
  body->setObjectName(QStringLiteral("post-detail-text"));
  body->setWordWrap(true);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (text.isEmpty()) {
    body->setTextFormat(Qt::PlainText);
    body->setText(QStringLiteral("(no text)"));
    body->setProperty("tlRole", QStringLiteral("muted"));
  } else {
    body->setTextFormat(Qt::RichText);
    body->setText(postDetailTextHtml(text, theme.tl));
  }
  body->setFont(theme.text.bodyLarge.font());
  layout->addWidget(body);

  if (!post.media.empty()) {
    layout->addSpacing(12);
    auto* media = new QWidget(card);
    media->setObjectName(QStringLiteral("post-detail-media"));
    auto* flow = new FlowLayout(media, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& item : post.media) {
      auto* thumb = new MediaThumb(item, 120, std::nullopt, media);
      thumb->setFixedSize(120, 120);  // a sound file too takes a square here
      auto* button = new PostDetailMediaButton(thumb, media);
      button->setObjectName(QStringLiteral("post-detail-media-") + QString::fromStdString(item.id));
      connect(button, &QAbstractButton::clicked, this,
              [this, item] { showPostMediaViewer(this, services_, item); });
      flow->addWidget(button);
    }
    layout->addWidget(media);
  }
  if ((post.link && !post.link->empty()) || !post.tags.empty()) {
    layout->addSpacing(12);
    auto* pills = new QWidget(card);
    pills->setObjectName(QStringLiteral("post-detail-pills"));
    auto* flow = new FlowLayout(pills, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    if (post.link && !post.link->empty()) {
      auto* link = new StatusPill(QString::fromStdString(*post.link), Tone::info, TlIcon::link,
                                  false, pills);
      link->setObjectName(QStringLiteral("post-detail-link"));
      flow->addWidget(link);
    }
    for (const auto& tag : post.tags) {
      auto* pill = new StatusPill(QStringLiteral("#") + QString::fromStdString(tag), Tone::accent,
                                  std::nullopt, false, pills);
      pill->setObjectName(QStringLiteral("post-detail-tag-") + QString::fromStdString(tag));
      flow->addWidget(pill);
    }
    layout->addWidget(pills);
  }
  column->addWidget(card);
}

void PostDetailScreen::buildTargets(QVBoxLayout* column, const Post& post, bool gone) {
  const auto accounts = services_.accounts()->state().items;
  const std::vector<PostTarget> targets =
      PublishingSequence(accounts, services_.settingsNotifier()->state().publishingOrder)
          .targets(post.targets);

  const auto n = targets.size();
  auto* networks =
      new SectionHeader(QStringLiteral("Networks"),
                        QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("destination")
                                                                  : QStringLiteral("destinations")),
                        std::nullopt, nullptr, body_->content());
  networks->setObjectName(QStringLiteral("post-detail-networks"));
  column->addWidget(networks);
  column->addSpacing(12);

  auto* card = new TlCard(body_->content());
  card->setObjectName(QStringLiteral("post-detail-targets"));
  auto* list = new QVBoxLayout(card);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  const bool running = services_.activePublishing()->state().contains(post.id);
  const auto progress = services_.publishProgress()->of(post.id);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& target = targets[i];
    if (i > 0) {
      auto* divider = new QFrame(card);
      divider->setFixedHeight(1);
      setThemedStyleSheet(divider, [=](const TlColors& tl) {
        return QStringLiteral("background: %1;").arg(hexColor(tl.divider));
      });
      list->addWidget(divider);
    }
    PostDetailRowContext context;
    context.account = services_.accounts()->byId(target.accountId);
    if (context.account) {
      const auto descriptor = services_.registry()
                                  ? services_.registry()->descriptor(context.account->platformId)
                                  : std::optional<PlatformDescriptor>{};
      if (descriptor && !descriptor->displayName.empty()) {
        context.network = QString::fromStdString(descriptor->displayName);
      } else {
        context.network = QString::fromStdString(context.account->displayName);
      }
    }
    if (progress) {
      for (const auto& entry : progress->targets) {
        if (entry.accountId == target.accountId && !entry.outcome) context.live = entry;
      }
      context.liveAt = progress->at;
    }
    context.postRunning = running;
    context.gone = gone;
    context.finished = [this](const Post& left) {
      if (left.id == postId_.toStdString()) finished_ = left;
    };
    context.state = rows_[target.accountId];
    context.openAddress = hooks_.openAddress;
    const std::string accountId = target.accountId;
    context.runAction = [this, accountId](auto run) { runRowAction(accountId, std::move(run)); };
    context.setDetailsOpen = [this, accountId](bool open) {
      rows_[accountId].detailsOpen = open;
      rebuilds_->request();
    };
    list->addWidget(new PostDetailTargetRow(services_, post, target, std::move(context), card));
  }
  column->addWidget(card);
}

void PostDetailScreen::runRowAction(
    const std::string& accountId,
    std::function<void(std::function<void(std::exception_ptr)>)> run) {
  if (rows_[accountId].busy) return;
  rows_[accountId].busy = true;
  rebuilds_->request();
  QPointer<PostDetailScreen> self(this);
  const auto finished = [self, accountId](std::exception_ptr error) {
    if (!self) return;
    self->rows_[accountId].busy = false;
    self->rebuilds_->request();
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const HeldCopiesException& held) {
      showHeldCopiesDialog(self, held);
    } catch (...) {
      showToast(self, QStringLiteral("Could not do that: ") + failureReason(error), TlIcon::error);
    }
  };
  try {
    run(finished);
  } catch (...) {
    finished(std::current_exception());
  }
}

void PostDetailScreen::buildActions(QVBoxLayout* column, const Post& post) {
  auto* actions = new QWidget(body_->content());
  actions->setObjectName(QStringLiteral("post-detail-actions"));
  auto* flow = new FlowLayout(actions, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  const auto& active = services_.activePublishing()->state();
  if (const auto run = active.find(post.id); run != active.end()) {
    const bool cancelling = run->second && run->second->isCancelled();
    auto* cancel = makeOutlinedButton(
        cancelling ? QStringLiteral("Cancelling…") : QStringLiteral("Cancel publishing"),
        std::nullopt, actions);
    cancel->setObjectName(QStringLiteral("post-detail-cancel"));
    cancel->setEnabled(!cancelling);
    const std::string postId = post.id;
    connect(cancel, &QPushButton::clicked, this, [this, postId] {
      try {
        cancelPublishRun(services_, postId);
      } catch (...) {
        showToast(this,
                  QStringLiteral("Could not cancel: ") + failureReason(std::current_exception()),
                  TlIcon::error);
      }
      rebuilds_->request();
    });
    flow->addWidget(cancel);
  } else {
    for (auto& entry : postMenuActions(this, services_, post, menuHooks())) {
      if (entry.destructive) continue;
      auto* button = makeOutlinedButton(entry.label, entry.icon, actions);
      button->setObjectName(QStringLiteral("post-detail-menu-") + entry.value);
      connect(button, &QPushButton::clicked, this, [this, run = entry.action] {
        try {
          if (run) run();
        } catch (...) {
          showToast(this,
                    QStringLiteral("Could not do that: ") + failureReason(std::current_exception()),
                    TlIcon::error);
        }
      });
      flow->addWidget(button);
    }
    auto* remove = makeOutlinedButton(QStringLiteral("Delete"), TlIcon::clear, actions, true);
    remove->setObjectName(QStringLiteral("post-detail-delete"));
    connect(remove, &QPushButton::clicked, this, [this, post] {
      QPointer<PostDetailScreen> self(this);
      try {
        confirmDeletePost(
            this, services_, post,
            [self](bool deleted) {
              if (self && deleted && self->hooks_.stepBackTo)
                self->hooks_.stepBackTo(QStringLiteral("/activity"));
            },
            menuHooks());
      } catch (...) {
        if (self) {
          showToast(self,
                    QStringLiteral("Could not delete the post: ") +
                        failureReason(std::current_exception()),
                    TlIcon::error);
        }
      }
    });
    flow->addWidget(remove);
  }
  column->addWidget(actions);
}

}  // namespace tolvara
