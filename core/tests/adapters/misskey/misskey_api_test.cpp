#include <gtest/gtest.h>

#include <chrono>

#include "adapters/adapter_exception.h"
#include "adapters/misskey/misskey_api.h"
#include "http/http_failure.h"

namespace tolvara {
namespace {

struct InstanceCase {
  std::string input;
  std::string expected;  // empty: refused
  std::string message{};
};

TEST(MisskeyInstance, ParsesHandlesHostsAndAddressesAndRefusesUnsafeOnes) {
  const std::vector<InstanceCase> cases = {
      {"@alice@Misskey.IO", "https://misskey.io"},
      {"alice@misskey.io", "https://misskey.io"},
      {"  misskey.io  ", "https://misskey.io"},
      {"https://MISSKEY.io/notes/abc?x=1#y", "https://misskey.io"},
      {"http://localhost:3000", "http://localhost:3000"},
      {"http://key.test", "http://key.test"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://misskey.io", "", "Use an https:// address for your instance"},
      {"misskey", "", "\"misskey\" is not a valid instance address"},
      {"ftp://misskey.io", "", "\"ftp://misskey.io\" is not a valid instance address"},
      {"   ", "", "Enter your instance, e.g. misskey.io"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    if (!c.expected.empty()) {
      EXPECT_EQ(parseMisskeyInstance(c.input), c.expected);
      continue;
    }
    try {
      (void)parseMisskeyInstance(c.input);
      ADD_FAILURE() << "accepted";
    } catch (const ConnectException& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.field(), "instance");
    }
  }
}

TolvaraResponse answer(int status, const Json& body,
                       std::map<std::string, std::string> headers = {}) {
  return TolvaraResponse{
      .statusCode = status,
      .headers = std::move(headers),
      .bodyBytes = body.is_null() ? std::string("<html>oops</html>") : body.dump(),
      .url = "https://misskey.test/api/notes/create"};
}

Json misskeyErrorBody(const std::string& code, const std::string& message, Json info = nullptr,
                      const std::string& kind = "client") {
  Json error{{"code", code}, {"message", message}, {"kind", kind}};
  if (!info.is_null()) error["info"] = info;
  return Json{{"error", error}};
}

const Timestamp kNow = Timestamp(std::chrono::milliseconds(1'700'000'000'000));

TEST(MisskeyPublishError, ClassifiesTheServersErrorBodies) {
  struct Case {
    std::string name;
    TolvaraResponse response;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
    bool notAllowed = false;
  };
  const std::vector<Case> cases = {
      {"rate limit by code",
       answer(400, misskeyErrorBody("RATE_LIMIT_EXCEEDED", "Rate limit exceeded.")),
       PublishErrorKind::quota,
       "Misskey note: Rate limit reached on this instance (Rate limit exceeded.)", true},
      {"plain 429", answer(429, nullptr), PublishErrorKind::quota, "Misskey note: rate limited",
       true},
      {"friendly text equal to the server's has no suffix",
       answer(401, misskeyErrorBody("AUTHENTICATION_FAILED",
                                    "The access token was rejected (revoked or mistyped). "
                                    "Reconnect the account")),
       PublishErrorKind::auth,
       "Misskey note: The access token was rejected (revoked or mistyped). Reconnect the account",
       false},
      {"permission denied is a hard no",
       answer(403, misskeyErrorBody("PERMISSION_DENIED",
                                    "Your app does not have the necessary permissions.")),
       PublishErrorKind::auth,
       "Misskey note: The access token lacks a permission. Generate a new token with "
       "write:notes, write:drive and read:account and reconnect (Your app does not have the "
       "necessary permissions.)",
       false, true},
      {"suspended", answer(403, misskeyErrorBody("YOUR_ACCOUNT_SUSPENDED", "")),
       PublishErrorKind::platform, "Misskey note: Your account on this instance is suspended",
       false},
      {"unknown validation code falls back to the code",
       answer(400, misskeyErrorBody("NO_SUCH_CHANNEL", "No such channel.")),
       PublishErrorKind::validation, "Misskey note: NO_SUCH_CHANNEL (No such channel.)", false},
      {"413 without a body", answer(413, nullptr), PublishErrorKind::validation,
       "Misskey note: the file is larger than this instance accepts", false},
      {"404 without an error object", answer(404, nullptr), PublishErrorKind::platform,
       "Misskey note: endpoint not found; is this really a Misskey-API server (Misskey, "
       "Sharkey, Firefish)?",
       false},
      {"404 with a code is not the endpoint text",
       answer(404, misskeyErrorBody("SOMETHING_ELSE", "Gone.", nullptr, "client")),
       PublishErrorKind::validation, "Misskey note: HTTP 404 (Gone.)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PublishError error = misskeyPublishError(HttpFailure(c.response), "Misskey note", kNow);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.retryable, c.retryable);
    EXPECT_EQ(error.notAllowed, c.notAllowed);
    EXPECT_EQ(error.statusCode, c.response.statusCode);
  }
}

TEST(MisskeyPublishError, ServerErrorsKeepTheGenericClassification) {
  const HttpFailure failure(
      answer(502, misskeyErrorBody("INTERNAL_ERROR", "Internal error", nullptr, "server")));
  const PublishError error = misskeyPublishError(failure, "Misskey note", kNow);
  EXPECT_EQ(error, failure.toPublishError(std::nullopt, [] { return kNow; }));
}

TEST(MisskeyPublishError, RateLimitWaitsForTheResetMoment) {
  const auto resetIn = [](std::int64_t ms) {
    const auto at =
        std::chrono::duration_cast<std::chrono::milliseconds>(kNow.time_since_epoch()).count() + ms;
    return misskeyErrorBody("RATE_LIMIT_EXCEEDED", "Rate limit exceeded.", Json{{"resetMs", at}});
  };
  EXPECT_EQ(misskeyPublishError(HttpFailure(answer(429, resetIn(2500))), "n", kNow).retryAfter,
            std::chrono::seconds(3));
  EXPECT_EQ(misskeyPublishError(HttpFailure(answer(429, resetIn(-4000))), "n", kNow).retryAfter,
            std::chrono::seconds(0));
  EXPECT_EQ(misskeyPublishError(HttpFailure(answer(429, resetIn(2500), {{"retry-after", "7"}})),
                                "n", kNow)
                .retryAfter,
            std::chrono::seconds(7));
  EXPECT_FALSE(misskeyPublishError(HttpFailure(answer(429, nullptr)), "n", kNow).retryAfter);
}

TEST(MisskeyMime, MatchesWildcardsAndExactTypes) {
  EXPECT_FALSE(misskeyMimeAllowed("video/mp4", {"image/*"}));
  EXPECT_TRUE(misskeyMimeAllowed("video/mp4", {"*"}));
  EXPECT_TRUE(misskeyMimeAllowed("video/mp4", {"image/png", "*/*"}));
  EXPECT_TRUE(misskeyMimeAllowed("image/png", {"image/*"}));
  EXPECT_TRUE(misskeyMimeAllowed("image/png", {"image/png"}));
  EXPECT_FALSE(misskeyMimeAllowed("image/PNG", {"image/png"}));
  EXPECT_FALSE(misskeyMimeAllowed("image/png", {}));
}

}  // namespace
}  // namespace tolvara
