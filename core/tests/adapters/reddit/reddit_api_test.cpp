// Reddit's answers turned into errors the user can act on, and the pieces of a media upload
// that need no server: file names, the placeholder poster, the status message.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "adapters/lenient_json.h"
#include "adapters/reddit/reddit_api.h"
#include "adapters/reddit/reddit_media.h"
#include "util/timestamp.h"

namespace tolvara {
namespace {

using K = PublishErrorKind;
using std::chrono::seconds;

TolvaraResponse answer(int status, const std::string& body, HttpHeaders headers = {}) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body;
  response.headers = std::move(headers);
  return response;
}

TEST(RedditStr, TextsAndNumbersOnly) {
  const Json values = Json::parse(R"(["t3_x", "", 0, 2.0, 1.5, true, [1], {"a": 1}, null])");
  const std::vector<std::optional<std::string>> expected{"t3_x",       std::nullopt, "0",
                                                         "2.0",        "1.5",        std::nullopt,
                                                         std::nullopt, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lenient_json::textOrNumber(&values[i]), expected[i]) << values[i].dump();
  }
}

TEST(RedditUserAgent, PlatformAndUsername) {
  EXPECT_EQ(RedditApi::userAgent(""), "cross-platform:org.tolvara.app:v0.1.0");
  EXPECT_EQ(RedditApi::userAgent("  linux ", "ada"), "linux:org.tolvara.app:v0.1.0 (by /u/ada)");
}

struct ApiErrorCase {
  const char* name;
  const char* errors;
  const char* ratelimit;  // the "ratelimit" member, JSON, or null
  K kind;
  bool retryable;
  const char* message;
  std::optional<seconds> retryAfter;
};

TEST(RedditApiErrors, EachCodeGetsItsKindAndWording) {
  const std::vector<ApiErrorCase> cases{
      {"subreddit array form", R"([["SUBREDDIT_NOEXIST", "that subreddit doesn't exist", "sr"]])",
       nullptr, K::validation, false, "Reddit refused the post: that subreddit doesn't exist [sr]",
       std::nullopt},
      {"more than one", R"([["NO_TEXT", "we need something here", "title"], ["A"], ["B"]])",
       nullptr, K::validation, false,
       "Reddit refused the post: we need something here [title] (and 2 more)", std::nullopt},
      {"rate limit number", R"([["RATELIMIT", "Take a break for 9 minutes", "ratelimit"]])", "540",
       K::quota, true, "Reddit refused the post: Take a break for 9 minutes [ratelimit]",
       seconds(540)},
      {"rate limit fraction", R"([["RATELIMIT", "soon", null]])", "12.2", K::quota, true,
       "Reddit refused the post: soon", seconds(13)},
      {"rate limit from the words", R"([["RATELIMIT", "Take a break for 9 Minutes", null]])",
       nullptr, K::quota, true, "Reddit refused the post: Take a break for 9 Minutes",
       seconds(540)},
      {"signed out", R"([["USER_REQUIRED", "Please log in to do that.", null]])", nullptr, K::auth,
       false,
       "Reddit says you are not signed in; reconnect the account. (Please log in to do that.)",
       std::nullopt},
      {"captcha before the BAD_ prefix", R"([["BAD_CAPTCHA", "care to try these again?"]])",
       nullptr, K::platform, false,
       "Reddit wants a CAPTCHA for this account (common for new accounts); post this one via "
       "hand-off. (care to try these again?)",
       std::nullopt},
      {"flair", R"([["SUBMIT_VALIDATION_FLAIR_REQUIRED", "Post must contain post flair"]])",
       nullptr, K::validation, false, "Reddit refused the post: Post must contain post flair",
       std::nullopt},
      {"object form", R"([{"error": "SPAM", "explanation": "looks like spam", "field": "url"}])",
       nullptr, K::platform, false, "Reddit refused the post: looks like spam [url]", std::nullopt},
      {"code only", R"([["OVERSOLD"]])", nullptr, K::validation, false,
       "Reddit refused the post: OVERSOLD", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json ratelimit = c.ratelimit != nullptr ? Json::parse(c.ratelimit) : Json();
    const PublishError error = RedditApi::mapApiErrors(
        Json::parse(c.errors), "raw", c.ratelimit != nullptr ? &ratelimit : nullptr);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.raw, "raw");
    EXPECT_EQ(error.statusCode, std::nullopt);
    if (c.retryAfter) {
      EXPECT_EQ(error.retryAfter, std::optional<std::chrono::microseconds>(*c.retryAfter));
    } else {
      EXPECT_EQ(error.retryAfter, std::nullopt);
    }
  }
}

