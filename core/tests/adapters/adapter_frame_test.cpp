// The adapter frame: how every failure of an adapter's publishing becomes its result, the thread
// loop that keeps live parts, the kept uploads with their unanswered creates, and broken uploads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "adapters/adapter_exception.h"
#include "adapters/kept_uploads.h"
#include "adapters/publish_failure.h"
#include "adapters/thread_posting.h"
#include "auth/oauth_exception.h"
#include "http/http_failure.h"
#include "http/transport_failures.h"
#include "model/post_variant.h"
#include "support/fake_adapter.h"
#include "support/local_server.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"
#include "util/cancellation_signal.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeAdapter;

PostVariant variantOf(const std::vector<std::string>& parts) {
  PostVariant variant;
  variant.text = parts.front();
  variant.threadParts = parts;
  variant.postId = "post-1";
  return variant;
}

HttpFailure answered(int status, const std::string& body) {
  return HttpFailure(TolvaraResponse{status, {}, body, "https://tiny.example/api/posts"});
}

class AdapterFrameTest : public ::testing::Test {
 protected:
  std::unique_ptr<AdapterContext> makeContext(std::int64_t livePosts = 0) {
    Logger logger("adapter", [this](LogLevel level, std::string_view, std::string_view message,
                                    const std::exception*) {
      logs.push_back(std::string(enumName(level)) + ": " + std::string(message));
    });
    return std::make_unique<AdapterContext>(nullptr, TolvaraHttp({.logger = Logger("http")}),
                                            nullptr, nullptr, nullptr,
                                            AdapterContextOptions{.clock = clock.clock(),
                                                                  .livePostCount = livePosts,
                                                                  .log = logger,
                                                                  .networkName = "Tiny"});
  }

  // What publishing gives when the adapter's own step throws `failure`.
  template <typename Failure>
  PublishResult publishThrowing(const Failure& failure, std::int64_t livePosts = 0) {
    adapter.onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                            AdapterContext&) -> PublishResult { throw failure; };
    auto context = makeContext(livePosts);
    return adapter.publish(variantOf({"Hi"}), account, {}, *context);
  }

  testing::ManualClock clock{*parseTimestamp("2026-03-05T10:00:00Z")};
  FakeAdapter adapter{"tiny", "Tiny"};
  ConnectedAccount account{.id = "a1", .platformId = "tiny"};
  std::vector<std::string> logs;
};

TEST_F(AdapterFrameTest, EveryFailureOfThePublishStepBecomesItsResult) {
  const OperationCancelledException& cancelled = OperationCancelledException::instance(false);
  struct Case {
    std::string name;
    PublishResult result;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
  };
  const HttpFailure unavailable = answered(503, R"({"error":"Down for maintenance"})");
  const Case cases[] = {
      {"cancelled run", publishThrowing(cancelled), PublishErrorKind::cancelled,
       "Cancelled before it was posted", false},
      {"closed sign-in", publishThrowing(AuthCancelled()), PublishErrorKind::cancelled, "Cancelled",
       false},
      {"classified",
       publishThrowing(AdapterException(PublishError{
           .kind = PublishErrorKind::quota, .message = "Slow down", .retryable = true})),
       PublishErrorKind::quota, "Slow down", true},
      {"answered", publishThrowing(unavailable), unavailable.toPublishError("Tiny").kind,
       unavailable.toPublishError("Tiny").message, unavailable.toPublishError("Tiny").retryable},
      {"connection", publishThrowing(ConnectionFailed("https://tiny.example/x", "reset", false)),
       PublishErrorKind::network, "Could not reach Tiny: The connection to tiny.example failed.",
       true},
      {"time-out",
       publishThrowing(
           RequestTimedOut("tiny.example did not answer within 60 s.", 60s, "slow", std::nullopt)),
       PublishErrorKind::network, "Could not reach Tiny: tiny.example did not answer within 60 s.",
       true},
      {"missing file",
       publishThrowing(std::filesystem::filesystem_error(
           "gone", "/media/a.png", std::make_error_code(std::errc::no_such_file_or_directory))),
       PublishErrorKind::configuration,
       "A media file for this post is missing or unreadable. Re-attach it and try again.", false},
      {"odd answer", publishThrowing(JsonReadError("expected an object")),
       PublishErrorKind::platform,
       "Tiny sent a response TOLVARA did not understand: expected an object", false},
      {"anything else", publishThrowing(std::logic_error("boom")), PublishErrorKind::platform,
       "Unexpected error: boom", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.success);
    ASSERT_TRUE(c.result.error);
    EXPECT_EQ(c.result.error->kind, c.kind);
    EXPECT_EQ(c.result.error->message, c.message);
    EXPECT_EQ(c.result.error->retryable, c.retryable);
    EXPECT_TRUE(c.result.allRemoteIds().empty());
  }
  // Only what nothing explains is logged as an error.
  EXPECT_EQ(std::count(logs.begin(), logs.end(), "error: Unexpected error publishing to Tiny"), 2);
}

