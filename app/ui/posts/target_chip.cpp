#include "ui/posts/target_chip.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "adapters/adapter_registry.h"
#include "http/safe_details.h"
#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/posts/post_menu.h"
#include "ui/sheets/held_copies_dialog.h"
#include "widgets/account_avatar.h"
#include "widgets/external_links.h"
#include "widgets/failure_text.h"
#include "widgets/surfaces.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString chipText(const std::string& s) {
  return QString::fromStdString(s);
}

std::optional<QString> liveLinkOf(const PostTarget& target) {
  if (target.result && target.result->remoteUrl && !target.result->remoteUrl->empty())
    return chipText(*target.result->remoteUrl);
  return std::nullopt;
}

TargetActionHooks withTargetDefaults(TargetActionHooks hooks) {
  if (!hooks.openLink) hooks.openLink = [](const QString& a) { return openWebAddress(a); };
  if (!hooks.reconnect) {
    // Until the reconnect action is wired here: the accounts page, where it lives.
    auto go = hooks.go;
    hooks.reconnect = [go](QWidget*, const std::string&, std::function<void(bool)> done) {
      if (go) go(QStringLiteral("/accounts"));
      done(false);
    };
  }
  return hooks;
}

}  // namespace

QString targetErrorAdvice(const std::optional<PublishError>& error) {
  if (!error)
    return QStringLiteral(
        "Retry, and if it keeps failing, copy the details above when reporting the problem.");
  const auto& e = *error;
  const bool interrupted = e.uploadInterrupted.value_or(false);
  using K = PublishErrorKind;
  if (e.kind == K::auth && e.notAllowed)
    return QStringLiteral(
        "The network does not allow this. That does not mean the sign-in ended. The message "
        "above says what to change, if the network gave a reason. Then retry.");
  if (e.kind == K::network && interrupted &&
      (e.retryable || e.isPartialThread() || e.isPartialSeries()))
    return QStringLiteral(
        "A slow connection or the server can end an upload early, and TOLVARA cannot tell which "
        "it was. Retry when nothing else is uploading, or use a smaller file.");
  if (e.kind == K::network && interrupted)
    return QStringLiteral("Look on the site first: it may be there. Retry only if it is not.");
  switch (e.kind) {
    case K::auth:
      return QStringLiteral(
          "The sign-in expired or was revoked, and the keys TOLVARA holds could not renew it. "
          "Reconnect signs in again with what TOLVARA already has, so usually you only approve "
          "TOLVARA on the network's page. Then the post is retried.");
    case K::quota:
      return QStringLiteral(
          "A posting limit was reached. Retry after it resets, or post this one by hand-off.");
    case K::validation:
      return QStringLiteral(
          "The platform rejected the content. Customize the post for this network and retry.");
    case K::network:
      return QStringLiteral(
          "This is usually temporary: a connection problem or the platform being busy. Retry in "
          "a minute.");
    case K::configuration:
      return QStringLiteral("Something needs setting up first (see the message above).");
    case K::unsupported:
      return QStringLiteral(
          "This account type cannot do that. Try a different tier for this platform.");
    case K::cancelled:
      return QStringLiteral(
          "Publishing was cancelled before this network got the post. Retry to post it now.");
    case K::platform:
      break;
  }
  return QStringLiteral(
      "Retry, and if it keeps failing, copy the details above when reporting the problem.");
}

TargetChipTap targetChipTap(const PostTarget& target) {
  if (target.status == TargetStatus::published && liveLinkOf(target))
    return TargetChipTap::openLink;
  if (target.status == TargetStatus::awaitingHandoff) return TargetChipTap::handoff;
  if (needsRetry(target)) return TargetChipTap::error;
  return TargetChipTap::none;
}

