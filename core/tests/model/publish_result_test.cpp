#include "model/publish_result.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono;

Timestamp utcTime(int y, unsigned mo, unsigned d, int h, int mi) {
  return Timestamp{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi};
}

PublishError sampleError() {
  PublishError e;
  e.kind = PublishErrorKind::quota;
  e.message = "Rate limited by example.social.";
  e.retryable = true;
  e.statusCode = 429;
  e.raw = "{\"error\":\"slow down\"}";
  e.retryAfter = seconds{30};
  e.uploadInterrupted = true;
  e.notAllowed = true;
  e.outcomeUnknown = true;
  return e;
}

// What a network sends is kept bounded: error texts at 600 characters, and only http(s)
// addresses as the post's address.
TEST(PublishResultKept, BoundsTextsAndKeepsOnlyWebAddresses) {
  PublishResult failed = PublishResult::failure(PublishError{
      .message = std::string(5 * 1024 * 1024, 'e'), .raw = "<html>" + std::string(100000, 'h')});
  const PublishResult kept = failed.keptForm();
  EXPECT_EQ(kept.error->message, std::string(600, 'e') + "\u2026");
  EXPECT_EQ(kept.error->raw->size(), 600u + 3u);
  EXPECT_EQ(PublishResult::failure(sampleError()).keptForm(),
            PublishResult::failure(sampleError()));

  for (const char* bad : {"javascript:alert(1)", "data:text/html,x", "/relative"}) {
    EXPECT_EQ(PublishResult::ok("1", {.remoteUrl = bad}).keptForm().remoteUrl, std::nullopt) << bad;
  }
  EXPECT_EQ(
      PublishResult::ok("1", {.remoteUrl = "https://example.social/@me/1"}).keptForm().remoteUrl,
      "https://example.social/@me/1");
}

TEST(PublishErrorJson, FullRecordInOrderAndBack) {
  const PublishError e = sampleError();
  EXPECT_EQ(e.toJson().dump(),
            Json::parse(R"({"kind":"quota","message":"Rate limited by example.social.",
              "retryable":true,"statusCode":429,"raw":"{\"error\":\"slow down\"}",
              "retryAfterSeconds":30,"uploadInterrupted":true,"notAllowed":true,
              "outcomeUnknown":true})")
                .dump());
  EXPECT_EQ(PublishError::fromJson(e.toJson()), e);
}

TEST(PublishErrorJson, OptionalFlagsAndTruncatedRetryAfter) {
  PublishError e{.kind = PublishErrorKind::network, .message = "Lost."};
  EXPECT_EQ(e.toJson().dump(), R"({"kind":"network","message":"Lost.","retryable":false})");

  e.uploadInterrupted = false;
  e.retryAfter = milliseconds{90700};
  EXPECT_EQ(e.toJson().dump(),
            R"({"kind":"network","message":"Lost.","retryable":false,"retryAfterSeconds":90,)"
            R"("uploadInterrupted":false})");
  const auto back = PublishError::fromJson(e.toJson());
  EXPECT_EQ(back.retryAfter, seconds{90});
  EXPECT_EQ(back.uploadInterrupted, false);
}

TEST(PublishErrorJson, ReadRules) {
  const auto read = PublishError::fromJson(
      Json::parse(R"({"kind":"auth","message":"m","retryable":null,"other":1})"));
  EXPECT_EQ(read.kind, PublishErrorKind::auth);
  EXPECT_FALSE(read.retryable);
  EXPECT_FALSE(read.uploadInterrupted);

  const char* failing[] = {
      R"({"message":"m"})",
      R"({"kind":"timeout","message":"m"})",
      R"({"kind":"Auth","message":"m"})",
      R"({"kind":"auth"})",
      R"({"kind":"auth","message":1})",
      R"({"kind":"auth","message":"m","retryable":"yes"})",
      R"({"kind":"auth","message":"m","statusCode":"429"})",
      R"({"kind":"auth","message":"m","retryAfterSeconds":1.5})",
      R"({"kind":"auth","message":"m","notAllowed":1})",
  };
  for (const char* text : failing) {
    EXPECT_THROW(PublishError::fromJson(Json::parse(text)), JsonReadError) << text;
  }
}

TEST(PublishError, ClauseDropsOneFinalFullStop) {
  struct Case {
    const char* message;
    const char* clause;
  };
  const Case cases[] = {
      {"Failed.", "Failed"}, {"Failed..", "Failed."}, {"Failed", "Failed"}, {"", ""}, {".", ""},
      {"Failed!", "Failed!"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PublishError{.message = c.message}.clause(), c.clause) << c.message;
  }
}

