#include "model/post_target.h"

#include "model/optional_change.h"

namespace tolvara {

PostTarget PostTarget::copyWith(const Changes& changes) const {
  PostTarget out = *this;
  if (changes.overrides) out.overrides = *changes.overrides;
  if (changes.status) out.status = *changes.status;
  changeOptional(out.result, changes.result, changes.clearResult);
  if (changes.attempts) out.attempts = *changes.attempts;
  if (changes.lastAttemptAt) out.lastAttemptAt = changes.lastAttemptAt;
  changeOptional(out.handoffNote, changes.handoffNote, changes.clearHandoffNote);
  if (changes.attemptSeries) out.attemptSeries = *changes.attemptSeries;
  return out;
}

bool PostTarget::isPartlyLive() const {
  if (!result || result->success) return false;
  if (!result->allRemoteIds().empty()) return true;
  return result->error && result->error->isPartialThread();
}

bool PostTarget::canResume() const {
  return isPartlyLive() && result->resumable;
}

Json PostTarget::toJson() const {
  Json out = Json::object();
  out["accountId"] = accountId;
  out["overrides"] = overrides.toJson();
  out["status"] = enumName(status);
  if (result) out["result"] = result->toJson();
  out["attempts"] = attempts;
  json::putIf(out, "lastAttemptAt", lastAttemptAt);
  json::putIf(out, "handoffNote", handoffNote);
  // Written only once it counts, so targets never taken back keep their earlier form.
  if (attemptSeries != 0) out["attemptSeries"] = attemptSeries;
  return out;
}

PostTarget PostTarget::fromJson(const Json& json) {
  json::requireObject(json, "a post target");
  PostTarget target;
  target.accountId = json::requireString(json, "accountId");
  if (const Json* overrides = json::optionalObject(json, "overrides")) {
    target.overrides = PostOverrides::fromJson(*overrides);
  }
  target.status = json::enumStrict(json, "status", TargetStatus::pending);
  if (const Json* result = json::optionalObject(json, "result")) {
    target.result = PublishResult::fromJson(*result);
  }
  target.attempts = json::intOr(json, "attempts", 0);
  target.lastAttemptAt = json::optionalTimestamp(json, "lastAttemptAt");
  target.handoffNote = json::optionalString(json, "handoffNote");
  target.attemptSeries = json::intOr(json, "attemptSeries", 0);
  return target;
}

}  // namespace tolvara
