#include "adapters/mastodon/mastodon_api.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "mastodon_fixture.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

class MastodonApiTest : public MastodonFixture {
 protected:
  std::unique_ptr<AdapterContext> context = makeContext();
  MastodonApi api{
      *context, server.base(), "token-A",
      ProcessingPolls{.interval = 2s, .maxPolls = 90, .sleeper = settings().polling.sleeper}};
};

TEST_F(MastodonApiTest, FallsBackToTheOlderInstanceDocument) {
  server.configure([](auto& c) { c.v2Instance = false; });
  const auto profile = api.fetchInstance();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->maxCharacters, 5000);
  EXPECT_EQ(profile->instance, server.base());
  EXPECT_EQ(server.requestsTo("GET", "/api/v1/instance").size(), 1u);

  server.configure([](auto& c) { c.htmlInstead = true; });
  EXPECT_FALSE(api.fetchInstance());
}

TEST_F(MastodonApiTest, ReadsTheNewestNodeinfoOnTheSameHost) {
  server.configure([](auto& c) { c.nodeinfoSoftware = "  Friendica "; });
  const auto software = api.fetchNodeInfoSoftware();
  ASSERT_TRUE(software);
  EXPECT_EQ(software->name, "friendica");
  EXPECT_EQ(software->version, "4.3.2");
  // 2.2 is listed on another host and never asked for.
  EXPECT_EQ(server.requestsTo("GET", "/nodeinfo/2.1").size(), 1u);
  EXPECT_TRUE(server.requestsTo("GET", "/nodeinfo/2.0").empty());
}

TEST_F(MastodonApiTest, KeepsOAuthEndpointsOnTheServerItself) {
  server.configure(
      [](auto& c) { c.authorizationEndpoint = "https://evil.example/oauth/authorize"; });
  const auto metadata = api.fetchOAuthMetadata();
  EXPECT_EQ(metadata.authorizationEndpoint, server.base() + "/oauth/authorize");
  EXPECT_EQ(metadata.tokenEndpoint, server.base() + "/oauth/token");
  EXPECT_TRUE(metadata.supportsS256);
  EXPECT_TRUE(metadata.scopesSupported.contains("profile"));

  server.configure([](auto& c) { c.oauthMetadata = false; });
  const auto defaults = api.fetchOAuthMetadata();
  EXPECT_EQ(defaults.revocationEndpoint, server.base() + "/oauth/revoke");
  EXPECT_FALSE(defaults.supportsS256);
}

TEST_F(MastodonApiTest, UploadsWithAltTextAndWaitsForProcessing) {
  server.configure([](auto& c) { c.processingPolls = 1; });
  const auto file = image("img-1", "  A red kite  ");
  const std::string id = api.uploadMedia(file, onDisk("img-1"), 1500, std::nullopt);
  const auto stored = server.media();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(id, stored[0].id);
  EXPECT_EQ(stored[0].description, "A red kite");
  EXPECT_EQ(stored[0].fileName, "img-1.png");
  EXPECT_EQ(stored[0].contentType, "image/png");
  EXPECT_EQ(stored[0].size, 2048u);
  // A 206 and then a 200: two polls, each two seconds after the one before.
  EXPECT_EQ(sleeps, (std::vector<std::chrono::microseconds>{2s, 2s}));
  EXPECT_EQ(server.requestsTo("GET", "/api/v1/media/" + id).size(), 2u);
  const auto upload = server.requestsTo("POST", "/api/v2/media").at(0);
  EXPECT_EQ(upload.header("authorization"), "Bearer token-A");
}

TEST_F(MastodonApiTest, GivesUpWhenProcessingNeverEnds) {
  server.configure([](auto& c) { c.processingPolls = 500; });
  auto file = image("img-1");
  file.fileName.reset();
  try {
    (void)api.uploadMedia(file, onDisk("img-1"), std::nullopt, std::nullopt);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().message,
              "Media was still processing on the server after 180 s; try again later");
    EXPECT_EQ(e.error().kind, PublishErrorKind::network);
    EXPECT_TRUE(e.error().retryable);
  }
  EXPECT_EQ(sleeps.size(), 90u);
  // Without a file name the upload is named after its type.
  EXPECT_EQ(server.media().at(0).fileName, "upload.png");
}

TEST_F(MastodonApiTest, ReportsAFileTheServerCouldNotProcess) {
  server.configure([](auto& c) {
    c.processingPolls = 2;
    c.processingFails = true;
  });
  try {
    const auto file = image("img-1");
    (void)api.uploadMedia(file, onDisk("img-1"), std::nullopt, std::nullopt);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(
        e.error().message,
        "The server could not process img-1.png: Error processing thumbnail for uploaded media");
    EXPECT_EQ(e.error().statusCode, 422);
    EXPECT_EQ(e.error().kind, PublishErrorKind::validation);
  }
}