TEST_F(AdapterFrameTest, ABrokenUploadSaysWhetherAnythingWasPosted) {
  const UploadInterrupted complete("https://tiny.example/media", "reset",
                                   UploadTrace{.sent = 100, .total = 100}, false);
  const UploadInterrupted partial("https://tiny.example/media", "reset",
                                  UploadTrace{.sent = 10, .total = 100}, false);
  const RequestTimedOut timedOut("tiny.example did not answer within 120 s of the upload.", 120s,
                                 "slow", UploadTrace{.sent = 100, .total = 100});
  const PublishResult arrived = publishThrowing(complete);
  EXPECT_EQ(arrived.error->message,
            "Could not reach Tiny: The upload to tiny.example was cut off. The file may have "
            "arrived, but nothing was posted.");
  EXPECT_EQ(arrived.error->uploadInterrupted, true);
  EXPECT_TRUE(arrived.error->retryable);
  EXPECT_EQ(arrived.error->kind, PublishErrorKind::network);
  EXPECT_TRUE(publishThrowing(partial).error->message.ends_with(". Nothing was posted."));
  EXPECT_EQ(publishThrowing(timedOut).error->uploadInterrupted, true);
  // Posts live from an earlier attempt (a series) change what is said.
  EXPECT_TRUE(publishThrowing(complete, 1).error->message.ends_with(" Nothing more was posted."));

  // The words the network's adapter puts in front stay in front.
  EXPECT_EQ(transportPublishError(partial, "Part 2: ", 0)->message,
            "Part 2: The upload to tiny.example was cut off. Nothing was posted.");
  EXPECT_FALSE(transportPublishError(std::logic_error("boom"), "", 0));
  EXPECT_TRUE(isBrokenUpload(timedOut));
  EXPECT_FALSE(isBrokenUpload(RequestTimedOut("t", 1s, "d", UploadTrace{.sent = 0, .total = 9})));
  EXPECT_FALSE(isBrokenUpload(RequestTimedOut("t", 1s, "d", std::nullopt)));
}

TEST_F(AdapterFrameTest, WithdrawingAHeldPostReportsEveryFailureAsClassified) {
  auto context = makeContext();
  try {
    adapter.cancelScheduled(PublishResult{}, account, {}, *context);
    FAIL();
  } catch (const AdapterException& e) {
    EXPECT_EQ(e.error().kind, PublishErrorKind::unsupported);
    EXPECT_EQ(e.error().message, "Tiny cannot cancel scheduled posts");
    EXPECT_FALSE(e.error().retryable);
  }
  auto withdrawThrowing = [&](auto failure) {
    adapter.onCancelScheduled = [&](const PublishResult&) { throw failure; };
    try {
      adapter.cancelScheduled(PublishResult{}, account, {}, *context);
    } catch (const AdapterException& e) {
      return e.error();
    }
    ADD_FAILURE() << "expected AdapterException";
    return PublishError{};
  };
  EXPECT_EQ(withdrawThrowing(OperationCancelledException::instance(true)).kind,
            PublishErrorKind::cancelled);
  EXPECT_EQ(withdrawThrowing(answered(500, "{}")).statusCode, 500);
  EXPECT_EQ(withdrawThrowing(std::runtime_error("boom")).message, "Unexpected error: boom");
}

// ---- The thread loop ----

struct ThreadRun {
  std::vector<std::pair<std::size_t, std::optional<std::string>>> calls{};  // part, reply-to
  std::optional<std::size_t> failAt{};
  std::optional<std::size_t> holdAt{};

