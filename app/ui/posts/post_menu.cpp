#include "ui/posts/post_menu.h"

#include <QPointer>
#include <algorithm>
#include <map>

#include "adapters/adapter_registry.h"
#include "model/sign_in_status.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "state/providers.h"
#include "storage/sign_in_status_store.h"
#include "theme/theme.h"
#include "ui/compose/open_in_composer.h"
#include "ui/sheets/held_copies_dialog.h"
#include "widgets/failure_text.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

Timestamp menuTimestamp(const QDateTime& t) {
  return Timestamp(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

PostMenuHooks withMenuDefaults(PostMenuHooks hooks) {
  if (!hooks.confirm) {
    hooks.confirm = [](QWidget* parent, const QString& title, const QString& message,
                       const QString& confirm, bool destructive) {
      return confirmDialog(parent, title, message, confirm, destructive);
    };
  }
  if (!hooks.confirmRisks) {
    // Stands in for the accounts screens' risk confirmation until it is wired here.
    hooks.confirmRisks = [](QWidget* parent, const std::vector<SignInRisk>& risks) {
      std::vector<SignInRisk> blocking;
      for (const auto& risk : risks)
        if (risk.kind != SignInRiskKind::heldEndsFirst) blocking.push_back(risk);
      if (blocking.empty()) return true;
      const QString title =
          blocking.size() == 1
              ? QString::fromStdString(blocking.front().network) +
                    QStringLiteral(" may miss this post")
              : QString::number(blocking.size()) + QStringLiteral(" networks may miss this post");
      QStringList lines;
      for (const auto& risk : blocking) lines << QString::fromStdString(risk.message);
      return confirmDialog(parent, title, lines.join(QStringLiteral("\n\n")),
                           QStringLiteral("Schedule anyway"));
    };
  }
  return hooks;
}

PostActions& menuActionsOf(AppServices& services) {
  return *services.composer()->actions();
}

// Held copies get their dialog; anything else is told as "Could not …" with the cleaned reason.
void menuTellFailure(QWidget* context, std::exception_ptr error, const QString& lead) {
  if (guardHeldCopies(context, error)) return;
  if (context) showToast(context, lead + failureReason(error), TlIcon::error);
}

void menuGoTo(const PostMenuHooks& hooks, const QString& location) {
  if (hooks.go) hooks.go(location);
}

void menuDeleteForced(QPointer<QWidget> context, AppServices& services, const Post& post,
                      std::function<void(bool)> done) {
  menuActionsOf(services).deletePost(post, true, [context, done](std::exception_ptr error) {
    if (error) {
      if (context)
        showToast(context, QStringLiteral("Could not delete the post: ") + failureReason(error),
                  TlIcon::error);
      done(false);
      return;
    }
    if (context) showToast(context, QStringLiteral("Post deleted"), TlIcon::clear);
    done(true);
  });
}

}  // namespace

void runGuarded(QWidget* contextWidget, const QString& what, const std::function<void()>& action) {
  QPointer<QWidget> context(contextWidget);
  try {
    action();
  } catch (...) {
    const auto error = std::current_exception();
    if (context)
      showToast(context,
                QStringLiteral("Could not ") + what + QStringLiteral(": ") + failureReason(error),
                TlIcon::error);
  }
}

QString publishedSummary(const Post& post) {
  int posted = 0, failed = 0, cancelled = 0, waiting = 0;
  for (const auto& t : post.targets) {
    switch (t.status) {
      case TargetStatus::published:
      case TargetStatus::handedOff:
        ++posted;
        break;
      case TargetStatus::failed:
        ++failed;
        break;
      case TargetStatus::cancelled:
        ++cancelled;
        break;
      case TargetStatus::awaitingHandoff:
        ++waiting;
        break;
      default:
        break;
    }
  }
  QStringList parts{QStringLiteral("Posted to ") + QString::number(posted)};
  if (failed > 0) parts << QString::number(failed) + QStringLiteral(" failed");
  if (cancelled > 0) parts << QString::number(cancelled) + QStringLiteral(" cancelled");
  if (waiting > 0) parts << QString::number(waiting) + QStringLiteral(" waiting for you");
  return parts.join(QStringLiteral(" · "));
}

void showPublishedToast(QWidget* context, const Post& post) {
  const bool anyFailed = std::any_of(post.targets.begin(), post.targets.end(), [](const auto& t) {
    return t.status == TargetStatus::failed;
  });
  showToast(context, publishedSummary(post), anyFailed ? TlIcon::error : TlIcon::check);
}

void confirmDeletePost(QWidget* contextWidget, AppServices& services, const Post& post,
                       std::function<void(bool)> doneGiven, const PostMenuHooks& given) {
  const PostMenuHooks hooks = withMenuDefaults(given);
  auto done = doneGiven ? std::move(doneGiven) : [](bool) {};
  QPointer<QWidget> context(contextWidget);
  const bool anyPublished =
      std::any_of(post.targets.begin(), post.targets.end(),
                  [](const auto& t) { return t.status == TargetStatus::published; });
  const QString message = anyPublished
                              ? QStringLiteral(
                                    "This removes it from TOLVARA only. Copies already published "
                                    "on your networks stay online; delete those on each network.")
                              : QStringLiteral("This cannot be undone.");
  if (!hooks.confirm(context, QStringLiteral("Delete this post?"), message,
                     QStringLiteral("Delete"), true)) {
    done(false);
    return;
  }
  if (post.hasHeldTargets() && context)
    showToast(context,
              QStringLiteral("Deleting: taking the scheduled copies back from the networks…"),
              TlIcon::sync);
  AppServices* servicesRef = &services;
  menuActionsOf(services).deletePost(
      post, false, [context, servicesRef, post, hooks, done](std::exception_ptr error) {
        if (!error) {
          if (context) showToast(context, QStringLiteral("Post deleted"), TlIcon::clear);
          done(true);
          return;
        }
        try {
          std::rethrow_exception(error);
        } catch (const HeldCopiesException& held) {
          if (!context) {
            done(false);
            return;
          }
          const QString where =
              held.names.size() == 1 ? QStringLiteral("that site") : QStringLiteral("those sites");
          const bool again =
              hooks.confirm(context, heldCopiesTitle(held),
                            QString::fromStdString(held.what()) +
                                QStringLiteral("\n\nDelete it from TOLVARA anyway? The copy on ") +
                                where + QStringLiteral(" will still be published."),
                            QStringLiteral("Delete here anyway"), true);
          if (!again) {
            done(false);
            return;
          }
          menuDeleteForced(context, *servicesRef, post, done);
        } catch (...) {
          if (context)
            showToast(context, QStringLiteral("Could not delete the post: ") + failureReason(error),
                      TlIcon::error);
          done(false);
        }
      });
}

void publishStoredPost(QWidget* contextWidget, AppServices& services, const Post& post,
                       std::optional<std::set<std::string>> accountIds) {
  QPointer<QWidget> context(contextWidget);
  PublishExistingOptions options;
  options.accountIds = std::move(accountIds);
  menuActionsOf(services).publishExisting(
      post.id, options, [context](std::optional<Post> published, std::exception_ptr error) {
        if (error) {
          menuTellFailure(context, error, QStringLiteral("Could not publish: "));
          return;
        }
        if (published && context) showPublishedToast(context, *published);
      });
}

void moveToDrafts(QWidget* contextWidget, AppServices& services, const Post& post) {
  QPointer<QWidget> context(contextWidget);
  menuActionsOf(services).unschedule(
      post, [context](std::optional<Post>, std::exception_ptr error) {
        if (error) {
          menuTellFailure(context, error, QStringLiteral("Could not move it to drafts: "));
          return;
        }
        if (context) showToast(context, QStringLiteral("Moved to drafts"), TlIcon::document);
      });
}

ScheduleSheetSetup storedPostScheduleSetup(AppServices& services, const Post& post) {
  const TimeFormatting words = TimeFormatting::from(services.settings());
  ScheduleSheetSetup setup;
  if (post.scheduledAt) setup.initial = toDateTime(*post.scheduledAt);
  setup.use24Hour = words.use24Hour();
  setup.exactTimes = words.exact();
  setup.storedPost = true;
  for (const auto& target : post.targets) {
    const auto account = services.accounts()->byId(target.accountId);
    if (!account) continue;
    const auto descriptor = services.registry()->descriptor(account->platformId);
    if (!descriptor) continue;
    setup.rows.push_back(
        ScheduleRow{.accountId = account->id,
                    .network = QString::fromStdString(descriptor->displayName),
                    .who = QString::fromStdString(account->handle.value_or(account->displayName)),
                    .account = *account});
  }
  return setup;
}

void reschedulePost(QWidget* contextWidget, AppServices& services, const Post& post,
                    const PostMenuHooks& given) {
  const PostMenuHooks hooks = withMenuDefaults(given);
  QPointer<QWidget> context(contextWidget);
  const ScheduleSheetSetup setup = storedPostScheduleSetup(services, post);
  const ScheduleChoice choice =
      hooks.askSchedule ? hooks.askSchedule(context, setup) : showScheduleSheet(context, setup);
  if (!context || choice.kind == ScheduleChoice::Kind::cancelled) return;
  if (choice.kind == ScheduleChoice::Kind::cleared) {
    moveToDrafts(context, services, post);
    return;
  }
  const QDateTime moment = choice.moment;
  const Timestamp at = menuTimestamp(moment);
  // The statuses are read from their file, so the risks are worked out on a worker.
  auto statusStore = services.signInStatus();
  auto registry = services.registry();
  const auto accounts = services.accounts()->items();
  const AppSettings settings = services.settings();
  const Timestamp now = services.clock()();
  AppServices* servicesRef = &services;
  runInBackground(
      context.data(),
      [statusStore, registry, accounts, settings, now, post, at] {
        std::map<std::string, SignInStatus> statuses;
        if (statusStore)
          for (auto& s : statusStore->all().values()) statuses.emplace(s.accountId, s);
        return signInRisksOfReschedule(post, at, accounts, now, *registry, statuses, settings);
      },
      [context, servicesRef, post, at, moment, hooks](std::vector<SignInRisk> risks) {
        if (!context || !hooks.confirmRisks(context, risks)) return;
        if (!context) return;
        const TimeFormatting formatting = TimeFormatting::from(servicesRef->settings());
        menuActionsOf(*servicesRef)
            .reschedule(
                post, at,
                [context, moment, formatting](std::optional<Post>, std::exception_ptr error) {
                  if (error) {
                    menuTellFailure(context, error, QStringLiteral("Could not reschedule: "));
                    return;
                  }
                  if (context)
                    showToast(context,
                              QStringLiteral("Scheduled for ") + formatting.scheduled(moment),
                              TlIcon::schedule);
                });
      },
      [context](std::exception_ptr error) {
        menuTellFailure(context, error, QStringLiteral("Could not reschedule: "));
      });
}

std::vector<PostMenuAction> postMenuActions(QWidget* contextWidget, AppServices& services,
                                            const Post& post, const PostMenuHooks& given) {
  const PostMenuHooks hooks = withMenuDefaults(given);
  QPointer<QWidget> context(contextWidget);
  AppServices* s = &services;
  const bool draft = post.status == PostStatus::draft;
  const bool scheduled = post.status == PostStatus::scheduled;
  std::vector<PostMenuAction> actions;
  if (draft || scheduled) {
    actions.push_back({QStringLiteral("edit"), QStringLiteral("Edit"), TlIcon::compose, false,
                       [context, s, post, hooks] {
                         openPostInComposer(context, *s, post);
                         menuGoTo(hooks, QStringLiteral("/compose"));
                       }});
    actions.push_back({QStringLiteral("publish"), QStringLiteral("Publish now"), TlIcon::send,
                       false, [context, s, post] { publishStoredPost(context, *s, post); }});
    actions.push_back({QStringLiteral("schedule"),
                       scheduled ? QStringLiteral("Reschedule") : QStringLiteral("Schedule"),
                       TlIcon::schedule, false,
                       [context, s, post, hooks] { reschedulePost(context, *s, post, hooks); }});
  }
  if (scheduled) {
    actions.push_back({QStringLiteral("drafts"), QStringLiteral("Move to drafts"), TlIcon::document,
                       false, [context, s, post] { moveToDrafts(context, *s, post); }});
  }
  actions.push_back({QStringLiteral("duplicate"), QStringLiteral("Duplicate as new post"),
                     TlIcon::copy, false, [context, s, post, hooks] {
                       duplicatePostInComposer(context, *s, post);
                       menuGoTo(hooks, QStringLiteral("/compose"));
                     }});
  actions.push_back(
      {QStringLiteral("delete"), QStringLiteral("Delete"), TlIcon::clear, true,
       [context, s, post, hooks] { confirmDeletePost(context, *s, post, {}, hooks); }});
  return actions;
}

}  // namespace tolvara