TEST_F(MastodonApiTest, CutsTheDescriptionInWholeCharactersAndFallsBackToVersionOne) {
  server.configure([](auto& c) { c.mediaV2 = false; });
  const std::string flags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9";
  const auto file = image("img-1");
  (void)api.uploadMedia(file, onDisk("img-1"), 2, flags);
  EXPECT_EQ(server.media().at(0).description, "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7");
  EXPECT_EQ(server.requestsTo("POST", "/api/v1/media").size(), 1u);
}

TEST_F(MastodonApiTest, ScheduledStatusThatIsGoneIsNoFailure) {
  EXPECT_FALSE(api.deleteScheduledStatus("404"));
  MastodonApi stranger(*context, server.base(), "wrong-token");
  EXPECT_THROW((void)stranger.deleteScheduledStatus("1"), HttpFailure);
}

TolvaraResponse answer(int status, const Json& body,
                       std::map<std::string, std::string> headers = {}) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body.dump();
  response.headers = std::move(headers);
  response.url = "https://m.example/api/v1/statuses";
  return response;
}

TEST(MastodonFailureTest, WordsWhatTheServerSaid) {
  const Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  struct Case {
    TolvaraResponse response;
    std::optional<std::string> label;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
  };
  const std::vector<Case> cases = {
      {answer(400, {{"error", "Idempotency key reused"}}), std::nullopt,
       PublishErrorKind::validation, false,
       "The server says this post was already submitted in the last hour. Check your profile "
       "before retrying."},
      {answer(400, Json::object()), "Posting", PublishErrorKind::validation, false,
       "Posting: HTTP 400"},
      {answer(401, {{"error", "The access token is invalid"}}), std::nullopt,
       PublishErrorKind::auth, false,
       "The server rejected the access token (The access token is invalid). Reconnect the "
       "account."},
      {answer(403, {{"error", "Empty status"}}), std::nullopt, PublishErrorKind::validation, false,
       "This server (Pixelfed) only accepts posts with at least one image"},
      {answer(403, {{"error", "This action is not allowed"}}), std::nullopt, PublishErrorKind::auth,
       false,
       "This action is not allowed. The app may lack permission or the account is restricted; try "
       "reconnecting."},
      {answer(404, {{"error", "Record not found"}}), std::nullopt, PublishErrorKind::platform,
       false, "/api/v1/statuses does not exist on m.example (Record not found)"},
      {answer(413, Json::object()), std::nullopt, PublishErrorKind::validation, false,
       "The file is larger than the server accepts"},
      {answer(422, {{"error", "Validation failed: Scheduled statuses limit exceeded"}}),
       std::nullopt, PublishErrorKind::quota, true,
       "Validation failed: Scheduled statuses limit exceeded"},
      {answer(422, {{"error_description", "  Text too long "}, {"error", "x"}}), std::nullopt,
       PublishErrorKind::validation, false, "Text too long"},
      {answer(503, {{"message", "Down for maintenance"}}), "Posting", PublishErrorKind::network,
       true, "Posting: Down for maintenance"},
      {answer(502, Json::object()), std::nullopt, PublishErrorKind::network, true,
       "HTTP 502 from m.example"},
  };
  for (const auto& c : cases) {
    const auto error = MastodonApi::mapFailure(HttpFailure(c.response), c.label, now);
    EXPECT_EQ(error.kind, c.kind) << c.message;
    EXPECT_EQ(error.retryable, c.retryable) << c.message;
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.statusCode, c.response.statusCode);
  }
}

TEST(MastodonFailureTest, RateLimitWaitsUntilTheResetWithoutRetryAfter) {
  const Timestamp now = *parseTimestamp("2026-03-05T10:00:00Z");
  const auto reset = MastodonApi::mapFailure(
      HttpFailure(answer(429, {{"error", "Too many requests"}},
                         {{"x-ratelimit-reset", "2026-03-05T10:01:00.000Z"}})),
      std::nullopt, now);
  EXPECT_EQ(reset.message, "Rate limited by m.example: Too many requests");
  EXPECT_EQ(reset.retryAfter, std::chrono::microseconds(60s));
  EXPECT_EQ(reset.kind, PublishErrorKind::quota);
  const auto header = MastodonApi::mapFailure(
      HttpFailure(answer(429, Json::object(), {{"retry-after", "30"}, {"x-ratelimit-reset", "x"}})),
      std::nullopt, now);
  EXPECT_EQ(header.retryAfter, std::chrono::microseconds(30s));
  const auto past = MastodonApi::mapFailure(
      HttpFailure(answer(429, Json::object(), {{"x-ratelimit-reset", "2026-03-05T09:00:00Z"}})),
      std::nullopt, now);
  EXPECT_EQ(past.retryAfter, std::chrono::microseconds(0));
}

}  // namespace
}  // namespace tolvara