QString targetChipTooltip(const Post& post, const PostTarget& target, const QString& network,
                          const TimeFormatting& time) {
  const auto errorMessage = [&]() -> std::optional<QString> {
    if (target.result && target.result->error && !target.result->error->message.empty())
      return cleanFailureText(target.result->error->message);
    return std::nullopt;
  };
  switch (target.status) {
    case TargetStatus::pending:
      if (post.status == PostStatus::scheduled && post.schedulesEachTarget())
        if (const auto at = post.dueAtFor(target))
          return network + QStringLiteral(" goes out ") + time.scheduled(toDateTime(*at));
      break;
    case TargetStatus::published:
      if (liveLinkOf(target)) return QStringLiteral("Open on ") + network;
      break;
    case TargetStatus::awaitingHandoff:
      return QStringLiteral("Finish on ") + network;
    case TargetStatus::failed:
      return errorMessage().value_or(QStringLiteral("Failed"));
    case TargetStatus::cancelled:
      if (target.isPartlyLive())
        return errorMessage().value_or(QStringLiteral("Partly posted to ") + network);
      return QStringLiteral("You cancelled this before it reached ") + network;
    case TargetStatus::heldByPlatform:
      return network + QStringLiteral(" publishes this itself at the scheduled time");
    default:
      break;
  }
  return network + QStringLiteral(": ") + targetStatusLook(target.status).label;
}

TargetChip* TargetChip::make(AppServices& services, const Post& post, const PostTarget& target,
                             TargetActionHooks hooks, QWidget* parent) {
  const auto account = services.accounts()->byId(target.accountId);
  if (!account) return nullptr;
  QString network = chipText(account->platformId);
  if (const auto registry = services.registry())
    if (const auto descriptor = registry->descriptor(account->platformId))
      network = chipText(descriptor->displayName);
  return new TargetChip(services, post, target, *account, network, std::move(hooks), parent);
}

TargetChip::TargetChip(AppServices& services, const Post& post, const PostTarget& target,
                       const ConnectedAccount& account, const QString& network,
                       TargetActionHooks hooks, QWidget* parent)
    : QAbstractButton(parent),
      services_(services),
      post_(post),
      target_(target),
      network_(network),
      hooks_(withTargetDefaults(std::move(hooks))),
      state_(targetStatusLook(target.status)),
      tap_(targetChipTap(target)) {
  const TlColors& tl = currentTheme().tl;
  setObjectName(QStringLiteral("target-chip-") + chipText(target.accountId));
  setAccessibleName(network + QStringLiteral(": ") + state_.label);
  setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setEnabled(true);
  // Messages come from networks: shown as text, never as markup.
  setToolTip(QStringLiteral("<qt>") +
             targetChipTooltip(post, target, network, TimeFormatting::from(services.settings()))
                 .toHtmlEscaped() +
             QStringLiteral("</qt>"));
  setToolTipDuration(-1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 3, 10, 3);
  row->setSpacing(6);
  auto* avatar = new AccountAvatar(account, 20, false, this);
  avatar->setFixedSize(20, 20);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(avatar);
  const QColor ink = toneColors(state_.tone, tl).color;
  auto* name = new QLabel(chipText(account.displayName), this);
  name->setObjectName(QStringLiteral("target-chip-name"));
  name->setTextFormat(Qt::PlainText);
  name->setAttribute(Qt::WA_TransparentForMouseEvents);
  setThemedStyleSheet(name, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(hexColor(tl.text));
  });
  row->addWidget(name);
  auto* icon = new QLabel(this);
  icon->setPixmap(iconPixmap(state_.icon, 13, ink));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon);
  auto* label = new QLabel(state_.label, this);
  label->setObjectName(QStringLiteral("target-chip-label"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet(
      QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(hexColor(ink)));
  row->addWidget(label);
  connect(this, &QAbstractButton::clicked, this,
          [this] { runGuarded(window(), QStringLiteral("open this"), [this] { activate(); }); });
}

void TargetChip::activate() {
  switch (tap_) {
    case TargetChipTap::none:
      return;
    case TargetChipTap::openLink:
      if (!hooks_.openLink(*liveLinkOf(target_)))
        showToast(this, QStringLiteral("Could not open the link"), TlIcon::error);
      return;
    case TargetChipTap::handoff:
      runHandoffs(window(), services_, post_.id, {target_.accountId});
      return;
    case TargetChipTap::error:
      showTargetError(window(), services_, post_, target_, network_, hooks_);
      return;
  }
}

void TargetChip::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = tl.border;
  if (target_.status == TargetStatus::failed) {
    border = tl.danger;
    border.setAlphaF(0.5);
  }
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = Radii::circular(box.height() / 2);
  p.setPen(QPen(border, 1));
  p.setBrush(underMouse() && tappable() ? tl.surfaceHover : tl.surface);
  p.drawRoundedRect(box, radius, radius);
  paintFocusRingIfFocused(p, *this, radius);
}

