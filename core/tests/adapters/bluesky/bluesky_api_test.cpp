#include "adapters/bluesky/bluesky_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

using std::chrono::seconds;

const Timestamp kNow = Timestamp(seconds(1800000000));

HttpFailure answer(int status, const std::string& body,
                   std::map<std::string, std::string> headers = {}) {
  return HttpFailure(TolvaraResponse{.statusCode = status,
                                     .headers = std::move(headers),
                                     .bodyBytes = body,
                                     .url = "https://pds.example.com/xrpc/x"});
}

Json didDoc(const std::string& id, const Json& endpoint) {
  return Json{{"service", Json::array({Json{{"id", id}, {"serviceEndpoint", endpoint}}})}};
}

TEST(BlueskyApiTest, PdsFromDidDocumentAllowsHttpOnlyOnThisMachine) {
  struct Case {
    Json document;
    std::optional<std::string> pds;
  };
  const std::vector<Case> cases = {
      {didDoc("#atproto_pds", "https://pds.example.com"), "https://pds.example.com"},
      {didDoc("did:plc:x#atproto_pds", "http://localhost:2583"), "http://localhost:2583"},
      {didDoc("#atproto_pds", "http://127.0.0.1:2583"), "http://127.0.0.1:2583"},
      {didDoc("#atproto_pds", "http://pds.example.com"), std::nullopt},
      {didDoc("#atproto_pds", "ftp://pds.example.com"), std::nullopt},
      {didDoc("#atproto_pds", "https://"), std::nullopt},
      {didDoc("#atproto_labeler", "https://labels.example.com"), std::nullopt},
      {didDoc("#atproto_pds", 42), std::nullopt},
      {Json{{"service", "nope"}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pdsFromDidDoc(c.document), c.pds) << c.document.dump();
}

TEST(BlueskyApiTest, SessionAnswers) {
  const auto session = BlueskySession::fromJson(
      Json{{"accessJwt", "a"}, {"refreshJwt", "r"}, {"did", "did:plc:abc"}, {"active", false}});
  EXPECT_EQ(session.handle, "did:plc:abc");
  EXPECT_EQ(session.active, false);
  EXPECT_EQ(session.pds, std::nullopt);
  EXPECT_THROW((void)BlueskySession::fromJson(Json{{"accessJwt", "a"}, {"did", "d"}}),
               BlueskyFormatError);
  EXPECT_EQ(BlueskyApi::xrpc("https://pds.example.com/some/path?x=1", "app.bsky.actor.getProfile",
                             {{"actor", "did:plc:a b"}}),
            "https://pds.example.com/xrpc/app.bsky.actor.getProfile?actor=did%3Aplc%3Aa+b");
}

TEST(BlueskyApiTest, FailuresAreWordedByTheirXrpcCode) {
  struct Case {
    HttpFailure failure;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
    bool notAllowed;
  };
  const std::vector<Case> cases = {
      {answer(429, R"({"error":"RateLimitExceeded","message":"slow down"})"),
       PublishErrorKind::quota, "Bluesky rate limit reached (RateLimitExceeded: slow down)", true,
       false},
      {answer(400, R"({"error":"AccountTakedown"})"), PublishErrorKind::auth,
       "Bluesky will not let this account post (AccountTakedown). Reconnecting will not help: "
       "check the account on Bluesky",
       false, true},
      {answer(400, R"({"error":"ExpiredToken","message":"Token has expired"})"),
       PublishErrorKind::auth,
       "Bluesky sign-in is no longer valid (ExpiredToken: Token has expired); reconnect the "
       "account",
       false, false},
      {answer(413, ""), PublishErrorKind::validation,
       "Bluesky rejected a file as too large (HTTP 413)", false, false},
      {answer(400, R"({"error":"InvalidRequest","message":"Record/text must not be longer"})"),
       PublishErrorKind::validation,
       "Bluesky rejected the post (InvalidRequest: Record/text must not be longer)", false, false},
      {answer(500, R"({"error":"InternalServerError","message":"boom"})"),
       PublishErrorKind::network, "Bluesky: InternalServerError: boom (HTTP 500)", true, false},
      {answer(502, ""), PublishErrorKind::network, "Bluesky: HTTP 502 from pds.example.com", true,
       false},
  };
  for (const Case& c : cases) {
    const PublishError error = mapBlueskyFailure(c.failure, kNow);
    EXPECT_EQ(error.kind, c.kind) << c.message;
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryable, c.retryable) << c.message;
    EXPECT_EQ(error.notAllowed, c.notAllowed) << c.message;
    EXPECT_EQ(error.statusCode, c.failure.response().statusCode);
  }
  EXPECT_EQ(mapBlueskyFailure(answer(502, ""), kNow).raw, "");
  EXPECT_EQ(mapBlueskyFailure(answer(500, std::string(700, 'x')), kNow).raw,
            std::string(600, 'x') + "…");
}

TEST(BlueskyApiTest, RateLimitResetTimes) {
  const auto inAMinute = std::to_string(1800000000 + 60);
  EXPECT_EQ(rateLimitResetIn(answer(429, "", {{"ratelimit-reset", inAMinute}}).response(), kNow),
            std::chrono::microseconds(seconds(60)));
  EXPECT_EQ(rateLimitResetIn(answer(429, "", {{"ratelimit-reset", "1700000000"}}).response(), kNow),
            std::chrono::microseconds(0));
  EXPECT_EQ(rateLimitResetIn(answer(429, "", {{"retry-after", "7"}}).response(), kNow),
            std::chrono::microseconds(seconds(7)));
  EXPECT_EQ(rateLimitResetIn(answer(429, "", {{"ratelimit-reset", "soon"}}).response(), kNow),
            std::nullopt);
  EXPECT_EQ(mapBlueskyFailure(answer(429, "", {{"ratelimit-reset", inAMinute}}), kNow).retryAfter,
            std::chrono::microseconds(seconds(60)));
}

TEST(BlueskyApiTest, LinkPreviewsFromPageMetadata) {
  const auto titleOnly =
      parseLinkPreview("https://example.com/a", "<html><title>Tom &amp; Jerry</title></html>");
  ASSERT_TRUE(titleOnly);
  EXPECT_EQ(titleOnly->title, "Tom & Jerry");
  EXPECT_EQ(titleOnly->description, "");
  EXPECT_EQ(titleOnly->image, std::nullopt);

  EXPECT_EQ(parseLinkPreview("https://example.com/", "<html><body>nothing</body></html>"),
            std::nullopt);

  const std::string page =
      "<META property=\"og:title\" content=\"First\">"
      "<meta property='og:title' content='Second'>"
      "<meta name=\"description\" content=\"  caf&#xE9; &#233; &lt;b&gt; &bogus; \">"
      "<meta property=\"og:image\" content=\"/img/card.png\">";
  const auto preview = parseLinkPreview("https://example.com/posts/one.html", page);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->title, "First");
  EXPECT_EQ(preview->description, "caf\xC3\xA9 \xC3\xA9 <b> &bogus;");
  EXPECT_EQ(preview->image, "https://example.com/img/card.png");

  const auto relative = parseLinkPreview(
      "https://example.com/posts/one.html",
      "<meta property=\"og:title\" content=\"T\"><meta property=\"og:image\" content=\"pic.jpg\">");
  EXPECT_EQ(relative->image, "https://example.com/posts/pic.jpg");
  const auto foreign =
      parseLinkPreview("https://example.com/",
                       "<meta property=\"og:title\" content=\"T\">"
                       "<meta property=\"og:image\" content=\"javascript:alert(1)\">");
  EXPECT_EQ(foreign->image, std::nullopt);

  const auto clipped = parseLinkPreview(
      "https://example.com/", "<meta name=\"description\" content=\"" + std::string(501, 'd') +
                                  "\"><title>" + std::string(150, 't') + "</title>");
  EXPECT_EQ(clipped->description, std::string(499, 'd') + "…");
  EXPECT_EQ(clipped->title, std::string(150, 't'));
}

}  // namespace
}  // namespace tolvara
