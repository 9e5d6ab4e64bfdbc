#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/http_failure.h"
#include "http/safe_details.h"
#include "http/tolvara_http.h"
#include "http/transport_error.h"
#include "http/transport_failures.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(SafeDetails, CleansSystemTexts) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const std::string left(kQuotedSystemMessage);
  const Case cases[] = {
      {"SocketException: Connection reset (OS Error: reset, errno = 104), address = 10.0.0.1, "
       "port = 443, uri=https://api.example.com/v1/statuses?access_token=abc",
       "SocketException: Connection reset (OS Error: reset, errno = 104), address = 10.0.0.1, "
       "port = 443, uri=https://api.example.com"},
      {"failed calling https://api.example.com:8443/bot123:ABC/send#frag now",
       "failed calling https://api.example.com:8443 now"},
      {"failed calling https://user:pa55@host.example/x", "failed calling https://host.example"},
      // Schemes are case-insensitive: an upper-case one hides no credential or path.
      {"failed calling HTTPS://user:pa55@host.example/x", "failed calling HTTPS://host.example"},
      {"failed calling Http://host.example/bot123:ABC/send", "failed calling Http://host.example"},
      {"ClientException: uri=hTTps://api.example.com/v1?access_token=abc",
       "ClientException: uri=hTTps://api.example.com"},
      {"ClientException: uri=/local/path/with/token", "ClientException: uri=(address removed)"},
      {"Unexpected body {\"text\": \"my post\"}", left},
      {"bad request a=1", left},
      {"quoted 'x' & more", left},
      {"equals with blanks a = b stays", "equals with blanks a = b stays"},
      {"Connection timed out", "Connection timed out"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDetails(c.text), c.expected) << c.text;
}

// A failure text may quote a whole request address; cleaning it must not exhaust the stack.
TEST(SafeDetails, LongAddressesAreCutInOnePass) {
  const std::string path(1 << 20, 'x');
  EXPECT_EQ(safeDetails("GET https://api.example.com/" + path + " failed"),
            "GET https://api.example.com failed");
  EXPECT_EQ(safeDetails("ClientException: uri=/" + path), "ClientException: uri=(address removed)");
}

TEST(UploadTraceSummary, WholeSecondsTruncated) {
  const UploadTrace trace{1048576, 5242880, 1, 61999ms};
  EXPECT_EQ(trace.summary(), "1048576 of 5242880 bytes handed to the connection, 61 s, attempt 1");
}

TEST(TransportFailures, TextsNameTheHostOnly) {
  const ConnectionFailed connection("https://api.example.com:8443/v1/x?token=t", "d", true);
  EXPECT_STREQ(connection.what(), "The connection to api.example.com failed.");
  EXPECT_EQ(ConnectionFailed("https://a.example/x", "d", false, "Custom.").message(), "Custom.");

  const UploadTrace third{100, 200, 3, 5s};
  const UploadInterrupted cut("https://up.example.com/files/abc", "reset", third, false);
  EXPECT_STREQ(cut.what(), "The upload to up.example.com was cut off (tried 3 times).");
  EXPECT_EQ(cut.details(), "reset\n" + third.summary());
  EXPECT_TRUE(TolvaraHttp::neverReachedServer(cut));
  const UploadInterrupted whole("https://up.example.com/", "reset", {200, 200, 1, 1s}, false);
  EXPECT_STREQ(whole.what(), "The upload to up.example.com was cut off.");
  EXPECT_FALSE(TolvaraHttp::neverReachedServer(whole));
}

TEST(IsConnectFailure, FollowsTheCodesAndTheLookUpRule) {
  for (int code : {111, 101, 113, 61, 51, 65, 10061, 10051, 10065}) {
    EXPECT_TRUE(isConnectFailure(SocketFailure("refused", code))) << code;
  }
  EXPECT_FALSE(isConnectFailure(SocketFailure("reset", 104)));
  EXPECT_TRUE(isConnectFailure(SocketFailure("Failed host lookup: 'nowhere.example'", 0)));
  EXPECT_TRUE(isConnectFailure(TlsHandshakeFailure("bad certificate")));
  EXPECT_FALSE(isConnectFailure(TimeoutFailure("slow", 1s)));
  EXPECT_FALSE(isConnectFailure(std::runtime_error("Failed host lookup")));
}