  ThreadSteps steps() {
    return ThreadSteps{
        .post =
            [this](std::size_t index, const std::optional<std::string>& replyTo) {
              calls.emplace_back(index, replyTo);
              if (failAt == index) {
                throw ConnectionFailed("https://tiny.example/posts", "reset", false);
              }
              const std::string id = "p" + std::to_string(index + 1);
              if (holdAt == index) {
                return PostedPart{.id = id, .finished = PublishResult::scheduled(id, {})};
              }
              return PostedPart{.id = id, .address = "https://tiny.example/" + id};
            },
        .describe = [](const std::exception& failure, std::size_t,
                       std::int64_t live) { return *transportPublishError(failure, "", live); }};
  }
};

TEST(ThreadPostingTest, EachPartRepliesToThePartBefore) {
  ThreadRun run;
  const PublishResult result = postThread(3, {}, run.steps(), systemClock);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(run.calls, (decltype(run.calls){{0, std::nullopt}, {1, "p1"}, {2, "p2"}}));
  EXPECT_EQ(result.remoteId, "p1");
  EXPECT_EQ(result.remoteUrl, "https://tiny.example/p1");
  EXPECT_EQ(result.threadRemoteIds, (std::vector<std::string>{"p1", "p2", "p3"}));

  ThreadRun single;
  const PublishResult one = postThread(1, {}, single.steps(), systemClock);
  EXPECT_EQ(one.remoteId, "p1");
  EXPECT_TRUE(one.threadRemoteIds.empty());
}

TEST(ThreadPostingTest, AFailureKeepsTheLivePartsAndARetryGoesOnAfterThem) {
  ThreadRun broken{.failAt = 1};
  const PublishResult partial = postThread(3, {}, broken.steps(), systemClock);
  ASSERT_FALSE(partial.success);
  EXPECT_TRUE(partial.resumable);
  EXPECT_EQ(partial.remoteId, "p1");
  EXPECT_EQ(partial.threadRemoteIds, std::vector<std::string>{"p1"});
  EXPECT_TRUE(partial.error->message.starts_with("Part 2 of 3 failed: ")) << partial.error->message;
  EXPECT_EQ(broken.calls.size(), 2u);

  // The retry starts at part 2 as a reply to part 1; part 1 is never posted again.
  ThreadRun retry;
  const PublishResult resumed = postThread(3, partial.threadRemoteIds, retry.steps(), systemClock);
  ASSERT_TRUE(resumed.success);
  EXPECT_EQ(retry.calls, (decltype(retry.calls){{1, "p1"}, {2, "p2"}}));
  EXPECT_EQ(resumed.threadRemoteIds, (std::vector<std::string>{"p1", "p2", "p3"}));

  // A failure of the first part leaves nothing live: a plain failure, not resumable.
  ThreadRun first{.failAt = 0};
  const PublishResult plain = postThread(3, {}, first.steps(), systemClock);
  EXPECT_FALSE(plain.resumable);
  EXPECT_TRUE(plain.allRemoteIds().empty());
  EXPECT_EQ(plain.error->message, "The connection to tiny.example failed.");

  // A part that ends the thread (held by the network) gives its own result.
  ThreadRun held{.holdAt = 0};
  EXPECT_TRUE(postThread(1, {}, held.steps(), systemClock).scheduledFor);
}

TEST(ThreadPostingTest, AResumedThreadIsAddressedByItsFirstPart) {
  // Part 1 went live in an earlier attempt; this one posts parts 2 and 3, or breaks at part 3.
  struct Case {
    std::string name;
    std::optional<std::size_t> failAt;
    bool knowsAddresses;  // the network can tell a part's address from its id
    std::optional<std::string> address;
  };
  const std::vector<Case> cases{
      {"finished", std::nullopt, true, "https://tiny.example/p1"},
      {"broken again", 2, true, "https://tiny.example/p1"},
      // Better no address than that of a later part: the earlier attempt's stands.
      {"finished, addresses unknown", std::nullopt, false, std::nullopt},
      {"broken again, addresses unknown", 2, false, std::nullopt},
  };
  for (const auto& c : cases) {
    ThreadRun retry{.failAt = c.failAt};
    ThreadSteps steps = retry.steps();
    if (c.knowsAddresses) {
      steps.addressOf = [](const std::string& id) { return "https://tiny.example/" + id; };
    }
    const PublishResult result = postThread(3, {"p1"}, steps, systemClock);
    EXPECT_EQ(result.success, !c.failAt) << c.name;
    EXPECT_EQ(result.remoteId, "p1") << c.name;
    EXPECT_EQ(result.remoteUrl, c.address) << c.name;
  }

  // A fresh thread that breaks is addressed by the first part it posted.
  ThreadRun broken{.failAt = 2};
  EXPECT_EQ(postThread(3, {}, broken.steps(), systemClock).remoteUrl, "https://tiny.example/p1");
}

