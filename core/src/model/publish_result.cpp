#include "model/publish_result.h"

#include <fmt/format.h>

#include <set>

#include "util/bounded_text.h"
#include "util/counted_noun.h"
#include "util/url.h"

namespace tolvara {

namespace {

// Reads `digits` at `pos` (at least one ASCII digit) and advances past them.
bool skipDigits(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  return pos > start;
}

// True when `text` starts with "<word> <digits> of <digits> failed: ".
bool startsWithCountedFailure(std::string_view text, std::string_view word) {
  if (!text.starts_with(word) || !text.substr(word.size()).starts_with(' ')) return false;
  size_t pos = word.size() + 1;
  if (!skipDigits(text, pos)) return false;
  if (!text.substr(pos).starts_with(" of ")) return false;
  pos += 4;
  if (!skipDigits(text, pos)) return false;
  return text.substr(pos).starts_with(" failed: ");
}

// The fields of a broken-off thread or series error: same kind and diagnostics, but final.
PublishError brokenOff(const PublishError& from, std::string message) {
  PublishError out = from;
  out.message = std::move(message);
  out.retryable = false;
  out.retryAfter.reset();
  return out;
}

void putList(Json& out, const char* key, const std::vector<std::string>& list) {
  if (!list.empty()) out[key] = list;
}

}  // namespace

// ---- PublishError ----

std::string PublishError::clause() const {
  if (message.ends_with('.')) return message.substr(0, message.size() - 1);
  return message;
}

std::string PublishError::unconfirmedMessage(std::string_view where) {
  return fmt::format("TOLVARA could not confirm this. Check {} before retrying.", where);
}

PublishError PublishError::asPartialThread(const std::vector<std::string>& postedIds,
                                           std::int64_t total) const {
  if (postedIds.empty()) return *this;
  return brokenOff(*this,
                   fmt::format("Part {} of {} failed: {}. Parts already posted ({}) stay "
                               "live; finish the thread by hand.",
                               postedIds.size() + 1, total, clause(), fmt::join(postedIds, ", ")));
}

PublishError PublishError::asResumableThread(const std::vector<std::string>& postedIds,
                                             std::int64_t total) const {
  if (postedIds.empty()) return *this;
  const auto posted = static_cast<std::int64_t>(postedIds.size());
  return brokenOff(*this, fmt::format("Part {} of {} failed: {}. The first {} live; "
                                      "Retry posts the rest of the thread.",
                                      posted + 1, total, clause(),
                                      posted == 1 ? std::string("part is")
                                                  : countedNoun(posted, "part", "parts") + " are"));
}

PublishError PublishError::asResumableSeries(std::int64_t liveCount, std::int64_t total) const {
  return brokenOff(*this,
                   fmt::format("Post {} of {} failed: {}. The first {} live; "
                               "Retry posts the rest.",
                               liveCount + 1, total, clause(),
                               liveCount == 1 ? std::string("post is")
                                              : countedNoun(liveCount, "post", "posts") + " are"));
}

bool PublishError::isPartialThread() const {
  return !retryable && startsWithCountedFailure(message, "Part");
}

bool PublishError::isPartialSeries() const {
  return !retryable && startsWithCountedFailure(message, "Post");
}

std::string PublishError::toString() const {
  return fmt::format("PublishError({}: {})", enumName(kind), message);
}

Json PublishError::toJson() const {
  Json out = Json::object();
  out["kind"] = enumName(kind);
  out["message"] = message;
  out["retryable"] = retryable;
  json::putIf(out, "statusCode", statusCode);
  json::putIf(out, "raw", raw);
  if (retryAfter) {
    out["retryAfterSeconds"] =
        std::chrono::duration_cast<std::chrono::seconds>(*retryAfter).count();
  }
  json::putIf(out, "uploadInterrupted", uploadInterrupted);
  if (notAllowed) out["notAllowed"] = true;
  if (outcomeUnknown) out["outcomeUnknown"] = true;
  return out;
}

PublishError PublishError::fromJson(const Json& json) {
  json::requireObject(json, "a publish error");
  PublishError error;
  if (!json::member(json, "kind")) json::fail("kind", "a known value name");
  error.kind = json::enumStrict(json, "kind", PublishErrorKind::platform);
  error.message = json::requireString(json, "message");
  error.retryable = json::boolOr(json, "retryable", false);
  if (auto status = json::optionalInt(json, "statusCode")) {
    if (*status < INT32_MIN || *status > INT32_MAX) json::fail("statusCode", "an HTTP status");
    error.statusCode = static_cast<int>(*status);
  }
  error.raw = json::optionalString(json, "raw");
  if (auto seconds = json::optionalInt(json, "retryAfterSeconds")) {
    error.retryAfter = std::chrono::seconds(*seconds);
  }
  error.uploadInterrupted = json::optionalBool(json, "uploadInterrupted");
  error.notAllowed = json::boolOr(json, "notAllowed", false);
  error.outcomeUnknown = json::boolOr(json, "outcomeUnknown", false);
  return error;
}

// ---- PublishResult ----

PublishResult PublishResult::ok(std::optional<std::string> remoteId, PublishOkDetails details,
                                const Clock& clock) {
  PublishResult result;
  result.success = true;
  result.remoteId = std::move(remoteId);
  result.remoteUrl = std::move(details.remoteUrl);
  result.threadRemoteIds = std::move(details.threadRemoteIds);
  result.additionalRemoteIds = std::move(details.additionalRemoteIds);
  result.seriesRemoteIds = std::move(details.seriesRemoteIds);
  result.notice = std::move(details.notice);
  result.publishedAt = clock();
  return result;
}

PublishResult PublishResult::failure(PublishError error) {
  PublishResult result;
  result.error = std::move(error);
  return result;
}

PublishResult PublishResult::scheduled(std::optional<std::string> remoteId, Timestamp scheduledFor,
                                       PublishScheduledDetails details) {
  PublishResult result;
  result.success = true;
  result.remoteId = std::move(remoteId);
  result.remoteUrl = std::move(details.remoteUrl);
  result.scheduledFor = scheduledFor;
  result.notice = std::move(details.notice);
  return result;
}

PublishResult PublishResult::handedOffResult(std::optional<std::string> remoteUrl) {
  PublishResult result;
  result.success = true;
  result.handedOff = true;
  result.remoteUrl = std::move(remoteUrl);
  return result;
}

PublishResult PublishResult::partialFailure(PublishError error, std::optional<std::string> remoteId,
                                            std::optional<std::string> remoteUrl,
                                            PublishPartialDetails details) {
  PublishResult result;
  result.error = std::move(error);
  result.remoteId = std::move(remoteId);
  result.remoteUrl = std::move(remoteUrl);
  result.threadRemoteIds = std::move(details.threadRemoteIds);
  result.additionalRemoteIds = std::move(details.additionalRemoteIds);
  result.seriesRemoteIds = std::move(details.seriesRemoteIds);
  result.publishedAt = details.publishedAt;
  result.resumable = details.resumable;
  return result;
}

PublishResult PublishResult::keptForm() const {
  PublishResult kept = *this;
  if (kept.remoteUrl && !isWebAddress(*kept.remoteUrl)) kept.remoteUrl.reset();
  if (kept.error) {
    kept.error->message = boundedText(kept.error->message);
    if (kept.error->raw) kept.error->raw = boundedText(*kept.error->raw);
  }
  if (kept.notice) kept.notice = boundedText(*kept.notice);
  return kept;
}

std::vector<std::string> PublishResult::allRemoteIds() const {
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  auto add = [&](const std::string& id) {
    if (seen.insert(id).second) out.push_back(id);
  };
  if (remoteId) add(*remoteId);
  for (const auto& id : threadRemoteIds) add(id);
  for (const auto& id : additionalRemoteIds) add(id);
  for (const auto& id : seriesRemoteIds) add(id);
  return out;
}

std::string PublishResult::toString() const {
  if (!success) {
    return fmt::format("PublishResult.failure({})", error ? error->toString() : std::string());
  }
  std::string what;
  if (handedOff) {
    what = "handed off";
  } else if (remoteId) {
    what = *remoteId;
  } else if (remoteUrl) {
    what = *remoteUrl;
  }
  return fmt::format("PublishResult.{}({})", scheduledFor ? "scheduled" : "ok", what);
}

Json PublishResult::toJson() const {
  Json out = Json::object();
  out["success"] = success;
  json::putIf(out, "remoteId", remoteId);
  json::putIf(out, "remoteUrl", remoteUrl);
  if (error) out["error"] = error->toJson();
  putList(out, "threadRemoteIds", threadRemoteIds);
  out["handedOff"] = handedOff;
  json::putIf(out, "publishedAt", publishedAt);
  json::putIf(out, "scheduledFor", scheduledFor);
  putList(out, "additionalRemoteIds", additionalRemoteIds);
  putList(out, "seriesRemoteIds", seriesRemoteIds);
  if (resumable) out["resumable"] = true;
  json::putIf(out, "notice", notice);
  return out;
}

PublishResult PublishResult::fromJson(const Json& json) {
  json::requireObject(json, "a publish result");
  PublishResult result;
  const auto success = json::optionalBool(json, "success");
  if (!success) json::fail("success", "a bool");
  result.success = *success;
  result.remoteId = json::optionalString(json, "remoteId");
  result.remoteUrl = json::optionalString(json, "remoteUrl");
  if (const Json* error = json::optionalObject(json, "error")) {
    result.error = PublishError::fromJson(*error);
  }
  result.threadRemoteIds = json::stringList(json, "threadRemoteIds");
  result.handedOff = json::boolOr(json, "handedOff", false);
  result.publishedAt = json::optionalTimestamp(json, "publishedAt");
  result.scheduledFor = json::optionalTimestamp(json, "scheduledFor");
  result.additionalRemoteIds = json::stringList(json, "additionalRemoteIds");
  result.seriesRemoteIds = json::stringList(json, "seriesRemoteIds");
  result.resumable = json::boolOr(json, "resumable", false);
  result.notice = json::optionalString(json, "notice");
  return result;
}

}  // namespace tolvara
