#include "state/post_reminders.h"

#include <QString>
#include <QTextBoundaryFinder>

#include "platform/notification_service.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"

namespace tolvara {

std::string joinedNetworkNames(const std::vector<std::string>& names) {
  if (names.empty()) return "your networks";
  std::string joined = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    joined += i + 1 == names.size() ? " and " : ", ";
    joined += names[i];
  }
  return joined;
}

std::string reminderBody(const std::string& text) {
  constexpr qsizetype kLimit = 80;
  const QString whole = QString::fromStdString(text);
  if (whole.size() <= kLimit) return text;
  // The last grapheme boundary at or below the limit: a surrogate pair or an emoji sequence is
  // never split.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
  finder.setPosition(kLimit);
  qsizetype cut = finder.isAtBoundary() ? kLimit : finder.toPreviousBoundary();
  if (cut < 0) cut = 0;
  return whole.left(cut).toStdString() + "…";
}

ReminderPlan reminderPlanFor(const Post& post, AccountRepository& accounts,
                             const AdapterRegistry& registry) {
  if (!post.scheduledAt || post.status != PostStatus::scheduled) return {};
  std::vector<std::string> names;
  for (const auto& target : post.targets) {
    const auto account = accounts.get(target.accountId);
    if (!account) continue;
    const auto descriptor = registry.descriptor(account->platformId);
    if (!descriptor) continue;
    const Timestamp own = target.overrides.scheduledAt.value_or(*post.scheduledAt);
    const bool done = target.status == TargetStatus::published ||
                      target.status == TargetStatus::handedOff ||
                      target.status == TargetStatus::skipped;
    if (account->tier == PlatformTier::handoff && !done && own <= *post.scheduledAt) {
      names.push_back(descriptor->displayName);
    }
  }
  // A reminder planned earlier would name networks the post no longer waits for: withdraw it.
  if (names.empty()) return {ReminderPlan::Kind::cancel, std::nullopt};
  PostReminder reminder;
  reminder.key = "due:" + post.id;
  reminder.payload = "post:" + post.id;
  reminder.title = "Time to post to " + joinedNetworkNames(names);
  reminder.body = reminderBody(post.text);
  reminder.at = *post.scheduledAt;
  return {ReminderPlan::Kind::schedule, std::move(reminder)};
}

void planPostReminders(AppServices& services, const Post& post,
                       std::function<void(std::exception_ptr)> done,
                       std::function<bool()> current) {
  auto core = services.core();
  NotificationService* notifications = &services.notifications();
  runInBackground(
      &services,
      [core, post] {
        // The caller's copy may be older than what is stored by now (a post unscheduled or
        // deleted while its plan waited for a worker).
        const auto stored = core->posts->get(post.id);
        return stored ? reminderPlanFor(*stored, *core->accounts, *core->registry) : ReminderPlan{};
      },
      [notifications, done, current, id = post.id](ReminderPlan plan) {
        if (current && !current()) plan = {};
        if (plan.kind == ReminderPlan::Kind::schedule) {
          const auto& r = *plan.reminder;
          notifications->schedule(r.key, r.title, r.body, r.payload, r.at);
        } else if (plan.kind == ReminderPlan::Kind::cancel) {
          notifications->cancel("due:" + id);
        }
        if (done) done(nullptr);
      },
      [done](std::exception_ptr error) {
        if (done) done(error);
      });
}

bool wantsNextReminders(const Post& post, Timestamp now) {
  return post.status == PostStatus::scheduled && post.schedulesEachTarget() && post.scheduledAt &&
         *post.scheduledAt > now;
}

}  // namespace tolvara