TEST(PublishError, UnconfirmedMessage) {
  EXPECT_EQ(PublishError::unconfirmedMessage("the network"),
            "TOLVARA could not confirm this. Check the network before retrying.");
}

TEST(PublishError, PartialThreadKeepsDiagnosticsButIsFinal) {
  const PublishError e = sampleError();
  const PublishError partial = e.asPartialThread({"111", "222"}, 5);
  EXPECT_EQ(partial.message,
            "Part 3 of 5 failed: Rate limited by example.social. Parts already posted (111, 222) "
            "stay live; finish the thread by hand.");
  EXPECT_EQ(partial.kind, e.kind);
  EXPECT_FALSE(partial.retryable);
  EXPECT_FALSE(partial.retryAfter);
  EXPECT_EQ(partial.statusCode, 429);
  EXPECT_EQ(partial.raw, e.raw);
  EXPECT_EQ(partial.uploadInterrupted, true);
  EXPECT_TRUE(partial.notAllowed);
  EXPECT_TRUE(partial.outcomeUnknown);
  EXPECT_TRUE(partial.isPartialThread());
  EXPECT_FALSE(partial.isPartialSeries());

  EXPECT_EQ(e.asPartialThread({}, 5), e);
  EXPECT_EQ(e.asResumableThread({}, 5), e);
}

TEST(PublishError, ResumableThreadAndSeries) {
  const PublishError e{.kind = PublishErrorKind::platform, .message = "Server error."};
  // The count and its noun agree: one part is, two parts are.
  EXPECT_EQ(e.asResumableThread({"a"}, 3).message,
            "Part 2 of 3 failed: Server error. The first part is live; Retry posts the rest of "
            "the thread.");
  EXPECT_EQ(e.asResumableThread({"a", "b"}, 3).message,
            "Part 3 of 3 failed: Server error. The first 2 parts are live; Retry posts the rest "
            "of the thread.");
  EXPECT_EQ(e.asResumableSeries(1, 3).message,
            "Post 2 of 3 failed: Server error. The first post is live; Retry posts the rest.");
  const PublishError series = e.asResumableSeries(0, 3);
  EXPECT_EQ(series.message,
            "Post 1 of 3 failed: Server error. The first 0 posts are live; Retry posts the rest.");
  EXPECT_NE(series, e);
  EXPECT_TRUE(series.isPartialSeries());
  EXPECT_FALSE(series.isPartialThread());
}

TEST(PublishError, PartialPatterns) {
  struct Case {
    const char* message;
    bool retryable;
    bool thread;
    bool series;
  };
  const Case cases[] = {
      {"Part 3 of 5 failed: x", false, true, false},
      {"Part 3 of 5 failed: x", true, false, false},
      {"Post 12 of 40 failed: ", false, false, true},
      {"Part  3 of 5 failed: x", false, false, false},
      {"Part x of 5 failed: x", false, false, false},
      {"Part 3 of 5 failed:x", false, false, false},
      {"part 3 of 5 failed: x", false, false, false},
      {"Part 3 of  failed: x", false, false, false},
      {"Partly: Part 3 of 5 failed: x", false, false, false},
  };
  for (const auto& c : cases) {
    const PublishError e{.message = c.message, .retryable = c.retryable};
    EXPECT_EQ(e.isPartialThread(), c.thread) << c.message;
    EXPECT_EQ(e.isPartialSeries(), c.series) << c.message;
  }
}

TEST(PublishResult, FactoriesSetOnlyWhatTheyName) {
  testing::ManualClock clock(utcTime(2026, 3, 1, 9, 30));
  const auto ok = PublishResult::ok(
      "42", {.remoteUrl = "https://x/42", .threadRemoteIds = {"42", "43"}}, clock.clock());
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.publishedAt, utcTime(2026, 3, 1, 9, 30));
  EXPECT_EQ(ok.toString(), "PublishResult.ok(42)");

  const auto held = PublishResult::scheduled(std::nullopt, utcTime(2026, 3, 2, 8, 0),
                                             {.remoteUrl = "https://x/held"});
  EXPECT_TRUE(held.success);
  EXPECT_FALSE(held.publishedAt);
  EXPECT_EQ(held.scheduledFor, utcTime(2026, 3, 2, 8, 0));
  EXPECT_EQ(held.toString(), "PublishResult.scheduled(https://x/held)");

  const auto handed = PublishResult::handedOffResult();
  EXPECT_TRUE(handed.success && handed.handedOff);
  EXPECT_FALSE(handed.publishedAt);
  EXPECT_EQ(handed.toString(), "PublishResult.ok(handed off)");

  const PublishError e{.kind = PublishErrorKind::auth, .message = "Sign in again."};
  const auto failed = PublishResult::failure(e);
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.toString(), "PublishResult.failure(PublishError(auth: Sign in again.))");

  const auto partial = PublishResult::partialFailure(
      e, "1", std::nullopt, {.threadRemoteIds = {"1", "2"}, .resumable = true});
  EXPECT_FALSE(partial.success);
  EXPECT_TRUE(partial.resumable);
  EXPECT_EQ(partial.allRemoteIds(), (std::vector<std::string>{"1", "2"}));
}

