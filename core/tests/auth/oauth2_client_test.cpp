#include "auth/oauth2_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "auth/oauth_exception.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::LocalHttpServer;
using ::testing::Not;
using ::testing::StartsWith;

const Timestamp kNow = Timestamp(std::chrono::seconds(1'700'000'000));

// A client whose retry pauses pass at once.
TolvaraHttp quickHttp() {
  HttpSettings settings{.logger = Logger("http")};
  settings.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  return TolvaraHttp(std::move(settings));
}

OAuth2Client exampleClient() {
  return {.authorizationEndpoint = "https://auth.example.com/authorize?tenant=t1",
          .tokenEndpoint = "https://auth.example.com/token",
          .clientId = "client-1",
          .clientSecret = "s3cret",
          .scopes = {"read", "write"}};
}

TEST(OAuth2AuthorizationUrl, KeepsTheEndpointQueryAndAddsTheStandardParameters) {
  OAuth2Client client = exampleClient();
  client.extraAuthorizationParams = {{"access_type", "offline"}, {"response_type", "token"}};
  const auto request = client.buildAuthorizationUrl("http://127.0.0.1:52771/callback");
  ASSERT_TRUE(request.pkce);
  EXPECT_EQ(request.state.size(), 16u);
  EXPECT_EQ(request.url,
            "https://auth.example.com/authorize?tenant=t1&response_type=token&client_id=client-1"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A52771%2Fcallback&scope=read+write&state=" +
                request.state + "&code_challenge=" + request.pkce->challenge +
                "&code_challenge_method=S256&access_type=offline");
  EXPECT_EQ(request.pkce->challenge, PkcePair::challengeOf(request.pkce->verifier));

  client.usePkce = false;
  client.scopes.clear();
  const auto plain = client.buildAuthorizationUrl("app://cb");
  EXPECT_FALSE(plain.pkce);
  EXPECT_THAT(plain.url, Not(HasSubstr("code_challenge")));
  EXPECT_THAT(plain.url, Not(HasSubstr("scope=")));
  EXPECT_NE(plain.state, request.state);
}

TEST(OAuth2ExtractCode, ReadsTheRedirect) {
  const OAuth2Client client = exampleClient();
  const AuthorizationRequest request{.url = "", .state = "st", .pkce = std::nullopt};
  struct Case {
    std::string redirect;
    std::optional<std::string> code;  // nothing: the failure message below
    std::string failure;
  };
  const Case cases[] = {
      {"app://cb?code=abc&state=st", "abc", ""},
      {"app://cb#code=frag&state=st", "frag", ""},
      {"app://cb?code=a%2Bb+c&state=st", "a+b c", ""},
      {"app://cb?error=access_denied&code=abc&state=st", std::nullopt, "Authorization refused"},
      {"app://cb?code=abc&state=other", std::nullopt, "State mismatch (possible CSRF); try again"},
      {"app://cb?code=abc", std::nullopt, "State mismatch (possible CSRF); try again"},
      {"app://cb?state=st", std::nullopt, "Redirect carried no authorization code"},
      {"app://cb?code=&state=st", std::nullopt, "Redirect carried no authorization code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirect);
    if (c.code) {
      EXPECT_EQ(client.extractCode(c.redirect, request), *c.code);
      continue;
    }
    try {
      (void)client.extractCode(c.redirect, request);
      ADD_FAILURE() << "expected OAuthException";
    } catch (const OAuthException& e) {
      EXPECT_EQ(e.message(), c.failure);
    }
  }
  try {
    (void)client.extractCode("app://cb?error=access_denied&error_description=No+thanks", request);
  } catch (const OAuthException& e) {
    EXPECT_EQ(e.error(), "access_denied");
    EXPECT_EQ(e.description(), "No thanks");
  }
}

TEST(OAuth2CodeFromCallback, APastedOutOfBandCodeNeedsNoStateAndOtherAddressesStillDo) {
  const OAuth2Client client = exampleClient();
  const AuthorizationRequest request{.url = "", .state = "st", .pkce = std::nullopt};
  const std::string oob(kOutOfBandRedirect);
  const std::string loopback = "http://127.0.0.1:52771/callback";
  EXPECT_EQ(client.codeFromCallback(oob + "?code=pasted", request, oob), "pasted");
  EXPECT_EQ(client.codeFromCallback(oob + "?code=abc&state=st", request, oob), "abc");
  // Whatever carries a state or an error goes through the usual checks.
  EXPECT_THROW((void)client.codeFromCallback(oob + "?code=abc&state=x", request, oob),
               OAuthException);
  EXPECT_THROW((void)client.codeFromCallback(oob + "?error=access_denied&code=abc", request, oob),
               OAuthException);
  EXPECT_THROW((void)client.codeFromCallback(loopback + "?code=abc", request, loopback),
               OAuthException);
  EXPECT_EQ(client.codeFromCallback(loopback + "?code=abc&state=st", request, loopback), "abc");
}

// A token endpoint that records what it was sent and answers from a script.
struct TokenServer {
  LocalHttpServer http;
  std::mutex mutex;
  std::vector<httplib::Request> requests;
  int status = 200;
  std::string body = R"({"access_token":"at","refresh_token":"rt","expires_in":"3600",)"
                     R"("token_type":"bearer","scope":"read"})";
  std::string contentType = "application/json";

  TokenServer() {
    http.server().Post("/token",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         std::lock_guard lock(mutex);
                         requests.push_back(request);
                         response.status = status;
                         response.set_content(body, contentType.c_str());
                       });
    http.start();
  }
  const httplib::Request& last() {
    std::lock_guard lock(mutex);
    return requests.back();
  }
};

TEST(OAuth2Token, ExchangeSendsTheFormAndReadsTheTokens) {
  TokenServer server;
  OAuth2Client client = exampleClient();
  client.tokenEndpoint = server.http.url("/token");
  client.extraTokenParams = {{"audience", "api"}};
  client.tokenHeaders = {{"User-Agent", "network-specific/1"}};
  const PkcePair pkce = PkcePair::generate();
  const OAuthTokens tokens = client.exchangeCode(quickHttp(), "the-code", "app://cb", kNow, pkce);

  EXPECT_EQ(tokens.accessToken, "at");
  EXPECT_EQ(tokens.refreshToken, "rt");
  EXPECT_EQ(tokens.expiresAt, kNow + 3600s);
  EXPECT_EQ(tokens.tokenType, "bearer");
  EXPECT_EQ(tokens.scope, "read");
  EXPECT_EQ(tokens.raw["expires_in"], "3600");

  const auto& sent = server.last();
  EXPECT_EQ(sent.body,
            "grant_type=authorization_code&code=the-code&redirect_uri=app%3A%2F%2Fcb"
            "&code_verifier=" +
                pkce.verifier + "&audience=api&client_id=client-1&client_secret=s3cret");
  EXPECT_EQ(sent.get_header_value("Accept"), "application/json");
  EXPECT_EQ(sent.get_header_value("User-Agent"), "network-specific/1");
  EXPECT_FALSE(sent.has_header("Authorization"));

  client.usePkce = false;
  client.clientSecret = "";
  (void)client.exchangeCode(quickHttp(), "c2", "app://cb", kNow);
  EXPECT_THAT(server.last().body, Not(HasSubstr("code_verifier")));
  EXPECT_THAT(server.last().body, Not(HasSubstr("client_secret")));
}

TEST(OAuth2Token, ClientAuthenticationVariants) {
  TokenServer server;
  OAuth2Client client = exampleClient();
  client.tokenEndpoint = server.http.url("/token");
  client.clientAuth = ClientAuth::basic;
  (void)client.refresh(quickHttp(), "old-rt", kNow);
  // base64("client-1:s3cret")
  EXPECT_EQ(server.last().get_header_value("Authorization"), "Basic Y2xpZW50LTE6czNjcmV0");
  EXPECT_EQ(server.last().body, "grant_type=refresh_token&refresh_token=old-rt");

  client.clientAuth = ClientAuth::basicAndBodyClientId;
  client.clientSecret = std::nullopt;
  (void)client.refresh(quickHttp(), "old-rt", kNow);
  EXPECT_EQ(server.last().get_header_value("Authorization"), "Basic Y2xpZW50LTE6");
  EXPECT_EQ(server.last().body, "grant_type=refresh_token&refresh_token=old-rt&client_id=client-1");
}

TEST(OAuth2Token, RefusalsBecomeOAuthExceptions) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    std::optional<std::string> error;
    std::optional<std::string> description;
    bool grantRejected;
  };
  const std::string longText(1000, 'x');
  const Case cases[] = {
      {"200 without a token", 200, R"({"token_type":"bearer"})", "application/json", std::nullopt,
       R"({"token_type":"bearer"})", false},
      {"400 not JSON", 400, longText, "text/html", std::nullopt, std::string(300, 'x'), true},
      {"500 invalid_grant", 500, R"({"error":"invalid_grant","error_description":"revoked"})",
       "application/json", "invalid_grant", "revoked", true},
      {"503 outage", 503, R"({"error":"temporarily_unavailable"})", "application/json",
       "temporarily_unavailable", R"({"error":"temporarily_unavailable"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TokenServer server;
    server.status = c.status;
    server.body = c.body;
    server.contentType = c.contentType;
    OAuth2Client client = exampleClient();
    client.tokenEndpoint = server.http.url("/token");
    try {
      (void)client.refresh(quickHttp(), "rt", kNow);
      ADD_FAILURE() << "expected OAuthException";
    } catch (const OAuthException& e) {
      EXPECT_EQ(e.message(), "Token endpoint returned HTTP " + std::to_string(c.status));
      EXPECT_EQ(e.error(), c.error);
      EXPECT_EQ(e.description(), c.description);
      EXPECT_EQ(e.statusCode(), c.status);
      EXPECT_EQ(e.isGrantRejected(), c.grantRejected);
    }
  }
}

TEST(OAuthExceptionRefreshError, KindByCondition) {
  const auto quota = OAuthException("m", "invalid_grant", "d", 429).toRefreshError("Mastodon");
  EXPECT_EQ(quota.kind, PublishErrorKind::quota);
  EXPECT_TRUE(quota.retryable);
  EXPECT_EQ(quota.message, "Mastodon is rate limiting sign-in renewals; will retry");
  EXPECT_EQ(quota.statusCode, 429);

  const auto rejected = OAuthException("m", "invalid_grant", std::nullopt, 500).toRefreshError("X");
  EXPECT_EQ(rejected.kind, PublishErrorKind::auth);
  EXPECT_FALSE(rejected.retryable);
  EXPECT_EQ(rejected.message,
            "X refused to renew the sign-in (invalid_grant); reconnect the account");

  const auto outage = OAuthException("Token endpoint returned HTTP 502").toRefreshError("Reddit");
  EXPECT_EQ(outage.kind, PublishErrorKind::network);
  EXPECT_TRUE(outage.retryable);
  EXPECT_EQ(outage.message,
            "Reddit could not renew the sign-in right now (Token endpoint returned HTTP 502); will "
            "retry");
  EXPECT_EQ(outage.statusCode, std::nullopt);

  EXPECT_EQ(OAuthException("m", "e", "d").toString(), "OAuthException(m [e]: d)");
  EXPECT_EQ(OAuthException("m").toString(), "OAuthException(m)");
}

TEST(OAuthTokensSecrets, RoundTripAndKeepWhatARenewalLacks) {
  const OAuthTokens tokens{.accessToken = "new-at",
                           .refreshToken = std::nullopt,
                           .expiresAt = kNow + 1h,
                           .tokenType = "Bearer",
                           .scope = std::nullopt};
  const SecretMap stored = {{"access_token", "old-at"},
                            {"refresh_token", "old-rt"},
                            {"oauth1_token", "other part's key"}};
  const SecretMap written = tokens.toSecrets(stored);
  EXPECT_EQ(written.at("access_token"), "new-at");
  EXPECT_EQ(written.at("refresh_token"), "old-rt");
  EXPECT_EQ(written.at("oauth1_token"), "other part's key");
  EXPECT_EQ(written.at("expires_at"), "2023-11-14T23:13:20.000Z");
  EXPECT_EQ(written.at("token_type"), "Bearer");
  EXPECT_EQ(written.count("scope"), 0u);

  const auto read = OAuthTokens::fromSecrets(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->refreshToken, "old-rt");
  EXPECT_EQ(read->expiresAt, kNow + 1h);
  EXPECT_EQ(read->raw, Json::object());
  EXPECT_FALSE(OAuthTokens::fromSecrets({{"refresh_token", "x"}}));
  const auto unreadable = OAuthTokens::fromSecrets({{"access_token", "a"}, {"expires_at", "soon"}});
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(unreadable->expiresAt);
  EXPECT_EQ(unreadable->tokenType, "Bearer");
  EXPECT_EQ(unreadable->authorizationHeader(),
            (std::map<std::string, std::string>{{"Authorization", "Bearer a"}}));
}

TEST(OAuthTokensExpiry, TwoMinutesOfLeeway) {
  const OAuthTokens tokens{.accessToken = "a", .expiresAt = kNow};
  EXPECT_TRUE(tokens.isExpired(kNow - 119s));
  EXPECT_FALSE(tokens.isExpired(kNow - 121s));
  EXPECT_FALSE(OAuthTokens{.accessToken = "a"}.isExpired(kNow + 10000h));
  EXPECT_FALSE(tokens.isExpired(kNow - 10s, 0s));
}

TEST(OAuthTokensResponse, ExpiresInAsNumberTextOrNothing) {
  EXPECT_EQ(
      OAuthTokens::fromTokenResponse({{"access_token", "a"}, {"expires_in", 60}}, kNow).expiresAt,
      kNow + 60s);
  EXPECT_FALSE(OAuthTokens::fromTokenResponse({{"access_token", "a"}, {"expires_in", "soon"}}, kNow)
                   .expiresAt);
  EXPECT_THROW(OAuthTokens::fromTokenResponse({{"access_token", 5}}, kNow), JsonReadError);
  // Lifetimes no clock can hold are unreadable, not an overflow.
  for (const Json& huge : {Json(9'223'372'036'854'775'807LL), Json(18'446'744'073'709'551'615ULL),
                           Json(-9'223'372'036'854'775'807LL), Json("9223372036854775807")}) {
    EXPECT_FALSE(OAuthTokens::fromTokenResponse({{"access_token", "a"}, {"expires_in", huge}}, kNow)
                     .expiresAt)
        << huge.dump();
  }
}

TEST(PasteCodeAuthBroker, PastedTexts) {
  const auto brokerGiving = [](std::optional<std::string> text) {
    return PasteCodeAuthBroker([text](const std::string&, const std::string&) { return text; });
  };
  for (const auto& cancelled : {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
    auto broker = brokerGiving(cancelled);
    try {
      broker.authorize("https://a.example/auth", "app://cb");
      ADD_FAILURE() << "expected AuthCancelled";
    } catch (const AuthCancelled& e) {
      EXPECT_STREQ(e.what(), "Sign-in was cancelled");
    }
  }
  auto whole = brokerGiving("  app://cb?code=abc&state=xyz \n");
  EXPECT_EQ(whole.authorize("https://a.example/auth", "app://cb"), "app://cb?code=abc&state=xyz");
  auto bare = brokerGiving("a b&c");
  const std::string landed = bare.authorize("https://a.example/auth", "app://cb?x=1");
  EXPECT_EQ(landed, "app://cb?x=1&code=a+b%26c");
  // A bare code carries no state, so the standard flow refuses it.
  EXPECT_THROW((void)exampleClient().extractCode(landed, {.url = "", .state = "s", .pkce = {}}),
               OAuthException);
}

// A fake browser: opens the authorization page without following its redirect and answers the
// address it points to.
class FakeBrowserBroker : public AuthBroker {
 public:
  std::string authorize(const std::string& authorizationUrl, const std::string& redirectUrl,
                        std::chrono::seconds timeout) override {
    seenTimeout = timeout;
    seenRedirect = redirectUrl;
    const Url url = *Url::parse(authorizationUrl);
    httplib::Client browser("127.0.0.1", *url.port);
    const auto answer = browser.Get(url.path + "?" + *url.query);
    if (!answer || answer->status != 302) throw AuthCancelled("The page did not answer");
    return answer->get_header_value("Location");
  }
  std::chrono::seconds seenTimeout{0};
  std::string seenRedirect;
};

TEST(OAuth2Authorize, TheWholeFlowAgainstALocalAuthorizationServer) {
  LocalHttpServer server;
  std::mutex mutex;
  std::string challenge;
  server.server().Get(
      "/authorize", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        challenge = request.get_param_value("code_challenge");
        response.set_redirect(request.get_param_value("redirect_uri") +
                              "?code=granted&state=" + request.get_param_value("state"));
      });
  server.server().Post("/token", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    const bool verified =
        PkcePair::challengeOf(request.get_param_value("code_verifier")) == challenge &&
        request.get_param_value("code") == "granted";
    response.status = verified ? 200 : 400;
    response.set_content(
        verified ? R"({"access_token":"AT","expires_in":60})" : R"({"error":"invalid_grant"})",
        "application/json");
  });
  server.start();

  OAuth2Client client = exampleClient();
  client.authorizationEndpoint = server.url("/authorize");
  client.tokenEndpoint = server.url("/token");
  FakeBrowserBroker broker;
  const OAuthTokens tokens =
      client.authorize(quickHttp(), broker, "http://127.0.0.1:52771/callback");
  EXPECT_EQ(tokens.accessToken, "AT");
  EXPECT_TRUE(tokens.expiresAt);
  EXPECT_EQ(broker.seenTimeout, 300s);
  EXPECT_EQ(broker.seenRedirect, "http://127.0.0.1:52771/callback");
}

}  // namespace
}  // namespace tolvara
