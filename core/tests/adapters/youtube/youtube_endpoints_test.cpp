#include <gtest/gtest.h>

#include <limits>

#include "adapters/youtube/youtube_endpoints.h"
#include "adapters/youtube/youtube_resumable_upload.h"
#include "http/transport_failures.h"
#include "support/fake_youtube_server.h"

namespace tolvara {
namespace {

TolvaraResponse answer(int status, const std::string& body,
                       std::map<std::string, std::string> headers = {}) {
  return TolvaraResponse{status, std::move(headers), body, "https://www.googleapis.com/x"};
}

std::string googleError(int status, const std::string& reason) {
  return testing::googleErrorBody(status, reason, "Details from Google.").dump();
}

TEST(YouTubeErrorReasonTest, ReadsApiErrorsOAuthErrorsAndAnythingElse) {
  struct Case {
    std::string body;
    std::string reason;
    std::string message;
  } const cases[] = {
      {googleError(403, "quotaExceeded"), "quotaExceeded", "Details from Google."},
      // No reason in the list: the status names it.
      {R"({"error":{"errors":[],"status":"PERMISSION_DENIED","message":"m"}})", "PERMISSION_DENIED",
       "m"},
      {R"({"error":{"errors":["text"],"status":"S"}})", "S", ""},
      {R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
       "invalid_grant", "Token has been expired or revoked."},
      {"<html>Bad Gateway</html>", "", ""},
      {R"({"error":42})", "", ""},
  };
  for (const auto& c : cases) {
    const auto [reason, message] = googleErrorReason(answer(400, c.body));
    EXPECT_EQ(reason, c.reason) << c.body;
    EXPECT_EQ(message, c.message) << c.body;
  }
}

TEST(YouTubeErrorMappingTest, TheFirstMatchingRowDecides) {
  const Timestamp now = *parseTimestamp("2026-01-15T07:30:00Z");  // 23:30 Pacific standard
  struct Case {
    int status;
    std::string body;
    std::map<std::string, std::string> headers;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
    std::optional<std::chrono::microseconds> retryAfter;
  } const cases[] = {
      // A 429 that names the daily quota waits for Pacific midnight, not a minute.
      {429,
       googleError(429, "quotaExceeded"),
       {},
       PublishErrorKind::quota,
       true,
       "Your Google Cloud project used up today's YouTube API quota; it resets at midnight "
       "Pacific time",
       std::chrono::minutes(30)},
      {403,
       googleError(403, "rateLimitExceeded"),
       {},
       PublishErrorKind::quota,
       true,
       "YouTube is rate limiting this project (YouTube upload start)",
       std::chrono::seconds(60)},
      {429,
       "",
       {{"retry-after", "7"}},
       PublishErrorKind::quota,
       true,
       "YouTube is rate limiting this project (YouTube upload start)",
       std::chrono::seconds(7)},
      {400,
       googleError(400, "uploadLimitExceeded"),
       {},
       PublishErrorKind::quota,
       true,
       "This YouTube channel has reached its upload limit for now; try again later",
       std::nullopt},
      {401,
       googleError(401, "youtubeSignupRequired"),
       {},
       PublishErrorKind::configuration,
       false,
       "This Google account has no YouTube channel yet. Create one at "
       "https://www.youtube.com/create_channel and try again.",
       std::nullopt},
      {403,
       googleError(403, "accessNotConfigured"),
       {},
       PublishErrorKind::configuration,
       false,
       "The YouTube Data API v3 is not enabled in your Google Cloud project. Enable it under APIs "
       "& Services > Library and try again.",
       std::nullopt},
      // A 401 naming missing permissions is the permission case.
      {401,
       googleError(401, "insufficientPermissions"),
       {},
       PublishErrorKind::auth,
       false,
       "YouTube upload start: Google did not grant TOLVARA the YouTube permission this needs; "
       "reconnect and tick every YouTube box",
       std::nullopt},
      {401,
       "",
       {},
       PublishErrorKind::auth,
       false,
       "Your YouTube sign-in is no longer valid; reconnect the account",
       std::nullopt},
      {400,
       googleError(400, "invalidTitle"),
       {},
       PublishErrorKind::validation,
       false,
       "YouTube upload start failed (invalidTitle: Details from Google.)",
       std::nullopt},
      {502,
       "<html>Bad Gateway</html>",
       {{"retry-after", "30"}},
       PublishErrorKind::network,
       true,
       "YouTube upload start failed (HTTP 502)",
       std::chrono::seconds(30)},
      {403,
       R"({"error":{"message":"Nope"}})",
       {},
       PublishErrorKind::platform,
       false,
       "YouTube upload start failed (Nope)",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const PublishError e =
        mapYouTubeError(answer(c.status, c.body, c.headers), "YouTube upload start", now);
    EXPECT_EQ(e.kind, c.kind) << c.body;
    EXPECT_EQ(e.retryable, c.retryable) << c.body;
    EXPECT_EQ(e.message, c.message) << c.body;
    EXPECT_EQ(e.retryAfter, c.retryAfter) << c.body;
    EXPECT_EQ(e.statusCode, c.status);
    EXPECT_EQ(e.raw, c.body);
  }
  EXPECT_TRUE(mapYouTubeError(answer(403, googleError(403, "insufficientPermissions")), "X", now)
                  .notAllowed);
  // A long body is kept cut to 600 UTF-16 units and an ellipsis.
  const PublishError big = mapYouTubeError(answer(400, std::string(700, 'a')), "X", now);
  EXPECT_EQ(big.raw, std::string(600, 'a') + "…");
}

TEST(YouTubeErrorMappingTest, PacificMidnightFollowsDaylightTime) {
  struct Case {
    const char* now;
    std::chrono::minutes wait;
  } const cases[] = {
      {"2026-01-15T07:30:00Z", std::chrono::minutes(30)},      // 23:30 PST
      {"2026-07-15T23:00:00Z", std::chrono::minutes(8 * 60)},  // 16:00 PDT
      {"2026-03-08T07:00:00Z", std::chrono::minutes(60)},      // 23:00 PST, the night before DST
      {"2026-11-01T06:30:00Z", std::chrono::minutes(30)},      // 23:30 PDT, DST ends next
      // 01:30 PST on the day DST starts: that midnight is already in daylight time.
      {"2026-03-08T09:30:00Z", std::chrono::minutes(21 * 60 + 30)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(untilPacificMidnight(*parseTimestamp(c.now)), c.wait) << c.now;
  }
}

TEST(YouTubeErrorMappingTest, TransportFailuresAndAnswersInYouTubesWords) {
  const Timestamp now = *parseTimestamp("2026-01-15T07:30:00Z");
  const ConnectionFailed refused("https://www.googleapis.com/upload", "refused", true);
  const auto network = youtubeNetworkError(refused, now);
  ASSERT_TRUE(network);
  EXPECT_EQ(network->kind, PublishErrorKind::network);
  EXPECT_TRUE(network->retryable);
  EXPECT_EQ(network->message, "YouTube: network error (" + refused.message() + ")");
  const auto answered =
      youtubeNetworkError(HttpFailure(answer(400, googleError(400, "badRequest"))), now);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->message, "YouTube failed (badRequest: Details from Google.)");
  EXPECT_FALSE(youtubeNetworkError(std::runtime_error("boom"), now));
}

TEST(YouTubeUploadOffsetTest, TheRangeHeaderGivesTheNextByte) {
  struct Case {
    std::optional<std::string> header;
    std::int64_t next;
  } const cases[] = {{std::nullopt, 0},
                     {"bytes=0-524287", 524288},
                     {"bytes=0-0", 1},
                     {"garbage bytes=0-99 more", 100},
                     {"bytes=0-", 0},
                     // Past the end of any file, never wrapped round to a small number.
                     {"bytes=0-99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
                     {"bytes=0-9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                     {"bytes=0-9223372036854775806", std::numeric_limits<std::int64_t>::max()}};
  for (const auto& c : cases) {
    EXPECT_EQ(YouTubeResumableUpload::parseUploadedOffset(c.header), c.next)
        << c.header.value_or("(none)");
  }
}

}  // namespace
}  // namespace tolvara