TEST(PublishResult, AllRemoteIdsListsEachOnceAtItsFirstPlace) {
  PublishResult r;
  r.remoteId = "a";
  r.threadRemoteIds = {"a", "b"};
  r.additionalRemoteIds = {"s", "b"};
  r.seriesRemoteIds = {"c", "a"};
  EXPECT_EQ(r.allRemoteIds(), (std::vector<std::string>{"a", "b", "s", "c"}));
  EXPECT_TRUE(PublishResult{}.allRemoteIds().empty());
}

TEST(PublishResultJson, FailureRecord) {
  const auto failed = PublishResult::failure(
      PublishError{.kind = PublishErrorKind::validation, .message = "Too long."});
  EXPECT_EQ(failed.toJson().dump(),
            R"({"success":false,"error":{"kind":"validation","message":"Too long.",)"
            R"("retryable":false},"handedOff":false})");
  EXPECT_EQ(PublishResult::fromJson(failed.toJson()), failed);
}

TEST(PublishResultJson, FullRecordInOrderAndBack) {
  PublishResult r;
  r.success = false;
  r.remoteId = "1";
  r.remoteUrl = "https://x/1";
  r.error = sampleError();
  r.threadRemoteIds = {"1", "2"};
  r.handedOff = false;
  r.publishedAt = utcTime(2026, 3, 1, 9, 30) + microseconds{5};
  r.scheduledFor = utcTime(2026, 3, 2, 9, 30);
  r.additionalRemoteIds = {"s"};
  r.seriesRemoteIds = {"3"};
  r.resumable = true;
  r.notice = "Finish by hand.";
  const Json expected = Json::parse(R"({"success":false,"remoteId":"1","remoteUrl":"https://x/1",
      "error":{"kind":"quota","message":"Rate limited by example.social.","retryable":true,
        "statusCode":429,"raw":"{\"error\":\"slow down\"}","retryAfterSeconds":30,
        "uploadInterrupted":true,"notAllowed":true,"outcomeUnknown":true},
      "threadRemoteIds":["1","2"],"handedOff":false,
      "publishedAt":"2026-03-01T09:30:00.000005Z","scheduledFor":"2026-03-02T09:30:00.000Z",
      "additionalRemoteIds":["s"],"seriesRemoteIds":["3"],"resumable":true,
      "notice":"Finish by hand."})");
  EXPECT_EQ(r.toJson().dump(), expected.dump());
  EXPECT_EQ(PublishResult::fromJson(expected), r);
}

TEST(PublishResultJson, ReadRules) {
  const auto read = PublishResult::fromJson(Json::parse(
      R"({"success":true,"error":null,"threadRemoteIds":null,"handedOff":null,
          "publishedAt":"2026-03-01T10:30:00+01:00","extra":[1]})"));
  EXPECT_TRUE(read.success);
  EXPECT_FALSE(read.error);
  EXPECT_TRUE(read.threadRemoteIds.empty());
  EXPECT_FALSE(read.handedOff);
  EXPECT_EQ(read.publishedAt, utcTime(2026, 3, 1, 9, 30));

  const char* failing[] = {
      R"({})",
      R"({"success":"true"})",
      R"({"success":true,"remoteId":5})",
      R"({"success":true,"error":"boom"})",
      R"({"success":true,"error":{"kind":"nope","message":"m"}})",
      R"({"success":true,"threadRemoteIds":["a",1]})",
      R"({"success":true,"seriesRemoteIds":"a"})",
      R"({"success":true,"publishedAt":"yesterday"})",
      R"({"success":true,"scheduledFor":12})",
      R"({"success":true,"resumable":"no"})",
  };
  for (const char* text : failing) {
    EXPECT_THROW(PublishResult::fromJson(Json::parse(text)), JsonReadError) << text;
  }
}

}  // namespace
}  // namespace tolvara