// ---- Kept uploads ----

TEST(KeptUploadsTest, KeepsMediaIdsPerPostForSixHoursAndRemembersUnansweredCreates) {
  const Timestamp start = *parseTimestamp("2026-03-05T10:00:00Z");
  KeptUploads kept;
  const std::string scope = KeptUploads::scope("a1", "post-1");
  const std::string other = KeptUploads::scope("a1", "post-2");
  const std::string key = KeptUploads::uploadKey(scope, 0, 0, "m1", 2048, std::nullopt);
  EXPECT_EQ(key, "a1|post-1|0|0|m1|2048|null");
  kept.store(key, start, "media-1");
  kept.store(KeptUploads::uploadKey(other, 0, 0, "m1", 2048, "Kite"), start, "media-2");
  EXPECT_EQ(kept.mediaId(key), "media-1");

  // Only a create whose answer never arrived is remembered.
  kept.noteFailedCreate(scope, 1, answered(500, "{}"));
  EXPECT_FALSE(kept.wasUnanswered(scope, 1));
  kept.noteFailedCreate(scope, 1, ConnectionFailed("https://tiny.example/posts", "reset", false));
  kept.noteFailedCreate(
      scope, 2,
      AdapterException(PublishError{.kind = PublishErrorKind::network, .outcomeUnknown = true}));
  EXPECT_TRUE(kept.wasUnanswered(scope, 1));
  EXPECT_TRUE(kept.wasUnanswered(scope, 2));
  EXPECT_FALSE(kept.wasUnanswered(other, 1));

  kept.dropPost(scope);
  EXPECT_FALSE(kept.mediaId(key));
  EXPECT_FALSE(kept.wasUnanswered(scope, 1));
  EXPECT_TRUE(kept.mediaId(KeptUploads::uploadKey(other, 0, 0, "m1", 2048, "Kite")));
  kept.dropOlderThan(start + 6h);
  EXPECT_TRUE(kept.mediaId(KeptUploads::uploadKey(other, 0, 0, "m1", 2048, "Kite")));
  kept.dropOlderThan(start + 6h + 1s);
  EXPECT_FALSE(kept.mediaId(KeptUploads::uploadKey(other, 0, 0, "m1", 2048, "Kite")));

  const PublishError live =
      KeptUploads::mayBeLiveError("tiny.example", answered(422, R"({"error":"gone"})"));
  EXPECT_EQ(live.message,
            "tiny.example did not answer an earlier try at this post and now refuses its files, "
            "so it may be live already. Check tiny.example before retrying.");
  EXPECT_EQ(live.statusCode, 422);
  EXPECT_FALSE(live.retryable);
}

// ---- Against a server: a lost answer and a broken upload ----

// A network whose creates go to a local server, one part at a time, through the context's
// create bracket, and whose uploads stream the file from disk.
class TinyAdapter : public FakeAdapter {
 public:
  explicit TinyAdapter(std::string base) : FakeAdapter("tiny", "Tiny"), base_(std::move(base)) {}
  KeptUploads kept;

 protected:
  PublishResult publishPost(const PostVariant& variant, const ConnectedAccount& account,
                            const AccountSecrets&, AdapterContext& context) override {
    const std::string scope = KeptUploads::scope(account.id, variant.postId);
    for (const auto& media : variant.media) {
      const MediaFile file = context.mediaFile(media);
      (void)context.http().multipart(
          base_ + "/media",
          {.files = {HttpFilePart{.field = "file", .file = file.path}}, .retrySafe = true});
    }
    return postThread(
        variant.threadParts.size(), variant.postedThreadIds,
        ThreadSteps{
            .post =
                [&](std::size_t part, const std::optional<std::string>&) {
                  try {
                    const TolvaraResponse answer = context.creating("Posting", [&] {
                      return context.http().postJson(base_ + "/posts", Json{{"part", part}});
                    });
                    return PostedPart{.id = answer.jsonMap().value("id", "")};
                  } catch (const std::exception& failure) {
                    kept.noteFailedCreate(scope, part, failure);
                    throw;
                  }
                },
            .describe =
                [&](const std::exception& failure, std::size_t, std::int64_t live) {
                  return errorOf(failure, FailureSite{.account = account, .live = live}, context);
                }},
        context.clock());
  }

