#include "widgets/schedule_summary.h"

#include <QStringList>

#include <map>
#include <vector>

namespace tolvara {

std::optional<QString> scheduleSummary(const Post& post, const TimeFormatting& time,
                                       const AccountNameOf& nameOf, std::optional<QDateTime> now) {
  if (post.status != PostStatus::scheduled) return std::nullopt;
  int published = 0;
  for (const auto& target : post.targets) {
    if (target.status == TargetStatus::published || target.status == TargetStatus::handedOff)
      ++published;
  }
  if (published == 0 && !post.schedulesEachTarget()) return std::nullopt;

  // Pending targets by the moment they go out, earliest first; post order inside a moment.
  std::map<Timestamp, QStringList> groups;
  for (const auto& target : post.targets) {
    if (target.status != TargetStatus::pending) continue;
    const auto due = post.dueAtFor(target);
    if (!due) continue;
    const auto name = nameOf ? nameOf(target.accountId) : std::nullopt;
    groups[*due] << name.value_or(QStringLiteral("A removed account"));
  }

  QStringList parts;
  if (published > 0) parts << QString::number(published) + QStringLiteral(" published");
  if (!groups.empty()) {
    const auto& [firstAt, firstNames] = *groups.begin();
    const QDateTime moment = toDateTime(firstAt);
    const QDateTime current = now.value_or(QDateTime::currentDateTimeUtc());
    const bool today = dayOf(moment, time.zone()) == dayOf(current, time.zone());
    parts << firstNames.join(QStringLiteral(", ")) + QStringLiteral(" at ") +
                 (today ? time.clock(moment) : time.scheduled(moment, current));
    qsizetype later = 0;
    for (auto it = std::next(groups.begin()); it != groups.end(); ++it) later += it->second.size();
    if (later > 0) parts << QString::number(later) + QStringLiteral(" more later");
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

}  // namespace tolvara