void retryTarget(QWidget* contextWidget, AppServices& services, const Post& post,
                 const std::string& accountId, const QString& network) {
  QPointer<QWidget> context(contextWidget);
  PublishExistingOptions options;
  options.accountIds = std::set<std::string>{accountId};
  options.resendUnconfirmed = true;  // the chip shows why it stopped, "check before retrying"
  services.composer()->actions()->publishExisting(
      post.id, options,
      [context, accountId, network](std::optional<Post> published, std::exception_ptr error) {
        if (!context) return;
        if (error) {
          if (!guardHeldCopies(context, error))
            showToast(context, QStringLiteral("Could not publish: ") + failureReason(error),
                      TlIcon::error);
          return;
        }
        const auto target = published ? published->targetFor(accountId) : std::nullopt;
        if (target && target->status == TargetStatus::failed) {
          const QString message = target->result && target->result->error
                                      ? cleanFailureText(target->result->error->message)
                                      : QStringLiteral("Unknown error");
          showToast(context, QStringLiteral("Still failing: ") + message,
                    needsRetry(*target) ? TlIcon::error : TlIcon::check);
        } else if (target && target->status == TargetStatus::cancelled) {
          showToast(context, QStringLiteral("Cancelled"), TlIcon::info);
        } else {
          showToast(context, QStringLiteral("Posted to ") + network, TlIcon::check);
        }
      });
}

void runHandoffs(QWidget* contextWidget, AppServices& services, const std::string& postId,
                 std::vector<std::string> accountIds) {
  if (accountIds.empty()) return;
  QPointer<QWidget> context(contextWidget);
  const std::string first = accountIds.front();
  accountIds.erase(accountIds.begin());
  AppServices* s = &services;
  services.composer()->actions()->runHandoff(
      postId, first,
      [context, s, postId, rest = std::move(accountIds)](std::optional<Post>,
                                                         std::exception_ptr error) {
        if (error) {
          if (context && !guardHeldCopies(context, error))
            showToast(context,
                      QStringLiteral("Could not finish the hand-off: ") + failureReason(error),
                      TlIcon::error);
          return;
        }
        if (!s->disposed()) runHandoffs(context, *s, postId, rest);
      });
}