 private:
  std::string base_;
};

TEST(AdapterFrameServerTest, AnAnswerThatNeverArrivesIsNeitherRepeatedNorForgotten) {
  testing::LocalHttpServer server;
  std::atomic<int> creates{0};
  server.server().Post("/posts", [&](const httplib::Request&, httplib::Response& response) {
    const int number = ++creates;
    response.set_content(R"({"id":"p)" + std::to_string(number) + R"("})", "application/json");
    // The second part is made, but its answer is held until the client has given up.
    if (number == 2) server.stopping().waitOpen(std::chrono::seconds(5));
  });
  server.start();

  TinyAdapter adapter(server.url(""));
  HttpSettings http{.logger = Logger("http")};
  http.timeout = 500ms;
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  AdapterContext context(nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
                         AdapterContextOptions{.log = Logger("adapter"), .networkName = "Tiny"});
  const PostVariant thread = variantOf({"One", "Two", "Three"});
  const ConnectedAccount account{.id = "a1", .platformId = "tiny"};

  const PublishResult result = adapter.publish(thread, account, {}, context);
  ASSERT_FALSE(result.success);
  // A create that is not safe to repeat went out once, and its fate is unknown.
  EXPECT_EQ(creates.load(), 2);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_TRUE(result.error->message.starts_with("Part 2 of 3 failed: ")) << result.error->message;
  // Part 2 may be live: Retry must not go on from part 1, so the thread is finished by hand.
  EXPECT_TRUE(result.error->message.ends_with("finish the thread by hand."))
      << result.error->message;
  EXPECT_FALSE(result.resumable);
  EXPECT_EQ(result.threadRemoteIds, std::vector<std::string>{"p1"});
  EXPECT_TRUE(adapter.kept.wasUnanswered(KeptUploads::scope("a1", "post-1"), 1));
  EXPECT_FALSE(adapter.kept.wasUnanswered(KeptUploads::scope("a1", "post-1"), 0));
}

// ---- A create goes out once ----

// A network that keeps every create it reads and then answers with `status`, or, for status 0,
// resets the connection without answering.
class StoringNetwork {
 public:
  StoringNetwork(int status, std::string retryAfter) : status_(status) {
    if (status_ == 0) return;
    http_.server().Post("/posts",
                        [this, retryAfter](const httplib::Request&, httplib::Response& response) {
                          ++stored_;
                          response.status = status_;
                          if (!retryAfter.empty()) response.set_header("Retry-After", retryAfter);
                          response.set_content(R"({"error":"busy"})", "application/json");
                        });
    http_.start();
  }
  std::string url() const { return status_ == 0 ? resetting_.url("/posts") : http_.url("/posts"); }
  int stored() const { return status_ == 0 ? resetting_.requestsRead() : stored_.load(); }

 private:
  int status_;
  testing::LocalHttpServer http_;
  testing::ResettingTcpServer resetting_;
  std::atomic<int> stored_{0};
};

struct CreateOnceCase {
  std::string name;
  int status;  // 0: the connection is reset once the request is read
  std::string retryAfter;
  bool retrySafe;
  bool idempotencyKey;
  bool idempotentCreate;
  int sent;
  bool outcomeUnknown;
};

void PrintTo(const CreateOnceCase& c, std::ostream* out) {
  *out << c.name;
}

class CreateOnceTest : public ::testing::TestWithParam<CreateOnceCase> {
 protected:
  std::vector<std::chrono::microseconds> pauses;
  std::unique_ptr<AdapterContext> makeContext() {
    HttpSettings http{.logger = Logger("http")};
    http.timeout = 5s;
    http.pause = [this](std::chrono::microseconds wait, const CancellationSignal*) {
      pauses.push_back(wait);
    };
    return std::make_unique<AdapterContext>(
        nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
        AdapterContextOptions{.log = Logger("adapter"), .networkName = "Tiny"});
  }
  static TolvaraResponse post(AdapterContext& context, const std::string& url,
                              const CreateOnceCase& c) {
    HttpHeaders headers;
    if (c.idempotencyKey) headers["Idempotency-Key"] = "post-1-part-0";
    return context.http().send(
        "POST", url,
        {.jsonBody = Json{{"text", "Hi"}}, .headers = headers, .retrySafe = c.retrySafe});
  }
};

