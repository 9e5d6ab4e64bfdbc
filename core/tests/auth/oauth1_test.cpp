#include "auth/oauth1.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "auth/oauth1_credentials.h"
#include "auth/oauth1_signer.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(OAuth1PercentEncode, ReservedAndNonAsciiBytesAreEscaped) {
  EXPECT_EQ(OAuth1::percentEncode(" &=/é"), "%20%26%3D%2F%C3%A9");
  EXPECT_EQ(OAuth1::percentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(OAuth1::percentEncode("+*!"), "%2B%2A%21");
}

TEST(OAuth1BaseUri, NormalisesSchemeHostPortAndPath) {
  struct Case {
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"https://api.example.com:443/1/statuses?x=1#f", "https://api.example.com/1/statuses"},
      {"https://api.example.com:8443/a", "https://api.example.com:8443/a"},
      {"http://example.com:80/a", "http://example.com/a"},
      {"http://example.com:8080", "http://example.com:8080/"},
      {"HTTPS://API.Example.COM", "https://api.example.com/"},
      {"http://example.com/Path/Kept?q", "http://example.com/Path/Kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(OAuth1::baseUri(c.address), c.expected) << c.address;
}

// RFC 5849, section 3.4.1.1: the request with query, form and protocol parameters.
TEST(OAuth1BaseString, MatchesThePublishedExample) {
  const QueryParameters params = {
      {"b5", "=%3D"},
      {"a3", "a"},
      {"c@", ""},
      {"a2", "r b"},
      {"oauth_consumer_key", "9djdj82h48djs9d2"},
      {"oauth_token", "kkk9d7dh3k39sjv7"},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", "137131201"},
      {"oauth_nonce", "7d8f3e4a"},
      {"c2", ""},
      {"a3", "2 q"},
  };
  EXPECT_EQ(OAuth1::baseString("post", "http://example.com/request", params),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
            "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_"
            "nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
            "3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
}

// RFC 5849, section 1.2: the photo request signed with the published keys. The value printed
// there is truncated; this is the corrected one from the RFC's errata (2550).
TEST(OAuth1Signature, MatchesThePublishedExample) {
  const std::string base =
      OAuth1::baseString("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
                         {{"file", "vacation.jpg"},
                          {"size", "original"},
                          {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                          {"oauth_token", "nnch734d00sl2jdk"},
                          {"oauth_signature_method", "HMAC-SHA1"},
                          {"oauth_timestamp", "137131202"},
                          {"oauth_nonce", "chapoH"}});
  EXPECT_EQ(base,
            "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_"
            "key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%"
            "26oauth_timestamp%3D137131202%26oauth_token%3Dnnch734d00sl2jdk%26size%3Doriginal");
  EXPECT_EQ(OAuth1::signature(base, "kd94hf93k423kf44", "pfkkdhi9sl3r4s00"),
            "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
}

OAuth1::HeaderArgs photoArgs() {
  return {.consumerKey = "dpf43f3p2l4k3l03",
          .consumerSecret = "kd94hf93k423kf44",
          .token = "nnch734d00sl2jdk",
          .tokenSecret = "pfkkdhi9sl3r4s00",
          .method = "GET",
          .uri = "http://photos.example.net/photos?file=vacation.jpg&size=original",
          .params = {},
          .nonce = "kllo9940pd9333jh",
          .timestamp = 1191242096};
}

// The OAuth Core 1.0 appendix example, which carries oauth_version as this header does.
TEST(OAuth1AuthorizationHeader, SignsQueryParametersAndSortsTheProtocolParameters) {
  EXPECT_EQ(OAuth1::authorizationHeader(photoArgs()),
            "OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_nonce=\"kllo9940pd9333jh\", "
            "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
            "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1191242096\", "
            "oauth_token=\"nnch734d00sl2jdk\", oauth_version=\"1.0\"");
}

TEST(OAuth1AuthorizationHeader, RepeatedAndNonAsciiParametersAllEnterTheSignature) {
  auto args = photoArgs();
  args.uri = "https://api.example.com/post?tag=b&tag=a";
  args.method = "POST";
  args.params = {{"status", "Grüße & more"}};
  const std::string header = OAuth1::authorizationHeader(args);
  // The same signature comes from the explicit parameter list, repeated names sorted by value.
  const std::string base = OAuth1::baseString("POST", args.uri,
                                              {{"tag", "b"},
                                               {"tag", "a"},
                                               {"status", "Grüße & more"},
                                               {"oauth_consumer_key", args.consumerKey},
                                               {"oauth_nonce", args.nonce},
                                               {"oauth_signature_method", "HMAC-SHA1"},
                                               {"oauth_timestamp", "1191242096"},
                                               {"oauth_token", args.token},
                                               {"oauth_version", "1.0"}});
  EXPECT_THAT(base, HasSubstr("status%3DGr%25C3%25BC%25C3%259Fe%2520%2526%2520more%26tag%3Da%"
                              "26tag%3Db"));
  const std::string expected =
      OAuth1::percentEncode(OAuth1::signature(base, args.consumerSecret, args.tokenSecret));
  EXPECT_THAT(header, HasSubstr("oauth_signature=\"" + expected + "\""));
  // Form fields are signed but never shown in the header.
  EXPECT_THAT(header, Not(HasSubstr("status")));
}

TEST(OAuth1AuthorizationHeader, EmptyTokenIsLeftOutEverywhere) {
  auto args = photoArgs();
  args.token = "";
  const std::string header = OAuth1::authorizationHeader(args);
  EXPECT_THAT(header, Not(HasSubstr("oauth_token")));
  const std::string base = OAuth1::baseString("GET", args.uri,
                                              {{"file", "vacation.jpg"},
                                               {"size", "original"},
                                               {"oauth_consumer_key", args.consumerKey},
                                               {"oauth_nonce", args.nonce},
                                               {"oauth_signature_method", "HMAC-SHA1"},
                                               {"oauth_timestamp", "1191242096"},
                                               {"oauth_version", "1.0"}});
  EXPECT_THAT(header, HasSubstr(OAuth1::percentEncode(
                          OAuth1::signature(base, args.consumerSecret, args.tokenSecret))));
}

TEST(OAuth1RandomNonce, SixteenAlphanumericCharactersThatDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string nonce = OAuth1::randomNonce();
    ASSERT_EQ(nonce.size(), 16u);
    for (char c : nonce) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << nonce;
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(OAuth1Credentials, SecretsRoundTripKeepsOtherKeysAndNeedsAllFour) {
  const OAuth1Credentials credentials{"ck", "cs", "t", "ts"};
  const auto secrets = credentials.toSecrets({{"app_password", "x"}, {"oauth1_token", "old"}});
  EXPECT_EQ(secrets.at("app_password"), "x");
  EXPECT_EQ(secrets.at("oauth1_token"), "t");
  EXPECT_EQ(OAuth1Credentials::fromSecrets(secrets), credentials);
  for (const char* key :
       {"oauth1_consumer_key", "oauth1_consumer_secret", "oauth1_token", "oauth1_token_secret"}) {
    auto missing = secrets;
    missing.erase(key);
    EXPECT_FALSE(OAuth1Credentials::fromSecrets(missing)) << key;
    missing[key] = "";
    EXPECT_FALSE(OAuth1Credentials::fromSecrets(missing)) << key;
  }
  EXPECT_EQ(credentials.toString(), "OAuth1Credentials(****)");
}

TEST(OAuth1Signer, EveryCallSignsAfreshWithTheClocksSeconds) {
  testing::ManualClock clock(Timestamp(std::chrono::milliseconds(1191242096999)));
  const OAuth1Signer signer({"ck", "cs", "t", "ts"}, clock.clock());
  const auto first = signer.headers("POST", "https://api.example.com/x", {{"a", "1"}});
  const auto second = signer.headers("POST", "https://api.example.com/x", {{"a", "1"}});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_THAT(first.at("Authorization"), HasSubstr("oauth_timestamp=\"1191242096\""));
  EXPECT_NE(first.at("Authorization"), second.at("Authorization"));
}

}  // namespace
}  // namespace tolvara
