#include "http/request_secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/tolvara_http.h"
#include "support/local_server.h"
#include "util/base64.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;
using testing::LocalHttpServer;
using ::testing::Not;

// Answers every request with `status` and a body that echoes what it received: the request
// line, every header, the body, and whatever extra spellings the case asks for.
struct EchoServer {
  LocalHttpServer http;
  int status = 401;
  std::string extra;

  EchoServer() {
    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
      std::string text = request.method + " " + request.target + "\n";
      for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
      text += request.body + "\n" + extra;
      response.status = status;
      response.set_header("X-Echo", request.get_header_value("Authorization"));
      response.set_content(text, "text/plain");
    };
    http.server().Get(".*", echo);
    http.server().Post(".*", echo);
    http.start();
  }
};

TolvaraHttp client() {
  return TolvaraHttp(HttpSettings{.logger = Logger("http")});
}

// Everything a failure of `send` leaves for errors: the stored error, the body adapters read
// their own error texts from, and the answer's headers.
std::string keptTexts(const HttpFailure& failure) {
  const PublishError error = failure.toPublishError("Posting");
  std::string kept = error.message + "\n" + error.raw.value_or("") + "\n" + failure.body() + "\n" +
                     failure.toString();
  for (const auto& [name, value] : failure.response().headers) kept += "\n" + value;
  return kept;
}