TEST_P(CreateOnceTest, TheTransportSendsACreateAgainOnlyWhenItsServerCannotPostItTwice) {
  const CreateOnceCase& c = GetParam();
  StoringNetwork network(c.status, c.retryAfter);
  auto context = makeContext();
  bool unknown = false;
  try {
    (void)context->creating(
        "Posting", [&] { return post(*context, network.url(), c); },
        CreateOptions{.idempotent = c.idempotentCreate});
    ADD_FAILURE() << "the create succeeded";
  } catch (const AdapterException& failure) {
    unknown = failure.error().outcomeUnknown;
  } catch (const HttpFailure& failure) {
    EXPECT_EQ(failure.response().statusCode, c.status);
  } catch (const std::exception& failure) {
    EXPECT_TRUE(TolvaraHttp::isTransportError(failure)) << failure.what();
  }
  EXPECT_EQ(network.stored(), c.sent);
  EXPECT_EQ(unknown, c.outcomeUnknown);

  // Once the create is over, the same request is the client's to repeat again.
  const StoringNetwork busy(503, "");
  auto later = makeContext();
  EXPECT_THROW((void)post(*later, busy.url(), c), HttpFailure);
  EXPECT_EQ(busy.stored(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    AdapterFrameServerTest, CreateOnceTest,
    ::testing::Values(
        // Each answer may come after the server made the post: never sent again.
        CreateOnceCase{"Unavailable", 503, "", false, false, false, 1, true},
        CreateOnceCase{"RateLimitedWithRetryAfter", 429, "1", false, false, false, 1, false},
        CreateOnceCase{"GatewayOnARetrySafeBody", 502, "", true, false, false, 1, true},
        CreateOnceCase{"ResetAfterTheBody", 0, "", false, false, false, 1, true},
        CreateOnceCase{"ResetAfterARetrySafeBody", 0, "", true, false, false, 1, true},
        // A key the server makes its posts by, or a create that is safe to repeat as a whole.
        CreateOnceCase{"UnavailableWithIdempotencyKey", 503, "", false, true, false, 3, true},
        CreateOnceCase{"UnavailableInAnIdempotentCreate", 503, "", false, false, true, 3, false}),
    [](const ::testing::TestParamInfo<CreateOnceCase>& info) { return info.param.name; });

// ---- The frame, not the adapter, decides what a failed create means ----

// What a network answers to the create, and what the adapter makes of it.
struct ClassifiedCreateCase {
  std::string name;
  int status;
  std::string body;
  // How the adapter fails: maps the failure itself to a retryable error, reads an id that is
  // missing inside the create, or reads it after the create has returned.
  // Or reads a refusal the network's API documents inside a 2xx answer (GraphQL errors).
  enum class Mapping { retryableInside, readsIdInside, readsIdAfter, documentedRefusal } mapping;
  bool outcomeUnknown;
};

void PrintTo(const ClassifiedCreateCase& c, std::ostream* out) {
  *out << c.name;
}

class ClassifiedCreateTest : public ::testing::TestWithParam<ClassifiedCreateCase> {};

// A network whose adapter maps every failure as "try again" and reads the id of the post
// itself: whatever it maps, only a refusal may be sent again.
TEST_P(ClassifiedCreateTest, OnlyARefusedCreateIsLeftToTheAdaptersMapping) {
  const ClassifiedCreateCase& c = GetParam();
  testing::LocalHttpServer server;
  std::atomic<int> stored{0};
  server.server().Post("/posts", [&](const httplib::Request&, httplib::Response& response) {
    if (c.status < 400) ++stored;
    response.status = c.status;
    response.set_content(c.body, "application/json");
  });
  server.start();
  using Mapping = ClassifiedCreateCase::Mapping;
  FakeAdapter adapter("tiny", "Tiny");
  adapter.onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                          AdapterContext& context) -> PublishResult {
    const auto readId = [&](const TolvaraResponse& answer) {
      const Json body = answer.jsonMap();
      if (c.mapping == Mapping::documentedRefusal && body.contains("errors")) {
        context.refusedInAnswer();
        throw AdapterException(PublishError{.kind = PublishErrorKind::quota,
                                            .message = "Tiny says: slow down.",
                                            .retryable = true});
      }
      if (!body.contains("id")) throw std::runtime_error("The answer has no post id");
      return body.at("id").get<std::string>();
    };
    std::string id;
    if (c.mapping == Mapping::readsIdAfter) {
      id = readId(context.creating("Posting", [&] {
        return context.http().postJson(server.url("/posts"), Json::object());
      }));
    } else {
      id = context.creating("Posting", [&] {
        try {
          return readId(context.http().postJson(server.url("/posts"), Json::object()));
        } catch (const HttpFailure& failure) {
          throw AdapterException(PublishError{.kind = PublishErrorKind::network,
                                              .message = "Tiny is busy. Try again.",
                                              .retryable = true,
                                              .statusCode = failure.response().statusCode});
        }
      });
    }
    return PublishResult::ok(id);
  };
  HttpSettings http{.logger = Logger("http")};
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  AdapterContext context(nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
                         AdapterContextOptions{.log = Logger("adapter"), .networkName = "Tiny"});
  const ConnectedAccount account{.id = "a1", .platformId = "tiny"};
  const PublishResult result = adapter.publish(variantOf({"Hi"}), account, {}, context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->outcomeUnknown, c.outcomeUnknown) << result.error->toString();
  // Nothing the server may hold is ever offered as a plain retry.
  EXPECT_EQ(result.error->retryable, !c.outcomeUnknown) << result.error->toString();
  EXPECT_LE(stored.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    AdapterFrameServerTest, ClassifiedCreateTest,
    ::testing::Values(
        ClassifiedCreateCase{"BadGateway", 502, "<html>",
                             ClassifiedCreateCase::Mapping::retryableInside, true},
        ClassifiedCreateCase{"GatewayTimeout", 504, "",
                             ClassifiedCreateCase::Mapping::retryableInside, true},
        ClassifiedCreateCase{"Unavailable", 503, "{}",
                             ClassifiedCreateCase::Mapping::retryableInside, true},
        ClassifiedCreateCase{"ServerError", 500, "{}",
                             ClassifiedCreateCase::Mapping::retryableInside, true},
        ClassifiedCreateCase{"AcceptedWithoutAnIdInside", 201, "{}",
                             ClassifiedCreateCase::Mapping::readsIdInside, true},
        ClassifiedCreateCase{"AcceptedWithoutAnIdAfter", 200, "{}",
                             ClassifiedCreateCase::Mapping::readsIdAfter, true},
        ClassifiedCreateCase{"AcceptedWithAnUnusableId", 200, R"({"id":"../x"})",
                             ClassifiedCreateCase::Mapping::readsIdAfter, true},
        // A refusal the network documents as "not created" keeps the adapter's wording.
        ClassifiedCreateCase{"RefusedInsideAnAcceptedAnswer", 200,
                             R"({"errors":[{"message":"slow down"}],"data":null})",
                             ClassifiedCreateCase::Mapping::documentedRefusal, false},
        ClassifiedCreateCase{"RateLimited", 429, R"({"error":"slow down"})",
                             ClassifiedCreateCase::Mapping::retryableInside, false},
        ClassifiedCreateCase{"Refused", 422, R"({"error":"too long"})",
                             ClassifiedCreateCase::Mapping::retryableInside, false}),
    [](const ::testing::TestParamInfo<ClassifiedCreateCase>& info) { return info.param.name; });

// A step after the network confirmed the post (a permalink read, a first comment) never takes
// it back: failed or cancelled, the post stays live, and the step's trouble is a warning.
TEST(AdapterFrameServerTest, AStepAfterAConfirmedCreateNeverUnpostsIt) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "failed");
    testing::LocalHttpServer server;
    auto signal = std::make_shared<CancellationSignal>();
    server.server().Post("/posts", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"id":"p1"})", "application/json");
    });
    server.server().Get("/posts/p1", [&](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
    });
    server.start();
    for (const bool recorded : {true, false}) {
      SCOPED_TRACE(recorded ? "id recorded" : "id not recorded");
      FakeAdapter adapter("tiny", "Tiny");
      adapter.onPublish = [&](const PostVariant&, const ConnectedAccount&, const AccountSecrets&,
                              AdapterContext& context) -> PublishResult {
        const Json answer = context.creating("Posting", [&] {
          return context.http().postJson(server.url("/posts"), Json::object()).jsonMap();
        });
        const std::string id = answer.at("id").get<std::string>();
        if (recorded) context.created(id, server.url("/@me/" + id));
        if (cancelled) signal->cancel();
        const std::string link = context.http().get(server.url("/posts/" + id)).body();
        return PublishResult::ok(id, {.remoteUrl = link});
      };
      AdapterContext context(
          nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr, nullptr, nullptr,
          AdapterContextOptions{
              .cancellation = signal, .log = Logger("adapter"), .networkName = "Tiny"});
      const ConnectedAccount account{.id = "a1", .platformId = "tiny"};
      const PublishResult result = adapter.publish(variantOf({"Hi"}), account, {}, context);
      if (recorded) {
        ASSERT_TRUE(result.success) << result.toString();
        EXPECT_EQ(result.remoteId, "p1");
        EXPECT_EQ(result.remoteUrl, server.url("/@me/p1"));
        ASSERT_TRUE(result.notice);
        EXPECT_TRUE(result.notice->starts_with("Tiny has the post")) << *result.notice;
      } else {
        // Live, but nothing here knows its id: only the user can tell.
        ASSERT_FALSE(result.success);
        EXPECT_TRUE(result.error->outcomeUnknown) << result.error->toString();
        EXPECT_FALSE(result.error->retryable);
      }
      signal = std::make_shared<CancellationSignal>();
    }
  }
}

