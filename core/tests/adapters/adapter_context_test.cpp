#include "adapters/adapter_context.h"

#include <gtest/gtest.h>

#include <thread>

#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "http/transport_failures.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

TolvaraResponse answer(int status) {
  TolvaraResponse response;
  response.statusCode = status;
  response.url = "https://m.example/api";
  return response;
}

struct RecordedMarks : CreateRecorder {
  std::vector<std::string> calls;
  void begin() override { calls.push_back("begin"); }
  void end(bool confirmed) override { calls.push_back(confirmed ? "end:true" : "end:false"); }
};

class AdapterContextTest : public ::testing::Test {
 protected:
  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  std::vector<ProgressEvent> events;
  std::vector<std::string> lines;
  std::shared_ptr<RecordedMarks> recorder = std::make_shared<RecordedMarks>();
  std::shared_ptr<CancellationSignal> cancellation = std::make_shared<CancellationSignal>();
  std::shared_ptr<PublishPauseSignal> pause = std::make_shared<PublishPauseSignal>();
  std::function<std::string(const MediaAttachment&)> reader = [](const MediaAttachment& m) {
    if (m.id == "missing") throw std::runtime_error("no such file");
    return std::string("bytes");
  };

  std::unique_ptr<AdapterContext> make(bool withEvents = true) {
    AdapterContextOptions options{.cancellation = cancellation,
                                  .clock = clock.clock(),
                                  .createRecorder = recorder,
                                  .log = Logger("adapter"),
                                  .networkName = "Mastodon",
                                  .pause = pause};
    if (withEvents) options.onEvent = [this](const ProgressEvent& e) { events.push_back(e); };
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr,
        [this](const std::string& l) { lines.push_back(l); }, reader, std::move(options));
  }
};

TEST_F(AdapterContextTest, WithoutEventCallbackKeepsStageButEmitsNothing) {
  auto context = make(false);
  context->serverWait("Processing");
  EXPECT_EQ(context->stage(), ProgressStage::serverProcessing);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(lines, std::vector<std::string>{"Processing"});
}

TEST_F(AdapterContextTest, SameMessageTwiceIsSaidOnceButPostsTwice) {
  auto context = make();
  context->creating("Posting", [] { return 1; });
  context->creating("Posting", [] { return 2; });
  EXPECT_EQ(lines, std::vector<std::string>{"Posting"});
  std::vector<std::int64_t> steps;
  for (const auto& e : events) {
    if (e.stepDone) steps.push_back(*e.stepDone);
  }
  EXPECT_EQ(steps, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(context->postedCount(), 2);
}

TEST_F(AdapterContextTest, AnAnswerOutsideTwoHundredsDoesNotCountAndEndsUnconfirmed) {
  auto context = make();
  auto response = context->creating("Posting", [] { return answer(404); });
  EXPECT_EQ(response.statusCode, 404);
  EXPECT_EQ(context->postedCount(), 0);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "end:false"}));
}

TEST_F(AdapterContextTest, ServerWaitCountsPollsAndRestartsWhenEnteredAgain) {
  auto context = make();
  context->serverWait("Processing");
  context->wait(0us);
  context->wait(0us);
  context->serverWait("Still processing", 50);
  EXPECT_EQ(events.back().waitPolls, 2);
  EXPECT_EQ(events.back().serverPercent, 50);
  context->progress("Reading");  // same stage: the count carries on
  context->uploading(MediaAttachment{.id = "m1"}, "Uploading");
  context->serverWait("Processing again");
  EXPECT_EQ(events.back().waitPolls, 0);
}

TEST_F(AdapterContextTest, SlotKeysCarryThePlacement) {
  auto context = make();
  context->uploading(MediaAttachment{.id = "m1"}, "Up", "story");
  EXPECT_EQ(events.back().slot, "story:m1");
  context->uploading(MediaAttachment{.id = "m1"}, "Up");
  EXPECT_EQ(events.back().slot, "m1");
}

TEST_F(AdapterContextTest, ReadingDuringAnUploadReturnsToTheSameSlot) {
  auto context = make();
  context->uploading(MediaAttachment{.id = "m1"}, "Uploading photo");
  const auto bytes = context->readMedia(MediaAttachment{.id = "m1", .fileName = "a.jpg"});
  EXPECT_EQ(bytes, "bytes");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2].stage, ProgressStage::reading);
  EXPECT_EQ(events.back().stage, ProgressStage::uploading);
  EXPECT_EQ(events.back().slot, "m1");
}

TEST_F(AdapterContextTest, UnreadableMediaIsAConfigurationError) {
  auto context = make();
  try {
    (void)context->readMedia(MediaAttachment{.id = "missing", .path = "/x/clip.mp4"});
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::configuration);
    EXPECT_EQ(e.error().message, "Could not read /x/clip.mp4. Attach it again and retry.");
    EXPECT_FALSE(e.error().retryable);
  }
}