TEST(RequestSecrets, EchoedCredentialsOfEveryAuthStyleAreMasked) {
  const std::string jwt =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJkaWQ6cGxjOmFiYyJ9."
      "c2lnbmF0dXJlLW9mLXRoZS1zZXNzaW9uLXRva2Vu";
  const std::string jwtSignature = "c2lnbmF0dXJlLW9mLXRoZS1zZXNzaW9uLXRva2Vu";
  const std::string bot = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw4";
  const std::string webhook = "Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6";
  const std::string consumer = "xvz1evFS4wEEPTGEFPHBog";
  const std::string accessToken = "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb";
  const std::string signature = "tnnArxj06cWHq44gCs1OSKk/jLY=";
  const std::string xBearer = "AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAA0%2BuSeid%2BULvsea4JtiGRiSDSJSI";
  const std::string ghost =
      "eyJhbGciOiJIUzI1NiIsImtpZCI6IjVmM2MifQ.eyJhdWQiOiIvYWRtaW4vIn0."
      "Z2hvc3QtYWRtaW4tc2lnbmF0dXJlLXZhbHVl";
  const std::string basicPassword = "correct-horse-battery";

  struct Case {
    std::string name;
    std::string path;
    HttpHeaders headers;
    std::optional<Json> json;
    std::string extraEcho;             // spellings a server may use besides the plain request
    std::vector<std::string> secrets;  // none of these may be kept
  };
  const std::vector<Case> cases{
      {"bearer JWT (Bluesky)",
       "/xrpc/com.atproto.repo.createRecord",
       {{"Authorization", "Bearer " + jwt}},
       std::nullopt,
       "invalid signature " + jwtSignature,
       {jwt, jwtSignature}},
      {"webhook token in the path (Discord)",
       "/api/v10/webhooks/112233445566778899/" + webhook + "?wait=true",
       {},
       std::nullopt,
       "{\"token\": \"" + webhook + "\"}",
       {webhook}},
      {"bot token in the path (Telegram)",
       "/bot" + bot + "/sendMessage",
       {},
       std::nullopt,
       "Not Found: /bot" + percentEncode(bot) + "/sendMessage; token " +
           bot.substr(bot.find(':') + 1),
       {bot, percentEncode(bot), bot.substr(bot.find(':') + 1)}},
      {"signed OAuth 1 header (X)",
       "/2/tweets",
       {{"Authorization", "OAuth oauth_consumer_key=\"" + consumer +
                              "\", oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\", "
                              "oauth_signature=\"" +
                              percentEncode(signature) +
                              "\", oauth_signature_method=\"HMAC-SHA1\", oauth_token=\"" +
                              accessToken + "\", oauth_version=\"1.0\""}},
       Json{{"text", "hello"}},
       "signature " + signature + " did not match for token " + accessToken,
       {consumer, accessToken, signature, percentEncode(signature)}},
      {"app bearer (X)",
       "/2/users/me",
       {{"Authorization", "Bearer " + xBearer}},
       std::nullopt,
       "bearer " + percentDecode(xBearer, false),
       {xBearer, percentDecode(xBearer, false)}},
      {"admin JWT (Ghost)",
       "/ghost/api/admin/posts/?source=html",
       {{"Authorization", "Ghost " + ghost}},
       Json{{"posts", Json::array({Json{{"title", "T"}}})}},
       "",
       {ghost}},
      {"basic credentials (WordPress, WebDAV)",
       "/wp-json/wp/v2/posts",
       {{"Authorization", "Basic " + base64Encode("editor:" + basicPassword)}},
       std::nullopt,
       "login editor:" + basicPassword + " failed",
       {base64Encode("editor:" + basicPassword), basicPassword}},
      {"token in the query, password in the body",
       "/api/v1/accounts?access_token=ZA-Yj3aBD8U8Cm7lKUp-lm9O9BmDgdhHzDeqsY8tlL0&limit=1",
       {},
       Json{{"identifier", "me.example"}, {"password", "hunter2-app-pass"}},
       "",
       {"ZA-Yj3aBD8U8Cm7lKUp-lm9O9BmDgdhHzDeqsY8tlL0", "hunter2-app-pass"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoServer server;
    server.extra = c.extraEcho;
    const TolvaraHttp http = client();
    try {
      if (c.json) {
        (void)http.postJson(server.http.url(c.path), *c.json, {.headers = c.headers});
      } else {
        (void)http.get(server.http.url(c.path), {.headers = c.headers});
      }
      ADD_FAILURE() << "the 401 was not a failure";
    } catch (const HttpFailure& failure) {
      const std::string kept = keptTexts(failure);
      EXPECT_THAT(kept, HasSubstr("***"));
      for (const std::string& secret : c.secrets) EXPECT_THAT(kept, Not(HasSubstr(secret)));
      // What is not secret stays readable.
      EXPECT_THAT(failure.body(), HasSubstr("User-Agent: TOLVARA"));
    }

    // An answer handed back rather than thrown is masked the same way.
    const TolvaraResponse answer =
        c.json ? http.postJson(server.http.url(c.path), *c.json,
                               {.headers = c.headers, .throwOnError = false})
               : http.get(server.http.url(c.path), {.headers = c.headers, .throwOnError = false});
    for (const std::string& secret : c.secrets) {
      EXPECT_THAT(answer.body(), Not(HasSubstr(secret)));
    }
  }
}

TEST(RequestSecrets, SuccessfulAnswersAreLeftAsTheServerSentThem) {
  // A sign-in answer may hand back the very token that was sent; masking it would store "***".
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzY29wZSI6InJlZnJlc2gifQ.cmVmcmVzaC1zaWc";
  EchoServer server;
  server.status = 200;
  const TolvaraResponse answer = client().get(server.http.url("/refresh"),
                                              {.headers = {{"Authorization", "Bearer " + token}}});
  EXPECT_THAT(answer.body(), HasSubstr(token));
}

TEST(RequestSecrets, TransportFailureDetailsNeverHoldTheAddressToken) {
  const std::string bot = "123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw4";
  const std::string address =
      "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/bot" + bot + "/getMe";
  try {
    (void)client().get(address);
    ADD_FAILURE() << "a refused connection was not a failure";
  } catch (const std::exception& failure) {
    EXPECT_THAT(TolvaraHttp::transportDetails(failure), Not(HasSubstr("AAHdqTcv")));
    EXPECT_THAT(std::string(failure.what()), Not(HasSubstr("AAHdqTcv")));
  }
}

TEST(RequestSecrets, FindsCredentialsWhereRequestsCarryThem) {
  struct Case {
    std::string name;
    bool secret;
  };
  const Case names[] = {
      {"Authorization", true},
      {"X-Api-Key", true},
      {"access_token", true},
      {"client_secret", true},
      {"password", true},
      {"Cookie", true},
      {"X-Auth-Token", true},
      {"admin_key", true},
      {"i", false},
      {"Idempotency-Key", false},
      {"author", false},
      {"Content-Type", false},
      {"text", false},
      {"keywords", false},
  };
  for (const Case& c : names) EXPECT_EQ(isSecretName(c.name), c.secret) << c.name;

  RequestSecrets secrets;
  secrets.add("short");  // too short to tell from the words of an answer
  secrets.add("s3cr3t-value/with+plus");
  EXPECT_EQ(secrets.masked("short"), "short");
  EXPECT_EQ(secrets.masked("a s3cr3t-value/with+plus b"), "a *** b");
  EXPECT_EQ(secrets.masked("a s3cr3t-value%2Fwith%2Bplus b"), "a *** b");
  EXPECT_EQ(secrets.masked("a s3cr3t-value%2fwith%2bplus b"), "a *** b");
  EXPECT_EQ(secrets.masked("{\"t\":\"s3cr3t-value\\/with+plus\"}"), "{\"t\":\"***\"}");
}

}  // namespace
}  // namespace tolvara
