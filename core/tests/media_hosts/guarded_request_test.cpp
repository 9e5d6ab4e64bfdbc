#include "media_hosts/guarded_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

using std::chrono::milliseconds;
using testing::quickHttp;

TolvaraResponse answer(int status) {
  return TolvaraResponse{
      .statusCode = status, .headers = {}, .bodyBytes = "", .url = "https://up.example/api"};
}

// Answers with the scripted statuses in turn, counting the calls.
struct Script {
  std::vector<int> statuses;
  int calls = 0;
  HostRequest request() {
    return [this] { return answer(statuses.at(static_cast<std::size_t>(calls++))); };
  }
};

class GuardedUpload : public ::testing::Test {
 protected:
  TolvaraResponse run(const HostRequest& request,
                      const CancellationSignal* cancellation = nullptr) {
    return guardedUpload("catbox", "reach up.example", request, cancellation, log_.logger("t"),
                         pauses_.delay());
  }
  testing::LogRecorder log_;
  testing::RecordedPauses pauses_;
};

TEST_F(GuardedUpload, ATransientAnswerIsTriedOnceMoreAfterThreeSeconds) {
  Script script{{503, 200}};
  EXPECT_EQ(run(script.request()).statusCode, 200);
  EXPECT_EQ(pauses_.waits, std::vector<milliseconds>{std::chrono::seconds(3)});
  EXPECT_EQ(log_.warnings(),
            std::vector<std::string>{"HTTP 503 from up.example; trying once more in 3s"});

  Script twice{{503, 503}};
  EXPECT_EQ(run(twice.request()).statusCode, 503);
  EXPECT_EQ(twice.calls, 2);
}

TEST_F(GuardedUpload, OtherAnswersAreReturnedAtOnce) {
  for (int status : {200, 400, 404, 501, 505, 507}) {
    Script script{{status}};
    EXPECT_EQ(run(script.request()).statusCode, status);
    EXPECT_EQ(script.calls, 1) << status;
  }
  EXPECT_TRUE(pauses_.waits.empty());
}

TEST_F(GuardedUpload, CancellingDuringThePauseStopsWithoutASecondAttempt) {
  CancellationSignal signal;
  Script script{{503, 200}};
  const MediaHostDelay cancelWhilePausing = [&](milliseconds, const CancellationSignal*) {
    signal.cancel();
  };
  EXPECT_THROW(guardedUpload("s3", "reach x", script.request(), &signal, log_.logger("t"),
                             cancelWhilePausing),
               OperationCancelledException);
  EXPECT_EQ(script.calls, 1);
}

TEST_F(GuardedUpload, TheDefaultPauseEndsWhenTheSignalFires) {
  CancellationSignal signal;
  std::thread canceller([&] { signal.cancel(); });
  mediaHostDefaultDelay(std::chrono::minutes(10), &signal);  // returns once cancelled
  canceller.join();
  EXPECT_TRUE(signal.isCancelled());
}

TEST_F(GuardedUpload, AConnectionFailureTwiceAsksToCheckTheConnection) {
  const TolvaraHttp http = quickHttp();
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/";
  try {
    (void)run([&] { return http.get(refused, {.throwOnError = false}); });
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_TRUE(failure.retryable());
    EXPECT_THAT(failure.message(), ::testing::StartsWith("Could not reach up.example: "));
    EXPECT_THAT(failure.message(),
                ::testing::EndsWith(" (tried twice). Check your internet connection, then try "
                                    "again later or choose another media host in Settings."));
    EXPECT_TRUE(failure.detail().has_value());
  }
  EXPECT_EQ(pauses_.waits.size(), 1u);
}

TEST_F(GuardedUpload, SettingsErrorsAndCancellationsPassThroughUnchanged) {
  int calls = 0;
  EXPECT_THROW(run([&]() -> TolvaraResponse {
                 ++calls;
                 throw MediaHostException("Fill in", "s3");
               }),
               MediaHostException);
  EXPECT_THROW(run([&]() -> TolvaraResponse {
                 ++calls;
                 OperationCancelledException::raise(false);
               }),
               OperationCancelledException);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(pauses_.waits.empty());
}

TEST(GuardedCall, FailuresBecomeSentences) {
  // An HttpFailure carries its answer back to the host.
  const TolvaraResponse carried =
      guardedCall("s3", "reach x", []() -> TolvaraResponse { throw HttpFailure(answer(409)); });
  EXPECT_EQ(carried.statusCode, 409);

  try {
    (void)guardedCall("s3", "create a public link", []() -> TolvaraResponse {
      throw RequestTimedOut("The server did not answer in time.", std::chrono::seconds(60), "",
                            std::nullopt);
    });
    FAIL();
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(), "Timed out while trying to create a public link");
    EXPECT_TRUE(failure.retryable());
  }
  try {
    (void)guardedCall("s3", "reach x",
                      []() -> TolvaraResponse { throw std::runtime_error("bad state"); });
    FAIL();
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(), "Could not reach x: bad state");
    EXPECT_FALSE(failure.retryable());
  }
}

TEST(GuardedCall, ATimeoutOfTheRealClientIsRetryable) {
  testing::SilentTcpServer silent;
  HttpSettings settings{.logger = Logger("http")};
  settings.timeout = milliseconds(300);
  settings.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  const TolvaraHttp http(settings);
  try {
    (void)guardedCall("webdav", "reach 127.0.0.1", [&] {
      return http.postForm(silent.url("/"), {{"a", "b"}}, {.throwOnError = false});
    });
    FAIL();
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(), "Timed out while trying to reach 127.0.0.1");
    EXPECT_TRUE(failure.retryable());
  }
}

}  // namespace
}  // namespace tolvara