TEST(TransportHelpers, ClassifyAnyFailure) {
  const RequestTimedOut timedOut("h did not answer within 60 s.", 60s, "details", std::nullopt);
  const TimeoutFailure otherTimeout("slow", 1s);
  const HttpProtocolFailure protocol("Maximum redirects followed");
  const std::runtime_error plain("program error");
  const HttpFailure answer(TolvaraResponse{500, {}, "", "https://h.example/"});

  EXPECT_TRUE(TolvaraHttp::isTransportError(timedOut));
  EXPECT_TRUE(TolvaraHttp::isTransportError(protocol));
  EXPECT_FALSE(TolvaraHttp::isTransportError(plain));
  EXPECT_FALSE(TolvaraHttp::isTransportError(answer));

  EXPECT_EQ(TolvaraHttp::transportMessage(timedOut), "h did not answer within 60 s.");
  EXPECT_EQ(TolvaraHttp::transportMessage(otherTimeout), "The server did not answer in time.");
  EXPECT_EQ(TolvaraHttp::transportMessage(protocol), "The connection failed.");
  EXPECT_EQ(TolvaraHttp::transportMessage(plain), "program error");

  EXPECT_EQ(TolvaraHttp::transportDetails(timedOut), "details");
  EXPECT_EQ(TolvaraHttp::transportDetails(SocketFailure("x=\"sent\"", 0)),
            std::string(kQuotedSystemMessage));
  EXPECT_FALSE(TolvaraHttp::neverReachedServer(timedOut));
  EXPECT_FALSE(TolvaraHttp::neverReachedServer(plain));
}

template <typename T>
T rethrowAs(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const T& typed) {
    return typed;
  }
  throw std::logic_error("unexpected failure type");
}

TEST(PlainFailure, TimeOutsBecomeRequestTimedOut) {
  const std::string url = "https://media.example.com/upload?key=k";
  // Unwatched: the request's own limit, no trace.
  const auto first = rethrowAs<RequestTimedOut>(
      TolvaraHttp::plainFailure(TimeoutFailure("ignored", 60s), "details", url, 60s, std::nullopt));
  EXPECT_STREQ(first.what(), "media.example.com did not answer within 60 s.");
  EXPECT_EQ(first.details(), "details");
  EXPECT_FALSE(first.trace());
  // Watched, third attempt: the watchdog's text and the retry suffix.
  const UploadTrace trace{1024, 4096, 3, 200s};
  const auto third = rethrowAs<RequestTimedOut>(TolvaraHttp::plainFailure(
      TimeoutFailure("media.example.com did not answer within 120 s of the upload", 120s),
      "details", url, 60s, trace));
  EXPECT_STREQ(third.what(),
               "media.example.com did not answer within 120 s of the upload (tried 3 times).");
  EXPECT_EQ(third.duration(), 120s);
  EXPECT_EQ(third.details(), "details\n" + trace.summary());
  EXPECT_TRUE(TolvaraHttp::neverReachedServer(third));
}

TEST(PlainFailure, OtherFailuresBecomeConnectionFailedOrUploadInterrupted) {
  const std::string url = "https://media.example.com/upload";
  const auto refused = rethrowAs<ConnectionFailed>(TolvaraHttp::plainFailure(
      SocketFailure("Connection refused", 61), "d", url, 60s, std::nullopt));
  EXPECT_STREQ(refused.what(), "The connection to media.example.com failed.");
  EXPECT_TRUE(refused.connectFailure());
  EXPECT_TRUE(TolvaraHttp::neverReachedServer(refused));

  const UploadTrace trace{4096, 4096, 3, 2s};
  const auto cut = rethrowAs<UploadInterrupted>(
      TolvaraHttp::plainFailure(SocketFailure("Connection reset", 104), "d", url, 60s, trace));
  EXPECT_STREQ(cut.what(), "The upload to media.example.com was cut off (tried 3 times).");
  EXPECT_FALSE(cut.connectFailure());
  EXPECT_FALSE(TolvaraHttp::neverReachedServer(cut));
}

