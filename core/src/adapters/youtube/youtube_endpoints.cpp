#include "adapters/youtube/youtube_endpoints.h"

#include <vector>

#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "util/bounded_text.h"
#include "util/percent_encoding.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::sys_days;

// Day of the n-th Sunday of a month, counted as the rule for US daylight time counts it.
sys_days nthSunday(int year, unsigned month, int n) {
  const sys_days first{std::chrono::year{year} / std::chrono::month{month} / 1};
  const int weekday = static_cast<int>(std::chrono::weekday{first}.iso_encoding());  // Mon=1
  return first + days((7 - weekday) % 7 + 7 * (n - 1));
}

hours pacificOffset(Timestamp utc) {
  const auto day = std::chrono::floor<days>(utc);
  const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
  const auto summerStarts = nthSunday(year, 3, 2) + hours(10);
  const auto summerEnds = nthSunday(year, 11, 1) + hours(9);
  return utc >= summerStarts && utc < summerEnds ? hours(-7) : hours(-8);
}

bool isOneOf(const std::string& value, const std::vector<const char*>& options) {
  for (const char* option : options) {
    if (value == option) return true;
  }
  return false;
}

}  // namespace

std::string YouTubeEndpoints::authorize() const {
  return hosts_.accounts + "/o/oauth2/v2/auth";
}

std::string YouTubeEndpoints::token() const {
  return hosts_.oauth2 + "/token";
}

std::string YouTubeEndpoints::revoke() const {
  return hosts_.oauth2 + "/revoke";
}

std::string YouTubeEndpoints::channelsMine() const {
  return hosts_.api + "/youtube/v3/channels?part=snippet,status&mine=true";
}

std::string YouTubeEndpoints::uploadSession(bool notify) const {
  return hosts_.api + "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status" +
         (notify ? "" : "&notifySubscribers=false");
}

std::string YouTubeEndpoints::thumbnailSet(const std::string& videoId) const {
  return hosts_.api + "/upload/youtube/v3/thumbnails/set?videoId=" + percentEncode(videoId);
}

std::string YouTubeEndpoints::video(const std::string& id) const {
  return hosts_.api + "/youtube/v3/videos?id=" + percentEncode(id);
}

std::pair<std::string, std::string> youtubeBearer(const std::string& accessToken) {
  return {"Authorization", "Bearer " + accessToken};
}

std::pair<std::string, std::string> googleErrorReason(const TolvaraResponse& response) {
  const Json body = response.jsonMap();
  const auto found = body.find("error");
  if (found == body.end()) return {"", ""};
  const Json& error = *found;
  const auto textAt = [](const Json& object, const char* key) -> std::string {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : "";
  };
  if (error.is_object()) {
    std::string reason;
    const auto errors = error.find("errors");
    if (errors != error.end() && errors->is_array() && !errors->empty() &&
        errors->front().is_object()) {
      reason = textAt(errors->front(), "reason");
    }
    if (reason.empty()) reason = textAt(error, "status");
    return {reason, textAt(error, "message")};
  }
  if (error.is_string()) return {error.get<std::string>(), textAt(body, "error_description")};
  return {"", ""};
}