TEST(RedditHttpErrors, StatusesAndBodies) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    HttpHeaders headers;
    K kind;
    bool retryable;
    const char* message;
    bool notAllowed;
    std::optional<seconds> retryAfter;
  };
  const std::vector<Case> cases{
      {"json errors in a 400",
       400,
       R"({"json": {"errors": [["BAD_SR_NAME", "that name isn't going to work", "sr"]]}})",
       {},
       K::validation,
       false,
       "Reddit refused the post: that name isn't going to work [sr]",
       false,
       std::nullopt},
      {"reason in a 403",
       403,
       R"({"reason": "private", "message": "Forbidden", "fields": ["sr"]})",
       {},
       K::platform,
       false,
       "Reddit refused the post: Forbidden [sr]",
       false,
       std::nullopt},
      {"plain 403",
       403,
       R"({"message": "Forbidden", "error": 403})",
       {},
       K::auth,
       false,
       "Reddit refused access (HTTP 403: Forbidden). The sign-in may lack a permission, the "
       "account may be suspended, or your Reddit app is not approved for API access. Reconnect "
       "the account; if that fails, use hand-off.",
       true,
       std::nullopt},
      {"401",
       401,
       R"({"message": "Unauthorized", "error": 401})",
       {},
       K::auth,
       false,
       "Reddit rejected the sign-in (token expired or revoked); reconnect the account. "
       "(Unauthorized)",
       false,
       std::nullopt},
      {"429 with a fraction",
       429,
       R"({"message": "Too Many Requests"})",
       {{"x-ratelimit-reset", "12.4"}, {"retry-after", "99"}},
       K::quota,
       true,
       "Reddit rate limit reached (100 requests per minute per app). (Too Many Requests)",
       false,
       seconds(13)},
      {"429 without the header",
       429,
       "",
       {{"retry-after", "30"}},
       K::quota,
       true,
       "Reddit rate limit reached (100 requests per minute per app). (HTTP 429)",
       false,
       seconds(30)},
      {"413",
       413,
       "<html>too big</html>",
       {},
       K::validation,
       false,
       "Reddit rejected the request (HTTP 413): HTTP 413",
       false,
       std::nullopt},
      {"503",
       503,
       "",
       {{"retry-after", "5"}},
       K::network,
       true,
       "Reddit is having trouble (HTTP 503)",
       false,
       seconds(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PublishError error =
        RedditApi::mapHttpError(HttpFailure(answer(c.status, c.body, c.headers)));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.statusCode, c.status);
    EXPECT_EQ(error.notAllowed, c.notAllowed);
    if (c.retryAfter) {
      EXPECT_EQ(error.retryAfter, std::optional<std::chrono::microseconds>(*c.retryAfter));
    }
  }
}

