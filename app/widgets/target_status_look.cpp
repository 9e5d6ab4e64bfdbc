#include "widgets/target_status_look.h"

namespace tolvara {

TargetStatusLook targetStatusLook(TargetStatus status) {
  switch (status) {
    case TargetStatus::pending:
      return {QStringLiteral("Queued"), Tone::neutral, TlIcon::schedule};
    case TargetStatus::publishing:
      return {QStringLiteral("Posting"), Tone::info, TlIcon::sync};
    case TargetStatus::published:
      return {QStringLiteral("Live"), Tone::success, TlIcon::check};
    case TargetStatus::failed:
      return {QStringLiteral("Failed"), Tone::danger, TlIcon::error};
    case TargetStatus::awaitingHandoff:
      return {QStringLiteral("Click to post"), Tone::warning, TlIcon::forward};
    case TargetStatus::handedOff:
      return {QStringLiteral("Handed off"), Tone::success, TlIcon::check};
    case TargetStatus::skipped:
      return {QStringLiteral("Skipped"), Tone::neutral, TlIcon::notAllowed};
    case TargetStatus::heldByPlatform:
      return {QStringLiteral("Held by platform"), Tone::accent, TlIcon::calendar};
    case TargetStatus::cancelled:
      return {QStringLiteral("Cancelled"), Tone::neutral, TlIcon::close};
  }
  return {QStringLiteral("Queued"), Tone::neutral, TlIcon::schedule};
}

}  // namespace tolvara
