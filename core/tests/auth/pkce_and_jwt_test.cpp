#include <gtest/gtest.h>

#include "auth/jwt_expiry.h"
#include "auth/pkce_pair.h"
#include "util/base64.h"

namespace tolvara {
namespace {

using namespace std::chrono;

TEST(PkcePair, VerifierAndChallengeHaveTheirLengthsAndAlphabet) {
  const PkcePair pair = PkcePair::generate();
  EXPECT_EQ(pair.verifier.size(), 43u);
  EXPECT_EQ(pair.challenge.size(), 43u);
  EXPECT_EQ(pair.challenge, PkcePair::challengeOf(pair.verifier));
  for (char c : pair.verifier + pair.challenge) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << c;
  }
  EXPECT_NE(PkcePair::generate().verifier, pair.verifier);
}

// RFC 7636, appendix B.
TEST(PkcePair, ChallengeMatchesThePublishedExample) {
  EXPECT_EQ(PkcePair::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(RandomState, SixteenUrlSafeCharacters) {
  const std::string state = randomState();
  EXPECT_EQ(state.size(), 16u);
  EXPECT_EQ(state.find('='), std::string::npos);
  EXPECT_NE(randomState(), state);
}

std::string jwtWithPayload(const std::string& payload) {
  return "eyJhbGciOiJIUzI1NiJ9." + base64UrlEncodeUnpadded(payload) + ".sig";
}

TEST(JwtExpiry, ReadsExpRoundedToTheMillisecond) {
  struct Case {
    std::string token;
    std::optional<Timestamp> expected;
  };
  const auto ms = [](long long v) { return std::optional<Timestamp>(Timestamp(milliseconds(v))); };
  const Case cases[] = {
      {jwtWithPayload(R"({"exp":1000})"), ms(1000000)},
      {jwtWithPayload(R"({"exp":1000.0004})"), ms(1000000)},
      {jwtWithPayload(R"({"exp":1000.0006})"), ms(1000001)},
      {jwtWithPayload(R"({"exp":-1.5})"), ms(-1500)},
      {"header." + base64UrlEncodeUnpadded(R"({"exp":5})"), ms(5000)},  // two parts suffice
      {jwtWithPayload(R"({"exp":"1000"})"), std::nullopt},
      {jwtWithPayload(R"({"iat":1000})"), std::nullopt},
      {jwtWithPayload(R"([1000])"), std::nullopt},
      {jwtWithPayload("not json"), std::nullopt},
      {jwtWithPayload("{\"exp\":1,\"n\":\"\xff\"}"), std::nullopt},
      {jwtWithPayload(R"({"exp":1e300})"), std::nullopt},
      {"no-dots-here", std::nullopt},
      {"a.!!!.c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(jwtExpiry(c.token), c.expected) << c.token;
}

TEST(JwtSignInEnd, AnExpiryCenturiesAheadMeansTheSignInDoesNotEnd) {
  const Timestamp now = Timestamp(seconds(1'700'000'000));
  const long long in200Years = 1'700'000'000LL + 200LL * 365 * 86400;
  EXPECT_FALSE(jwtSignInEnd(jwtWithPayload("{\"exp\":" + std::to_string(in200Years) + "}"), now));
  const long long nextHour = 1'700'003'600LL;
  EXPECT_EQ(jwtSignInEnd(jwtWithPayload("{\"exp\":" + std::to_string(nextHour) + "}"), now),
            Timestamp(seconds(nextHour)));
  EXPECT_FALSE(jwtSignInEnd("garbage", now));
}

}  // namespace
}  // namespace tolvara