TEST(RedditRateLimits, HostileNumbersGiveTheLongestWaitNeverAnOverflow) {
  const std::chrono::microseconds longest = clampedSeconds(INT64_MAX);
  struct Case {
    const char* name;
    const char* ratelimit;  // JSON, or null
    const char* words;
    std::chrono::microseconds wait;
  };
  const std::vector<Case> cases{
      {"largest count", "9223372036854775807", "soon", longest},
      {"beyond a signed count", "18446744073709551615", "soon", longest},
      {"huge fraction", "1e300", "soon", longest},
      {"negative", "-5", "soon", std::chrono::microseconds(0)},
      {"hours past any count", nullptr, "Take a break for 99999999999999999999 hours", longest},
      {"minutes that overflow", nullptr, "Take a break for 9223372036854775807 minutes", longest},
      {"milliseconds that overflow", nullptr, "wait 9223372036854775807 milliseconds",
       clampedMilliseconds(INT64_MAX)},
      {"milliseconds that fit", nullptr, "wait 1500 milliseconds",
       std::chrono::microseconds(1'500'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json ratelimit = c.ratelimit != nullptr ? Json::parse(c.ratelimit) : Json();
    const PublishError error =
        RedditApi::mapApiErrors(Json::array({Json::array({"RATELIMIT", c.words, nullptr})}), "",
                                c.ratelimit != nullptr ? &ratelimit : nullptr);
    EXPECT_EQ(error.retryAfter, c.wait);
  }
  for (const char* reset : {"1e30", "9223372036854775807", "9223372036854775807.5"}) {
    SCOPED_TRACE(reset);
    EXPECT_EQ(RedditApi::rateLimitReset(answer(429, "", {{"x-ratelimit-reset", reset}})), longest);
  }
}

TEST(RedditStorageErrors, TheXmlOfS3) {
  struct Case {
    int status;
    std::string body;
    K kind;
    bool retryable;
    std::string message;
  };
  const std::vector<Case> cases{
      {400,
       "<Error><Code>EntityTooLarge</Code><Message>too big</Message>"
       "<MaxSizeAllowed>20971520</MaxSizeAllowed></Error>",
       K::validation, false, "The file is too large for Reddit (limit 20 MB)"},
      {400, "<Error><Code>EntityTooLarge</Code></Error>", K::validation, false,
       "The file is too large for Reddit"},
      {503, "", K::network, true, "Reddit's media storage is having trouble (HTTP 503)"},
      {403, "<Error><Code>AccessDenied</Code></Error>", K::platform, false,
       "Reddit's media storage refused the upload: AccessDenied"},
      {403, "<Error><Code>AccessDenied</Code><Message>Policy expired</Message></Error>",
       K::platform, false,
       "Reddit's media storage refused the upload: AccessDenied Policy expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const PublishError error = RedditApi::storageError(answer(c.status, c.body));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.statusCode, c.status);
  }
}

TEST(RedditSnippet, CutsAfter600UnitsAndMendsBadBytes) {
  EXPECT_EQ(RedditApi::snippet(std::string(700, 'a')), std::string(600, 'a') + "\u2026");
  EXPECT_EQ(RedditApi::snippet("ok\xff"), "ok\uFFFD");
}

TEST(RedditFileName, MatchesTheTypeSent) {
  const auto named = [](const std::string& fileName, const std::string& path = "") {
    MediaAttachment media;
    media.id = "m1";
    if (!fileName.empty()) media.fileName = fileName;
    media.path = path;
    return media;
  };
  EXPECT_EQ(redditFileName(named("Photo.JPEG"), "image/jpeg"), "Photo.JPEG");
  EXPECT_EQ(redditFileName(named("clip.m4v"), "video/mp4"), "clip.mp4");
  EXPECT_EQ(redditFileName(named("image.webp"), "image/png"), "image.png");
  EXPECT_EQ(redditFileName(named("notes"), "video/quicktime"), "notes.mov");
  EXPECT_EQ(redditFileName(named(".heic"), "image/jpeg"), "m1.jpg");
  EXPECT_EQ(redditFileName(named("a.webp"), "image/webp"), "a.jpg");
  EXPECT_EQ(redditFileName(named("", "C:\\Users\\ada\\cat.png"), "image/png"), "cat.png");
  EXPECT_EQ(redditFileName(named("", ""), "image/gif"), "m1.gif");
  MediaAttachment jpg;
  jpg.mimeType = "IMAGE/PJPEG";
  EXPECT_EQ(redditMimeType(jpg), "image/jpeg");
  EXPECT_EQ(posterMimeFor("/x/Poster.PNG"), "image/png");
  EXPECT_EQ(posterMimeFor("/x/poster.webp"), "image/jpeg");
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

TEST(RedditPoster, IsAValidDarkPng) {
  const std::string& png = placeholderPosterPng();
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::size_t at = 8;
  std::string idat;
  std::vector<std::string> types;
  while (at < png.size()) {
    const std::uint32_t length = bigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    EXPECT_EQ(bigEndian(png, at + 8 + length), crc) << type;
    types.push_back(type);
    if (type == "IHDR") {
      EXPECT_EQ(bigEndian(data, 0), 320U);
      EXPECT_EQ(bigEndian(data, 4), 180U);
      EXPECT_EQ(data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    }
    if (type == "IDAT") idat += data;
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  std::string raw(180 * 961, 'x');
  uLongf size = raw.size();
  ASSERT_EQ(::uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                         reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
            Z_OK);
  ASSERT_EQ(size, 172'980U);
  for (std::size_t row = 0; row < 180; ++row) {
    EXPECT_EQ(raw[row * 961], '\0');
    EXPECT_EQ(raw.substr(row * 961 + 1, 960), std::string(960, '\x33'));
  }
}

TEST(RedditMediaStatus, ReadsTheFirstMessage) {
  const auto success = RedditMediaStatus::parse(
      R"({"type": "success", "payload": {"redirect": "https://www.reddit.com/r/t/comments/AbC12/x/"}})");
  ASSERT_TRUE(success);
  EXPECT_FALSE(success->failed);
  EXPECT_EQ(success->postId(), "AbC12");
  const auto failed =
      RedditMediaStatus::parse(R"({"type": "failed", "payload": {"message": "too short"}})");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->failed);
  EXPECT_EQ(failed->message, "too short");
  EXPECT_EQ(failed->postId(), std::nullopt);
  EXPECT_FALSE(RedditMediaStatus::parse("not json"));
  EXPECT_FALSE(RedditMediaStatus::parse("[1, 2]"));
  EXPECT_EQ(postIdFromUrl("https://www.reddit.com/user/x/submitted/"), std::nullopt);
}

}  // namespace
}  // namespace tolvara
