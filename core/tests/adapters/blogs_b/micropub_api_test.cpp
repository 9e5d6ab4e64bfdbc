// Reading a Micropub site's address and endpoints, the ordered form body, and the wording of a
// site's error answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/blogs_b/micropub_api.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;

std::vector<std::string> described(const std::vector<RelLink>& links) {
  std::vector<std::string> out;
  for (const auto& link : links) out.push_back(link.rel + " " + link.target.toString());
  return out;
}

TEST(MicropubSiteAddress, IsMadeCanonical) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Ada.Example.COM ", "https://ada.example.com/"},
      {"https://ada.example.com:8443/blog?x=1#top", "https://ada.example.com:8443/blog?x=1"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
      {"http://blog.localhost/me", "http://blog.localhost/me"}};
  for (const auto& [typed, canonical] : cases) {
    EXPECT_EQ(canonicalMe(typed).toString(), canonical) << typed;
  }
}

TEST(MicropubSiteAddress, RefusesWhatCannotBeASiteOrWouldSendTokensInClear) {
  struct Refused {
    std::string typed;
    std::string message;
  };
  for (const Refused& c : std::vector<Refused>{
           {"   ", "Enter your site address, e.g. https://yourname.micro.blog"},
           {"ftp://ada.example.com", "\"ftp://ada.example.com\" is not a valid site address"},
           {" https://ada:pw@ada.example.com",
            "\" https://ada:pw@ada.example.com\" is not a valid site address"},
           {"https://", "\"https://\" is not a valid site address"},
           // Codes, verifiers and tokens would cross the internet unencrypted.
           {"http://ada.example.com", "\"http://ada.example.com\" must use https://"},
           {"http://ada.local", "\"http://ada.local\" must use https://"}}) {
    try {
      (void)canonicalMe(c.typed);
      ADD_FAILURE() << c.typed;
    } catch (const ConnectException& refused) {
      EXPECT_THAT(refused.message(), HasSubstr(c.message));
      EXPECT_EQ(refused.field(), "me");
    }
  }
}

TEST(MicropubLinks, HeaderLinksKeepOrderAndResolveAgainstTheSite) {
  const Url site = *Url::parse("https://ada.example.com/blog/");
  EXPECT_THAT(described(parseLinkHeader(
                  "<https://auth.example.net/auth>; rel=\"authorization_endpoint\", </micropub>; "
                  "rel=micropub, <token>; title=\"a, b\"; REL=\"Token_Endpoint  me\", <x>; "
                  "type=text",
                  site)),
              ::testing::ElementsAre("authorization_endpoint https://auth.example.net/auth",
                                     "micropub https://ada.example.com/micropub",
                                     "token_endpoint https://ada.example.com/blog/token",
                                     "me https://ada.example.com/blog/token"));
  EXPECT_TRUE(parseLinkHeader(std::nullopt, site).empty());
  EXPECT_TRUE(parseLinkHeader("", site).empty());
}

TEST(MicropubLinks, PageLinksFollowTheBaseElementAndDecodeEntities) {
  const Url site = *Url::parse("https://ada.example.com/");
  const std::string html =
      "<html><head><BASE href='/sub/'>"
      "<link rel=\"micropub Token_Endpoint\" href=\"mp\">"
      "<a rel=\"authorization_endpoint\" href=\"/not-a-link-element\">x</a>"
      "<!-- <link rel=\"authorization_endpoint\" href=\"/auth?a=1&amp;b=2\"> -->"
      "<link href=x><link rel=me>"
      "</head></html>";
  EXPECT_THAT(
      described(parseHtmlLinks(html, site)),
      ::testing::ElementsAre("micropub https://ada.example.com/sub/mp",
                             "token_endpoint https://ada.example.com/sub/mp",
                             "authorization_endpoint https://ada.example.com/auth?a=1&b=2"));
}

TEST(MicropubForm, KeepsRepeatedKeysInOrderAndEncodesValues) {
  EXPECT_EQ(encodeFormPairs(
                {{"h", "entry"}, {"category[]", "a b"}, {"category[]", "c&d"}, {"content", "x=é"}}),
            "h=entry&category%5B%5D=a+b&category%5B%5D=c%26d&content=x%3D%C3%A9");
  EXPECT_EQ(encodeFormPairs({}), "");
}

HttpFailure answer(int status, const std::string& body, HttpHeaders headers = {}) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body;
  response.headers = std::move(headers);
  response.headers["content-type"] = "application/json";
  response.url = "https://ada.example.com/micropub";
  return HttpFailure(response);
}

TEST(MicropubErrors, SiteCodesDecideTheKind) {
  struct Case {
    int status;
    std::string body;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
    bool notAllowed;
  };
  const std::string label = "Micropub post";
  for (const Case& c : std::vector<Case>{
           {400, R"({"error":"invalid_request","error_description":"missing h"})",
            PublishErrorKind::validation, "Micropub post: your site rejected the post (missing h)",
            false, false},
           {401, R"({"error":"unauthorized"})", PublishErrorKind::auth,
            "Micropub post: your site rejected the access token; reconnect the account", false,
            false},
           {403, R"({"error":"insufficient_scope"})", PublishErrorKind::auth,
            "Micropub post: the token lacks the needed permission (scope \"create\"/\"media\"); "
            "reconnect",
            false, true},
           {403, R"({"error":"forbidden","error_description":"Invalid token"})",
            PublishErrorKind::auth,
            "Micropub post: your site says this account may not post here (Invalid token)", false,
            true},
           {429, R"({"error":"invalid_request"})", PublishErrorKind::quota,
            "Micropub post: rate limited", true, false}}) {
    const PublishError error =
        micropubError(answer(c.status, c.body, {{"retry-after", "7"}}), label);
    EXPECT_EQ(error.kind, c.kind) << c.body;
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryable, c.retryable) << c.message;
    EXPECT_EQ(error.notAllowed, c.notAllowed) << c.message;
    EXPECT_EQ(error.statusCode, c.status);
  }
  EXPECT_EQ(micropubError(answer(429, "{}", {{"retry-after", "7"}}), label).retryAfter,
            std::chrono::microseconds(std::chrono::seconds(7)));

  // Other answers keep the general wording; a description is added below 500 only.
  const PublishError plain =
      micropubError(answer(500, R"({"error_description":"db down"})"), label);
  EXPECT_EQ(plain, answer(500, R"({"error_description":"db down"})").toPublishError(label));
  EXPECT_TRUE(plain.retryable);
  const PublishError described =
      micropubError(answer(404, R"({"error_description":"gone"})"), "Media upload 1/2");
  EXPECT_THAT(described.message, ::testing::StartsWith("Media upload 1/2"));
  EXPECT_THAT(described.message, ::testing::EndsWith(" (gone)"));
}

}  // namespace
}  // namespace tolvara