HttpFailure answered(int status, std::string body = "",
                     std::map<std::string, std::string> headers = {}) {
  return HttpFailure(
      TolvaraResponse{status, std::move(headers), std::move(body),
                      "https://api.telegram.org/bot123456:AAHsecretTOKEN/sendMessage"});
}

TEST(HttpFailureToPublishError, KindByStatusAndTheHostOnly) {
  struct Case {
    int status;
    PublishErrorKind kind;
    bool retryable;
    bool notAllowed;
  };
  const Case cases[] = {
      {401, PublishErrorKind::auth, false, false},
      {403, PublishErrorKind::auth, false, true},
      {400, PublishErrorKind::validation, false, false},
      {413, PublishErrorKind::validation, false, false},
      {415, PublishErrorKind::validation, false, false},
      {422, PublishErrorKind::validation, false, false},
      {404, PublishErrorKind::platform, false, false},
      {409, PublishErrorKind::platform, false, false},
      {500, PublishErrorKind::network, true, false},
      {503, PublishErrorKind::network, true, false},
  };
  for (const auto& c : cases) {
    const PublishError error = answered(c.status, "nope").toPublishError();
    EXPECT_EQ(error.kind, c.kind) << c.status;
    EXPECT_EQ(error.retryable, c.retryable) << c.status;
    EXPECT_EQ(error.notAllowed, c.notAllowed) << c.status;
    EXPECT_EQ(error.statusCode, c.status);
    EXPECT_EQ(error.raw, "nope");
    EXPECT_EQ(error.message, "HTTP " + std::to_string(c.status) + " from api.telegram.org");
  }
}

TEST(HttpFailureToPublishError, RateLimitCarriesTheWaitAndTheContext) {
  const auto failure = answered(429, "", {{"retry-after", "120"}});
  const PublishError error = failure.toPublishError();
  EXPECT_EQ(error.kind, PublishErrorKind::quota);
  EXPECT_TRUE(error.retryable);
  EXPECT_EQ(error.message, "rate limited by api.telegram.org");
  EXPECT_EQ(error.retryAfter, std::chrono::microseconds(120s));
  EXPECT_EQ(failure.toPublishError("Upload").message, "Upload: rate limited by api.telegram.org");
  EXPECT_EQ(answered(500, "", {{"retry-after", "soon"}}).toPublishError().retryAfter, std::nullopt);
}

TEST(HttpFailureToPublishError, RawIsClippedAt600Characters) {
  const std::string body(601, 'a');
  EXPECT_EQ(answered(400, body).toPublishError().raw, std::string(600, 'a') + "…");
  EXPECT_EQ(answered(400, std::string(600, 'a')).toPublishError().raw, std::string(600, 'a'));
  // Not valid UTF-8: replaced, never refused.
  EXPECT_EQ(answered(400, "a\xff").toPublishError().raw, "a\xEF\xBF\xBD");
}

TEST(HttpFailureToString, MasksTokenLikePathSegments) {
  const auto failure = answered(404, std::string(300, 'z'));
  EXPECT_EQ(failure.toString(),
            "HttpFailure(404 api.telegram.org/***/sendMessage): " + std::string(200, 'z'));
  EXPECT_THAT(failure.toString(), Not(HasSubstr("secret")));
  EXPECT_EQ(maskedPath("https://discord.com/api/webhooks/1234/abcDEF0123456789xyz"),
            "/api/webhooks/1234/***");
}

}  // namespace
}  // namespace tolvara