PublishError mapYouTubeError(const TolvaraResponse& response, const std::string& action,
                             Timestamp now) {
  const int status = response.statusCode;
  const std::string raw = boundedText(response.body());
  const auto [reason, message] = googleErrorReason(response);
  std::string detail = reason;
  if (!message.empty()) detail += (detail.empty() ? "" : ": ") + message;
  const std::string general =
      action + " failed" +
      (detail.empty() ? " (HTTP " + std::to_string(status) + ")" : " (" + detail + ")");
  const Clock clock = [now] { return now; };
  PublishError e{.statusCode = status, .raw = raw};
  const auto set = [&](PublishErrorKind kind, std::string text, bool retryable) {
    e.kind = kind;
    e.message = std::move(text);
    e.retryable = retryable;
    return e;
  };
  if (isOneOf(reason, {"quotaExceeded", "dailyLimitExceeded"})) {
    e.retryAfter = untilPacificMidnight(now);
    return set(PublishErrorKind::quota,
               "Your Google Cloud project used up today's YouTube API quota; it resets at "
               "midnight Pacific time",
               true);
  }
  if (isOneOf(reason, {"rateLimitExceeded", "userRateLimitExceeded", "RESOURCE_EXHAUSTED"}) ||
      status == 429) {
    e.retryAfter = response.retryAfter(clock).value_or(std::chrono::seconds(60));
    return set(PublishErrorKind::quota, "YouTube is rate limiting this project (" + action + ")",
               true);
  }
  if (reason == "uploadLimitExceeded") {
    e.retryAfter = response.retryAfter(clock);
    return set(PublishErrorKind::quota,
               "This YouTube channel has reached its upload limit for now; try again later", true);
  }
  if (isOneOf(reason, {"youtubeSignupRequired", "channelNotFound"})) {
    return set(PublishErrorKind::configuration,
               std::string("This Google account has no YouTube channel yet. Create one at ") +
                   kYouTubeCreateChannelPage + " and try again.",
               false);
  }
  if (isOneOf(reason, {"accessNotConfigured", "SERVICE_DISABLED"})) {
    return set(PublishErrorKind::configuration,
               "The YouTube Data API v3 is not enabled in your Google Cloud project. Enable it "
               "under APIs & Services > Library and try again.",
               false);
  }
  if (isOneOf(reason, {"insufficientPermissions", "ACCESS_TOKEN_SCOPE_INSUFFICIENT"})) {
    e.notAllowed = true;
    return set(PublishErrorKind::auth,
               action +
                   ": Google did not grant TOLVARA the YouTube permission this needs; reconnect "
                   "and tick every YouTube box",
               false);
  }
  if (status == 401 || isOneOf(reason, {"authError", "UNAUTHENTICATED"})) {
    return set(PublishErrorKind::auth,
               "Your YouTube sign-in is no longer valid; reconnect the account", false);
  }
  if (isOneOf(reason,
              {"invalidTitle", "invalidDescription", "invalidTags", "invalidPublishAt",
               "invalidCategoryId", "invalidFilename", "invalidVideoMetadata",
               "invalidRecordingDetails", "invalidVideoGameRating", "mediaBodyRequired",
               "forbiddenPrivacySetting", "forbiddenLicenseSetting", "defaultLanguageNotSet",
               "invalidDefaultBroadcastPrivacySetting", "badRequest"})) {
    return set(PublishErrorKind::validation, general, false);
  }
  if (status >= 500) {
    e.retryAfter = response.retryAfter(clock);
    return set(PublishErrorKind::network, general, true);
  }
  if (status == 403) return set(PublishErrorKind::platform, general, false);
  PublishError other = HttpFailure(response).toPublishError(action, clock);
  other.message = general;
  other.statusCode = status;
  other.raw = raw;
  return other;
}

std::chrono::microseconds untilPacificMidnight(Timestamp now) {
  const auto offset = pacificOffset(now);
  const auto local = now + offset;
  const auto midnight = std::chrono::floor<days>(local) + days(1);
  Timestamp candidate = Timestamp(midnight) - offset;
  if (const auto there = pacificOffset(candidate); there != offset) {
    candidate = Timestamp(midnight) - there;
  }
  return candidate - now;
}

bool isYouTubeNetworkException(const std::exception& failure) {
  if (dynamic_cast<const HttpFailure*>(&failure)) return false;
  return TolvaraHttp::isTransportError(failure);
}

std::optional<PublishError> youtubeNetworkError(const std::exception& failure, Timestamp now) {
  if (const auto* adapter = dynamic_cast<const AdapterException*>(&failure)) {
    return adapter->error();
  }
  if (const auto* answered = dynamic_cast<const HttpFailure*>(&failure)) {
    return mapYouTubeError(answered->response(), "YouTube", now);
  }
  if (isYouTubeNetworkException(failure)) {
    return PublishError{
        .kind = PublishErrorKind::network,
        .message = "YouTube: network error (" + TolvaraHttp::transportMessage(failure) + ")",
        .retryable = true,
        .raw = TolvaraHttp::transportDetails(failure)};
  }
  return std::nullopt;
}

}  // namespace tolvara
