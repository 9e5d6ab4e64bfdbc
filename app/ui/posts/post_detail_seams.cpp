#include "ui/posts/post_detail_seams.h"

#include <QMessageBox>
#include <QPointer>

#include <algorithm>

#include "state/app_services.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "widgets/failure_text.h"
#include "widgets/publish_progress.h"
#include "widgets/schedule_summary.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

std::vector<PostMenuAction> postDetailMenuEntries(QWidget*, AppServices&, const Post&,
                                                  const std::function<void(const QString&)>&) {
  // The post menu of the queue and activity pages arrives with those pages.
  return {};
}

void postDetailConfirmDelete(QWidget* context, AppServices& services, const Post& post,
                             std::function<void(bool)> done) {
  const bool published =
      std::any_of(post.targets.begin(), post.targets.end(),
                  [](const PostTarget& t) { return t.status == TargetStatus::published; });
  const QString message =
      published ? QStringLiteral(
                      "This removes it from TOLVARA only. Copies already published on "
                      "your networks stay online; delete those on each network.")
                : QStringLiteral("This cannot be undone.");
  if (!confirmDialog(context, QStringLiteral("Delete this post?"), message,
                     QStringLiteral("Delete"), true)) {
    done(false);
    return;
  }
  QPointer<QWidget> guard(context);
  services.composer()->actions()->deletePost(
      post, false, [guard, &services, done](std::exception_ptr error) {
        if (!error) {
          if (guard) showToast(guard, QStringLiteral("Post deleted"), TlIcon::clear);
          done(true);
          return;
        }
        try {
          std::rethrow_exception(error);
        } catch (const HeldCopiesException& held) {
          if (guard) postDetailHeldCopies(guard, services, held);
        } catch (...) {
          if (guard) {
            showToast(guard, QStringLiteral("Could not delete the post: ") + failureReason(error),
                      TlIcon::error);
          }
        }
        done(false);
      });
}

void postDetailHeldCopies(QWidget* context, AppServices&, const HeldCopiesException& held) {
  QStringList names;
  for (const auto& name : held.names) names << QString::fromStdString(name);
  QMessageBox box(QMessageBox::Warning,
                  QStringLiteral("Still scheduled on ") + names.join(QStringLiteral(", ")),
                  QString::fromUtf8(held.what()), QMessageBox::Ok, context);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::optional<QString> postDetailScheduleSummary(
    const Post& post, const TimeFormatting& time,
    const std::function<std::optional<std::string>(const std::string&)>& networkOf) {
  return scheduleSummary(post, time, [&networkOf](const std::string& accountId) {
    const auto name = networkOf(accountId);
    return name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt;
  });
}

PostDetailChip postDetailChipOf(TargetStatus status) {
  switch (status) {
    case TargetStatus::pending:
      return {QStringLiteral("Queued"), Tone::neutral};
    case TargetStatus::publishing:
      return {QStringLiteral("Posting"), Tone::info};
    case TargetStatus::published:
      return {QStringLiteral("Live"), Tone::success};
    case TargetStatus::failed:
      return {QStringLiteral("Failed"), Tone::danger};
    case TargetStatus::awaitingHandoff:
      return {QStringLiteral("Tap to post"), Tone::warning};
    case TargetStatus::handedOff:
      return {QStringLiteral("Handed off"), Tone::success};
    case TargetStatus::skipped:
      return {QStringLiteral("Skipped"), Tone::neutral};
    case TargetStatus::heldByPlatform:
      return {QStringLiteral("Held by platform"), Tone::accent};
    case TargetStatus::cancelled:
      return {QStringLiteral("Cancelled"), Tone::neutral};
  }
  return {QStringLiteral("Queued"), Tone::neutral};
}

QWidget* makePostDetailRunStatus(AppServices& services, const Post& post, QWidget* parent) {
  auto* status = new PublishRunStatus(services, post.id, parent);
  status->setObjectName(QStringLiteral("post-detail-run-status"));
  return status;
}

QWidget* makePostDetailProgressLine(const TargetProgress& entry, Timestamp at, QWidget* parent) {
  auto* line = new TargetProgressLine(entry, at, systemClock, parent);
  line->setObjectName(QStringLiteral("post-detail-progress-") +
                      QString::fromStdString(entry.accountId));
  return line;
}

}  // namespace tolvara