// How a failing create leaves the context: whether it becomes outcome-unknown, and whether the
// journal keeps it marked as possibly created.
struct CreateFailureCase {
  std::string name;
  std::function<void()> failure;
  bool idempotent;
  std::optional<PublishErrorKind> unconfirmedKind;  // none: the failure passes unchanged
  std::string recorded;
};

class CreateFailureTest : public AdapterContextTest,
                          public ::testing::WithParamInterface<CreateFailureCase> {};

TEST_P(CreateFailureTest, ClassifiesTheLostAnswer) {
  const auto& c = GetParam();
  auto context = make();
  try {
    context->creating("Posting", [&] { c.failure(); }, {.idempotent = c.idempotent});
    FAIL() << "must throw";
  } catch (const AdapterException& e) {
    ASSERT_TRUE(c.unconfirmedKind) << e.what();
    EXPECT_EQ(e.error().kind, *c.unconfirmedKind);
    EXPECT_TRUE(e.error().outcomeUnknown);
    EXPECT_FALSE(e.error().retryable);
    EXPECT_EQ(e.error().message, "TOLVARA could not confirm this. Check Mastodon before retrying.");
  } catch (const std::exception& e) {
    EXPECT_FALSE(c.unconfirmedKind) << e.what();
  }
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", c.recorded}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateFailureTest,
    ::testing::Values(
        CreateFailureCase{"answered404", [] { throw HttpFailure(answer(404)); }, false,
                          std::nullopt, "end:false"},
        CreateFailureCase{"gateway502", [] { throw HttpFailure(answer(502)); }, false,
                          PublishErrorKind::network, "end:true"},
        CreateFailureCase{"gateway522", [] { throw HttpFailure(answer(522)); }, false,
                          PublishErrorKind::network, "end:true"},
        CreateFailureCase{"gateway502Idempotent", [] { throw HttpFailure(answer(502)); }, true,
                          std::nullopt, "end:false"},
        CreateFailureCase{"lostConnection",
                          [] { throw ConnectionFailed("https://m.example/api", "reset", false); },
                          false, PublishErrorKind::network, "end:true"},
        CreateFailureCase{"neverConnected",
                          [] { throw ConnectionFailed("https://m.example/api", "refused", true); },
                          false, std::nullopt, "end:false"},
        CreateFailureCase{"cancelled", [] { OperationCancelledException::raise(false); }, false,
                          PublishErrorKind::cancelled, "end:true"},
        // Repeating it is safe, but it may have been made: never "cancelled before it was posted".
        CreateFailureCase{"cancelledInAnIdempotentCreate",
                          [] { OperationCancelledException::raise(false); }, true,
                          PublishErrorKind::cancelled, "end:false"},
        CreateFailureCase{"cancelledBetweenAttempts",
                          [] { OperationCancelledException::raise(true); }, false, std::nullopt,
                          "end:false"},
        CreateFailureCase{"other", [] { throw std::runtime_error("boom"); }, false, std::nullopt,
                          "end:false"}),
    [](const auto& info) { return info.param.name; });

TEST_F(AdapterContextTest, AGatewayAnswerReturnedToACreateIsOutcomeUnknown) {
  auto context = make();
  EXPECT_THROW(context->creating("Posting", [] { return answer(504); }), AdapterException);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "end:true"}));
}

TEST_F(AdapterContextTest, ACreateWaitsWhilePausedAndStopsWhenCancelled) {
  auto context = make();
  pause->pause();
  std::atomic<bool> ran{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(20ms);
    cancellation->cancel();
  });
  EXPECT_THROW(context->creating("Posting", [&] { ran = true; }), OperationCancelledException);
  canceller.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(AdapterContextTest, ACreateRunsOnceThePauseEnds) {
  auto context = make();
  pause->pause();
  std::thread resumer([&] {
    std::this_thread::sleep_for(20ms);
    pause->resume();
  });
  EXPECT_EQ(context->creating("Posting", [] { return 7; }), 7);
  resumer.join();
}

TEST_F(AdapterContextTest, AWaitEndsAtOnceWhenAlreadyCancelled) {
  auto context = make();
  cancellation->cancel();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(context->wait(std::chrono::hours(1)), OperationCancelledException);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(AdapterContextTest, AFailingConfigSaveIsOnlyLogged) {
  AdapterContextOptions options{.log = Logger("adapter"), .onAccountConfig = [](const Json&) {
                                  throw std::runtime_error("disk full");
                                }};
  AdapterContext context(nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr, {}, reader,
                         std::move(options));
  EXPECT_NO_THROW(context.updateAccountConfig(Json{{"k", 1}}));
}

}  // namespace
}  // namespace tolvara