QDialog* showTargetError(QWidget* context, AppServices& services, const Post& post,
                         const PostTarget& target, const QString& network,
                         TargetActionHooks givenHooks) {
  const TargetActionHooks hooks = withTargetDefaults(std::move(givenHooks));
  const std::optional<PublishError> error =
      target.result ? target.result->error : std::optional<PublishError>();
  const auto account = services.accounts()->byId(target.accountId);
  const bool canReconnect = error && error->kind == PublishErrorKind::auth && !error->notAllowed &&
                            account && account->tier != PlatformTier::handoff;

  auto* dialog = new QDialog(context);
  dialog->setObjectName(QStringLiteral("target-error-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  const QString title = target.status == TargetStatus::cancelled
                            ? QStringLiteral("Not posted to ") + network
                            : network + QStringLiteral(" did not take it");
  dialog->setWindowTitle(title);
  setThemedStyleSheet(dialog, [=](const TlColors& tl) {
    return QStringLiteral("QDialog { background: %1; }").arg(hexColor(tl.surface));
  });
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("target-error-title"));
  heading->setTextFormat(Qt::PlainText);
  setThemedStyleSheet(heading, [=](const TlColors& tl) {
    return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(hexColor(tl.text));
  });
  column->addWidget(heading);
  const bool hasMessage = error && !error->message.empty();
  auto* message = new QLabel(
      hasMessage ? cleanFailureText(error->message) : QStringLiteral("Unknown error"), dialog);
  message->setObjectName(QStringLiteral("target-error-message"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setMaximumWidth(480);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setThemedStyleSheet(message, [=](const TlColors& tl) {
    return QStringLiteral("color: %1;").arg(hexColor(hasMessage ? tl.text : tl.textMuted));
  });
  column->addWidget(message);
  auto* advice = new QLabel(targetErrorAdvice(error), dialog);
  advice->setObjectName(QStringLiteral("target-error-advice"));
  advice->setTextFormat(Qt::PlainText);
  advice->setWordWrap(true);
  advice->setMaximumWidth(480);
  setTextTone(advice, TextTone::muted);
  column->addWidget(advice);
  if (error && error->raw && !error->raw->empty()) {
    // The network's own answer: plain text with addresses cut, the untouched text only copied.
    auto* well = new TlWell(false, dialog);
    auto* wellColumn = new QVBoxLayout(well);
    wellColumn->setContentsMargins(12, 12, 12, 12);
    auto* raw = new QPlainTextEdit(chipText(safeDetails(*error->raw)), well);
    raw->setObjectName(QStringLiteral("target-error-raw"));
    raw->setReadOnly(true);
    raw->setFrameShape(QFrame::NoFrame);
    raw->setFont(monoFont(11.5));
    raw->setMaximumHeight(160);
    raw->setMaximumWidth(480);
    setThemedStyleSheet(raw, [=](const TlColors& tl) {
      return QStringLiteral("background: transparent; color: %1;").arg(hexColor(tl.text));
    });
    wellColumn->addWidget(raw);
    column->addWidget(well);
    auto* copy = new QPushButton(QStringLiteral("Copy details"), dialog);
    copy->setObjectName(QStringLiteral("target-error-copy"));
    copy->setProperty("tlRole", QStringLiteral("text"));
    const QString rawText = chipText(*error->raw);
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, rawText] {
      QApplication::clipboard()->setText(rawText);
      showToast(dialog->parentWidget(), QStringLiteral("Details copied"), TlIcon::check);
    });
    column->addWidget(copy, 0, Qt::AlignLeft);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Close"), dialog);
  close->setObjectName(QStringLiteral("target-error-close"));
  close->setProperty("tlRole", QStringLiteral("text"));
  row->addWidget(close);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  QPointer<QWidget> page(context);
  AppServices* s = &services;
  const std::string accountId = target.accountId;
  auto retry = [page, s, post, accountId, network] {
    if (page) retryTarget(page, *s, post, accountId, network);
  };
  auto* retryButton = new QPushButton(QStringLiteral("Retry"), dialog);
  retryButton->setObjectName(QStringLiteral("target-error-retry"));
  retryButton->setProperty("tlRole",
                           canReconnect ? QStringLiteral("text") : QStringLiteral("primary"));
  row->addWidget(retryButton);
  QObject::connect(retryButton, &QPushButton::clicked, dialog, [dialog, retry] {
    dialog->accept();
    retry();
  });
  if (canReconnect) {
    auto* reconnect = new QPushButton(QStringLiteral("Reconnect and retry"), dialog);
    reconnect->setObjectName(QStringLiteral("target-error-reconnect"));
    reconnect->setProperty("tlRole", QStringLiteral("primary"));
    row->addWidget(reconnect);
    const auto reconnectHook = hooks.reconnect;
    QObject::connect(reconnect, &QPushButton::clicked, dialog,
                     [dialog, page, accountId, retry, reconnectHook] {
                       dialog->accept();
                       if (!page) return;
                       reconnectHook(page, accountId, [page, retry](bool ok) {
                         if (ok && page) retry();
                       });
                     });
  }
  column->addLayout(row);
  dialog->open();
  return dialog;
}

}  // namespace tolvara