TEST(AdapterFrameServerTest, ACreateThatNeverReachedTheServerIsTriedAgain) {
  std::vector<std::chrono::microseconds> pauses;
  HttpSettings http{.logger = Logger("http")};
  http.pause = [&](std::chrono::microseconds wait, const CancellationSignal*) {
    pauses.push_back(wait);
  };
  AdapterContext context(nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
                         AdapterContextOptions{.log = Logger("adapter"), .networkName = "Tiny"});
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(testing::refusedPort()) + "/posts";
  try {
    (void)context.creating("Posting", [&] {
      return context.http().send("POST", refused,
                                 {.jsonBody = Json{{"text", "Hi"}}, .retrySafe = true});
    });
    ADD_FAILURE() << "a refused connection succeeded";
  } catch (const ConnectionFailed& failure) {
    // Nothing reached the server: a plain failure, and no outcome to check.
    EXPECT_TRUE(failure.connectFailure());
  }
  EXPECT_EQ(pauses, (std::vector<std::chrono::microseconds>{500ms, 1000ms}));
}

TEST(AdapterFrameServerTest, AnUploadCutOffMidwaySaysNothingWasPosted) {
  // A peer that takes the connection but never reads: the upload stalls and is given up.
  testing::SilentTcpServer silent;
  testing::TempFolder folder;
  // Larger than what the loopback connection buffers, so that the upload stalls.
  folder.write("clip.mp4", std::string(16 * 1024 * 1024, 'v'));
  TinyAdapter adapter(silent.url(""));
  HttpSettings http{.logger = Logger("http")};
  http.stallLimit = 300ms;
  http.pause = [](std::chrono::microseconds, const CancellationSignal*) {};
  AdapterContext context(nullptr, TolvaraHttp(http), nullptr, nullptr, nullptr,
                         AdapterContextOptions{.log = Logger("adapter"), .networkName = "Tiny"});
  PostVariant post = variantOf({"Watch"});
  post.media = {MediaAttachment{.id = "clip",
                                .path = (folder / "clip.mp4").string(),
                                .mimeType = "video/mp4",
                                .fileName = "clip.mp4"}};
  const PublishResult result =
      adapter.publish(post, ConnectedAccount{.id = "a1", .platformId = "tiny"}, {}, context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::network);
  EXPECT_EQ(result.error->uploadInterrupted, true);
  EXPECT_TRUE(result.error->retryable);
  EXPECT_TRUE(result.error->message.ends_with(" Nothing was posted.")) << result.error->message;
}

TEST(AdapterFrameServerTest, AMissingMediaFileEndsTheTargetBeforeAnythingIsSent) {
  TinyAdapter adapter("http://127.0.0.1:1");
  AdapterContext context(nullptr, TolvaraHttp({.logger = Logger("http")}), nullptr, nullptr,
                         nullptr,
                         AdapterContextOptions{.log = Logger("adapter"), .networkName = "Tiny"});
  PostVariant post = variantOf({"Hi"});
  post.media = {MediaAttachment{.id = "m1", .path = "/nowhere/a.png", .fileName = "a.png"}};
  const PublishResult result =
      adapter.publish(post, ConnectedAccount{.id = "a1", .platformId = "tiny"}, {}, context);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
  EXPECT_EQ(result.error->message, "Could not read a.png. Attach it again and retry.");
}

}  // namespace
}  // namespace tolvara
