#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/meta/threads_adapter.h"
#include "handoff/handoff_plan.h"
#include "meta_fixture.h"

namespace tolvara {
namespace {

using std::chrono::seconds;
using testing::gatewayPage;
using testing::GraphAnswer;

GraphAnswer threadsError(int status, Json error) {
  return GraphAnswer{status, Json{{"error", std::move(error)}}};
}

HttpFailure threadsAnswered(int status, const Json& body) {
  TolvaraResponse response;
  response.statusCode = status;
  response.bodyBytes = body.dump();
  response.url = "https://graph.threads.net/v1.0/1/threads";
  return HttpFailure(response);
}

const GraphAnswer kNotFound =
    threadsError(400, {{"message", "The requested resource does not exist"},
                       {"code", 24},
                       {"error_subcode", 4279009}});

class ThreadsTest : public MetaFixture {
 protected:
  ThreadsAdapter adapter{ThreadsSettings{
      .hosts = hosts(), .clock = clock.clock(), .sleeper = [this](std::chrono::microseconds d) {
        sleep(d);
      }}};

  static ConnectedAccount account() {
    ConnectedAccount a;
    a.id = "threads:th-user-1";
    a.platformId = "threads";
    a.tier = PlatformTier::byokApi;
    a.displayName = "@alice (Threads)";
    a.config = Json{{"user_id", "th-user-1"}};
    return a;
  }

  AccountSecrets secrets() const {
    return {{"access_token", server.threadsToken},
            {"token_type", "Bearer"},
            {"app_secret", "th-secret"}};
  }

  PublishResult publish(const PostVariant& variant, bool withHost = true) {
    auto context = makeContext(withHost);
    return adapter.publish(variant, account(), secrets(), *context);
  }

  std::vector<testing::GraphRequest> creates() const {
    return server.requestsTo("/th-user-1/threads");
  }
};

TEST_F(ThreadsTest, ThreadPartsReplyToTheOneBefore) {
  PostVariant v = thread({"One", "Two https://example.com/a", "   "});
  v.link = "https://example.com/a";
  v.extra = Json{{"reply_control", "parent_post_author_only"}, {"topic_tag", "bad.tag"}};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto made = creates();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].params.at("reply_control"), "parent_post_author_only");
  EXPECT_FALSE(made[0].params.contains("topic_tag"));
  EXPECT_FALSE(made[0].params.contains("link_attachment"));
  EXPECT_EQ(made[1].params.at("link_attachment"), "https://example.com/a");
  EXPECT_EQ(made[1].params.at("reply_to_id"), server.published()[0]);
  EXPECT_EQ(made[2].params.at("reply_to_id"), server.published()[1]);
  EXPECT_FALSE(made[2].params.contains("text"));
  EXPECT_EQ(made[2].params.at("media_type"), "TEXT");
  EXPECT_EQ(result.threadRemoteIds, server.published());
  for (const char* label : {"Publishing part 1 of 3", "Publishing part 3 of 3"}) {
    EXPECT_NE(everythingSaid().find(label), std::string::npos) << label;
  }
}

TEST_F(ThreadsTest, ABrokenThreadKeepsItsLivePartsAndResumesAfterThem) {
  server.answerNext("/threads_publish", GraphAnswer{200, Json{{"id", "first"}}});
  // A refusal: part 2 is surely not live, so a retry may post it.
  server.answerNext("/threads_publish",
                    threadsError(400, {{"message", "Action blocked"}, {"code", 368}}));
  PostVariant v = thread({"One", "Two", "Three"});
  const PublishResult broken = publish(v);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.remoteId, "first");
  EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{"first"});
  EXPECT_NE(broken.error->message.find("Part 2 of 3"), std::string::npos) << broken.error->message;
  EXPECT_FALSE(broken.error->retryable);

  const std::size_t before = creates().size();
  v.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(v);
  ASSERT_TRUE(resumed.success) << resumed.error->message;
  const auto made = creates();
  ASSERT_EQ(made.size() - before, 2u);  // parts 2 and 3 only
  EXPECT_EQ(made[before].params.at("text"), "Two");
  EXPECT_EQ(made[before].params.at("reply_to_id"), "first");
  EXPECT_EQ(resumed.remoteId, "first");
  EXPECT_EQ(resumed.threadRemoteIds.size(), 3u);
  EXPECT_EQ(resumed.remoteUrl, "https://threads.test/@alice/post/first");
}

TEST_F(ThreadsTest, APartWhoseAnswerWasLostEndsTheThreadToBeFinishedByHand) {
  // Part 2 may be live: a retry that resumed at it could post it twice.
  const std::vector<std::pair<std::string, std::function<void()>>> cases{
      {"gateway", [&] { server.answerAfterNext("/threads_publish", gatewayPage(502), 1); }},
      {"lost answer", [&] { server.loseNext("/threads_publish", 1); }},
  };
  for (const auto& [name, breakPartTwo] : cases) {
    server.answerNext("/threads_publish", GraphAnswer{200, Json{{"id", "first"}}});
    breakPartTwo();
    const std::size_t sent = server.requestsTo("/threads_publish").size();
    const PublishResult broken = publish(thread({"One", "Two", "Three"}));
    ASSERT_FALSE(broken.success) << name;
    EXPECT_TRUE(broken.error->outcomeUnknown) << name;
    EXPECT_FALSE(broken.error->retryable) << name;
    EXPECT_FALSE(broken.resumable) << name;
    EXPECT_EQ(broken.remoteId, "first") << name;
    EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{"first"}) << name;
    EXPECT_NE(broken.error->message.find("Part 2 of 3"), std::string::npos) << name;
    EXPECT_NE(broken.error->message.find("finish the thread by hand"), std::string::npos)
        << broken.error->message;
    EXPECT_EQ(server.requestsTo("/threads_publish").size() - sent, 2u) << name;
  }
}

TEST_F(ThreadsTest, AGatewayAnswerToThePublishLeavesItsOutcomeUnknown) {
  const std::vector<GraphAnswer> gateways{
      gatewayPage(502),
      threadsError(
          503,
          {{"message", "Service temporarily unavailable"}, {"code", 2}, {"is_transient", true}}),
  };
  for (const GraphAnswer& gateway : gateways) {
    const std::size_t sent = server.requestsTo("/threads_publish").size();
    const std::size_t live = server.published().size();
    // Threads made the post; only its answer was replaced on the way back.
    server.answerAfterNext("/threads_publish", gateway);
    const PublishResult result = publish(post("Hi"));
    ASSERT_FALSE(result.success) << gateway.status;
    EXPECT_TRUE(result.error->outcomeUnknown) << gateway.status;
    EXPECT_FALSE(result.error->retryable) << gateway.status;
    EXPECT_EQ(server.requestsTo("/threads_publish").size() - sent, 1u) << gateway.status;
    EXPECT_LE(server.published().size() - live, 1u) << gateway.status;
  }
}

TEST_F(ThreadsTest, AnythingAfterTheLivePostLeavesItLive) {
  struct Case {
    std::string name;
    std::function<void()> readingTheAddress;
    bool noticed;
  };
  const std::vector<Case> cases{
      {"cancelled",
       [&] {
         server.loseNext("/p-live");
         cancelOnceAsked("/p-live");
       },
       true},
      {"failed",
       [&] {
         server.answerNext("/p-live", threadsError(500, {{"message", "Oops"}, {"code", 1}}));
       },
       false},
      {"no web address",
       [&] {
         server.answerNext("/p-live", GraphAnswer{200, Json{{"permalink", "javascript:alert(1)"}}});
       },
       false},
  };
  for (const auto& c : cases) {
    cancellation = std::make_shared<CancellationSignal>();
    server.answerNext("/threads_publish", GraphAnswer{200, Json{{"id", "p-live"}}});
    c.readingTheAddress();
    const PublishResult result = publish(post("Hi"));
    watcher = {};
    ASSERT_TRUE(result.success) << c.name << ": " << result.error->message;
    EXPECT_EQ(result.remoteId, "p-live") << c.name;
    EXPECT_EQ(result.remoteUrl, std::nullopt) << c.name;
    EXPECT_EQ(result.notice.has_value(), c.noticed) << c.name;
  }

  // In a thread the cancel stops the run after the live first part, which a retry resumes from.
  cancellation = std::make_shared<CancellationSignal>();
  server.answerNext("/threads_publish", GraphAnswer{200, Json{{"id", "p-first"}}});
  server.loseNext("/p-first");
  cancelOnceAsked("/p-first");
  const std::size_t sent = server.requestsTo("/threads_publish").size();
  const PublishResult stopped = publish(thread({"One", "Two"}));
  ASSERT_FALSE(stopped.success);
  EXPECT_EQ(stopped.error->kind, PublishErrorKind::cancelled);
  EXPECT_TRUE(stopped.resumable);
  EXPECT_EQ(stopped.threadRemoteIds, std::vector<std::string>{"p-first"});
  EXPECT_EQ(server.requestsTo("/threads_publish").size() - sent, 1u);

  // A resumed thread reads its first part's address last, when every part is live.
  cancellation = std::make_shared<CancellationSignal>();
  PostVariant resumed = thread({"One", "Two"});
  resumed.postedThreadIds = {"p-old"};
  server.loseNext("/p-old");
  cancelOnceAsked("/p-old");
  const PublishResult finished = publish(resumed);
  ASSERT_TRUE(finished.success) << finished.error->message;
  EXPECT_EQ(finished.remoteId, "p-old");
  EXPECT_EQ(finished.threadRemoteIds.size(), 2u);
  EXPECT_EQ(finished.notice,
            "Threads has the post; publishing was cancelled before its address was read.");
}

TEST_F(ThreadsTest, IdsThatCouldChangeAPathAreRefused) {
  for (const std::string& id : kHostileIds) {
    // A container: nothing is live, so the run fails plainly, before any read or publish.
    server.answerNext("/th-user-1/threads", GraphAnswer{200, Json{{"id", id}}});
    std::size_t sent = server.requests().size();
    const PublishResult container = publish(post("Hi"));
    ASSERT_FALSE(container.success) << id;
    EXPECT_FALSE(container.error->outcomeUnknown) << id;
    EXPECT_EQ(container.error->kind, PublishErrorKind::platform) << id;
    EXPECT_EQ(server.requests().size() - sent, 1u) << id;

    // A published post: it may well be live, so nobody is offered to send it again.
    server.answerNext("/threads_publish", GraphAnswer{200, Json{{"id", id}}});
    sent = server.requests().size();
    const std::size_t publishes = server.requestsTo("/threads_publish").size();
    const PublishResult post_ = publish(thread({"One", "Two"}));
    ASSERT_FALSE(post_.success) << id;
    EXPECT_TRUE(post_.error->outcomeUnknown) << id;
    EXPECT_FALSE(post_.error->retryable) << id;
    // Nothing follows the publish: no read of the post and no reply to it.
    const auto sentNow = server.requests();
    ASSERT_GT(sentNow.size(), sent) << id;
    EXPECT_TRUE(sentNow.back().path.ends_with("/threads_publish")) << sentNow.back().path;
    EXPECT_EQ(server.requestsTo("/threads_publish").size() - publishes, 1u) << id;
  }
  const PublishResult wrongUser = [&] {
    ConnectedAccount a = account();
    a.config["user_id"] = "../th-user-1";
    auto context = makeContext();
    return adapter.publish(post("Hi"), a, secrets(), *context);
  }();
  EXPECT_EQ(wrongUser.error->message, "The Threads user id is missing; reconnect the account");
}

TEST_F(ThreadsTest, ServerTimesAndAnswersAreKeptWithinBounds) {
  const std::int64_t most = std::numeric_limits<std::int64_t>::max();
  struct Case {
    Json value;
    bool present;
  };
  for (const Case& c :
       {Case{most, true}, Case{std::to_string(most), true},
        Case{std::numeric_limits<std::int64_t>::min(), false}, Case{-5, false}, Case{0, false}}) {
    const ThreadsTokenInfo info =
        ThreadsTokenInfo::fromJson(Json{{"expires_at", c.value}, {"issued_at", c.value}});
    ASSERT_EQ(info.expiresAt.has_value(), c.present) << c.value.dump();
    // Far ahead, never wrapped around into the past.
    if (c.present) {
      EXPECT_GT(*info.expiresAt, clock.clock()()) << c.value.dump();
    }
  }

  // A create answered with a huge body and no id: only the start of it is kept. A megabyte takes
  // longer than the fixture's short wait for an answer on a busy machine; this answer is not lost.
  server.answerNext("/th-user-1/threads",
                    GraphAnswer{200, Json{{"junk", std::string(1 << 20, 'x')}}});
  timeout = std::chrono::seconds(60);
  auto context = makeContext();
  const ThreadsApi api(context->http(), server.base(), server.threadsToken, {}, logger());
  try {
    (void)api.createContainer("th-user-1", {{"media_type", "TEXT"}});
    FAIL() << "took an answer without an id";
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().message, "Threads returned no container id");
    ASSERT_TRUE(refused.error().raw);
    EXPECT_LE(refused.error().raw->size(), 1000u);
  }
}

TEST_F(ThreadsTest, ContainersThreadsCannotSeeYetAreTriedAgainThreeTimes) {
  for (int i = 0; i < 3; ++i) server.answerNext("/th-user-1/threads", kNotFound);
  ASSERT_TRUE(publish(post("Hi")).success);
  EXPECT_EQ(creates().size(), 4u);
  ASSERT_GE(sleeps.size(), 3u);
  EXPECT_EQ(std::vector<std::chrono::microseconds>(sleeps.begin(), sleeps.begin() + 3),
            (std::vector<std::chrono::microseconds>{seconds(3), seconds(10), seconds(30)}));

  for (int i = 0; i < 4; ++i) server.answerNext("/th-user-1/threads", kNotFound);
  const PublishResult failed = publish(post("Hi"));
  EXPECT_EQ(failed.error->kind, PublishErrorKind::network);
  EXPECT_TRUE(failed.error->retryable);
  EXPECT_EQ(failed.error->message.rfind("Creating the Threads post: Threads hadn't finished", 0),
            0u);
}

TEST_F(ThreadsTest, APublishThatWentLiveIsNotSentAgain) {
  // The publish lands, but Threads answers "not found"; the status then says it is live.
  server.answerNext("/threads_publish", kNotFound);
  server.answerNext("/th-user-1/threads", GraphAnswer{200, Json{{"id", "c-live"}}});
  server.answerNext("/c-live", GraphAnswer{200, Json{{"status", "FINISHED"}}});
  server.answerNext("/c-live", GraphAnswer{200, Json{{"status", "PUBLISHED"}}});
  const PublishResult result = publish(post("Hi"));
  ASSERT_FALSE(result.success);
  EXPECT_NE(result.error->message.find("went live but did not return its id"), std::string::npos);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_EQ(server.requestsTo("/threads_publish").size(), 1u);
}

TEST_F(ThreadsTest, LostPublishAnswerIsUnconfirmedAndSentOnce) {
  server.loseNext("/threads_publish");
  const PublishResult result = publish(post("Hi"));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_EQ(server.requestsTo("/threads_publish").size(), 1u);
}

TEST_F(ThreadsTest, ProcessingThatNeverEndsGivesUpAfterTheSeries) {
  server.containerPolls = 100;
  PostVariant v = post("pic");
  v.media = {file("a", "image/jpeg", 100)};
  const PublishResult result = publish(v);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->message,
            "Threads is still processing the media after 5 minutes; try again later");
  EXPECT_TRUE(result.error->retryable);
  // Eight reads of the status over 300 seconds; the hosted copy is removed all the same.
  EXPECT_EQ(server.requestsTo("/c101").size(), 8u);
  EXPECT_EQ(host->deleted, std::vector<std::string>{"https://files.test/a"});
  EXPECT_EQ(host->ttls.at(0), std::chrono::hours(6));
}

TEST_F(ThreadsTest, MediaGoThroughTheHostAsAContainerOrCarousel) {
  PostVariant one = post("pic");
  one.sensitive = true;
  one.media = {file("a", "image/jpeg", 100, "  a loaf ")};
  ASSERT_TRUE(publish(one).success);
  auto made = creates();
  EXPECT_EQ(made[0].params.at("image_url"), "https://files.test/a");
  EXPECT_EQ(made[0].params.at("alt_text"), "a loaf");
  EXPECT_EQ(made[0].params.at("is_spoiler_media"), "true");

  PostVariant three = post("pics");
  three.sensitive = true;
  three.media = {file("b", "image/jpeg", 100), file("c", "video/mp4", 100),
                 file("d", "image/png", 100)};
  const std::size_t before = creates().size();
  ASSERT_TRUE(publish(three).success);
  made = creates();
  ASSERT_EQ(made.size() - before, 4u);
  EXPECT_EQ(made[before + 1].params.at("video_url"), "https://files.test/c");
  EXPECT_EQ(made[before + 1].params.at("is_carousel_item"), "true");
  EXPECT_FALSE(made[before].params.contains("is_spoiler_media"));
  EXPECT_EQ(made[before + 3].params.at("media_type"), "CAROUSEL");
  EXPECT_EQ(made[before + 3].params.at("is_spoiler_media"), "true");

  // Every file went to the host from disk, in full; none was read into memory first.
  EXPECT_TRUE(wholeReads.empty());
  EXPECT_EQ(host->streamedFrom, (std::vector<std::filesystem::path>{folder / "a", folder / "b",
                                                                    folder / "c", folder / "d"}));
  EXPECT_EQ(host->uploads.at(0), (std::pair<std::string, std::size_t>{"a", 100}));

  const std::size_t sent = server.requests().size();
  const PublishResult noHost = publish(one, false);
  EXPECT_EQ(noHost.error->kind, PublishErrorKind::configuration);
  EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(ThreadsTest, TheProgressShapeForetellsTheUploadsAndPostsOfARun) {
  struct Case {
    std::string name;
    std::vector<std::string> parts;
    std::vector<std::string> media;
    std::vector<std::string> slots;
    std::int64_t steps;
  };
  for (const auto& c : std::vector<Case>{
           {"text", {"Fresh bread"}, {}, {}, 1},
           {"thread of three", {"one", "two", "three"}, {}, {}, 3},
           {"image", {"pic"}, {"a"}, {"a"}, 1},
           {"carousel on a thread", {"pics", "more"}, {"a", "b"}, {"a", "b"}, 2},
       }) {
    events.clear();
    PostVariant v = c.parts.size() > 1 ? thread(c.parts) : post(c.parts.front());
    for (const auto& id : c.media) v.media.push_back(file(id, "image/jpeg", 150));
    const ProgressShape shape = adapter.progressShape(v);
    EXPECT_EQ(shape.family, ProgressFamily::pullFromUrl) << c.name;
    EXPECT_EQ(keysOf(shape), c.slots) << c.name;
    for (const auto& slot : shape.slots) EXPECT_EQ(slot.bytes, 150) << c.name;
    EXPECT_EQ(shape.steps, c.steps) << c.name;
    EXPECT_FALSE(shape.interleaved) << c.name;
    const PublishResult result = publish(v);
    ASSERT_TRUE(result.success) << c.name << ": " << result.error->message;
    EXPECT_EQ(seenProgress().slots, c.slots) << c.name;
    EXPECT_EQ(seenProgress().posted, c.steps) << c.name;
  }
}

TEST_F(ThreadsTest, CarouselLimitAndCancellation) {
  server.carouselLimit = 2;
  PostVariant v = post("pics");
  v.media = {file("a", "image/jpeg", 10), file("b", "image/jpeg", 10), file("c", "image/jpeg", 10)};
  const PublishResult refused = publish(v);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(host->deleted.size(), 3u);

  onEvent = [this](const ProgressEvent& event) {
    if (event.stage == ProgressStage::serverProcessing) cancellation->cancel();
  };
  const PublishResult cancelled = publish(post("Hi"));
  EXPECT_EQ(cancelled.error->kind, PublishErrorKind::cancelled);
  EXPECT_FALSE(cancelled.error->retryable);
}

TEST(ThreadsErrors, AnswersMapToErrors) {
  struct Case {
    int status;
    Json error;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
  };
  const std::vector<Case> cases{
      {400,
       {{"code", 100}, {"error_user_msg", "x LINK_LIMIT_EXCEEDED"}},
       PublishErrorKind::validation,
       false,
       "Ctx: Threads allows at most 5 links per post"},
      {400,
       {{"code", 190}, {"message", "m"}},
       PublishErrorKind::auth,
       false,
       "Ctx: Your Threads sign-in has expired or was revoked; reconnect the account"},
      {400,
       {{"code", 4}, {"message", "slow"}},
       PublishErrorKind::quota,
       true,
       "Ctx: Threads rate limit reached (slow)"},
      {400, {{"code", 100}}, PublishErrorKind::validation, false, "Ctx: HTTP 400"},
      {400,
       {{"code", 506}, {"message", "dup"}},
       PublishErrorKind::validation,
       false,
       "Ctx: Threads rejected this as a duplicate post"},
      {429, {{"message", "m"}}, PublishErrorKind::quota, true, "Ctx: Threads rate limit reached"},
  };
  for (const auto& c : cases) {
    const PublishError error =
        threadsErrorFrom(threadsAnswered(c.status, Json{{"error", c.error}}), "Ctx");
    EXPECT_EQ(error.kind, c.kind) << c.error.dump();
    EXPECT_EQ(error.retryable, c.retryable) << c.error.dump();
    EXPECT_EQ(error.message, c.message);
  }
  EXPECT_EQ(threadsErrorFrom(threadsAnswered(502, Json{{"oops", 1}})),
            threadsAnswered(502, Json{{"oops", 1}}).toPublishError());

  const PublishError download = containerError("FAILED_DOWNLOADING_VIDEO", "https://h.test/v.mp4");
  EXPECT_EQ(download.kind, PublishErrorKind::configuration);
  EXPECT_NE(download.message.find("from https://h.test/v.mp4"), std::string::npos);
  EXPECT_NE(download.message.find("(FAILED_DOWNLOADING_VIDEO)."), std::string::npos);
  EXPECT_EQ(containerError("INVALID_ASPECT_RATIO", {}).message,
            "Threads rejected the media: aspect ratio (INVALID_ASPECT_RATIO)");
  const PublishError unknown = containerError(std::nullopt, {});
  EXPECT_EQ(unknown.message, "Threads could not process the media (UNKNOWN)");
  EXPECT_TRUE(unknown.retryable);
}

TEST_F(ThreadsTest, ChecksCountEmojiLinksTopicsAndShapes) {
  const std::string smile = "\xF0\x9F\x98\x80";
  EXPECT_EQ(ThreadsAdapter::metaCount(std::string(488, 'a') + smile + smile + smile), 500);
  EXPECT_EQ(ThreadsAdapter::metaCount(std::string(488, 'a') + smile + smile + smile + smile), 504);
  EXPECT_EQ(ThreadsAdapter::topicTagProblem(std::string(50, 't')), std::nullopt);
  EXPECT_TRUE(ThreadsAdapter::topicTagProblem(std::string(51, 't')));
  EXPECT_TRUE(ThreadsAdapter::topicTagProblem("a&b"));

  const auto codes = [&](const PostVariant& v) {
    std::vector<std::string> out;
    for (const auto& issue : adapter.validate(v, account())) out.push_back(issue.code);
    return out;
  };
  const auto has = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  EXPECT_FALSE(
      has(codes(post(std::string(488, 'a') + smile + smile + smile)), "threads.emoji_bytes"));
  EXPECT_TRUE(has(codes(post(std::string(488, 'a') + smile + smile + smile + smile)),
                  "threads.emoji_bytes"));
  EXPECT_FALSE(has(codes(post(std::string(501, 'a'))), "threads.emoji_bytes"));

  std::string five;
  for (int i = 1; i <= 5; ++i) five += " https://example.com/" + std::to_string(i);
  PostVariant links = post(five + " https://example.com/1");
  EXPECT_FALSE(has(codes(links), "threads.too_many_links"));
  links.link = "https://example.com/6";
  EXPECT_TRUE(has(codes(links), "threads.too_many_links"));

  PostVariant shapes = post("x");
  MediaAttachment tallImage = file("i", "image/jpeg", 10);
  tallImage.width = 100;
  tallImage.height = 1100;
  MediaAttachment tallVideo = file("v", "video/mp4", 10);
  tallVideo.width = 100;
  tallVideo.height = 1100;
  shapes.media = {tallVideo};
  EXPECT_FALSE(has(codes(shapes), "threads.aspect_ratio"));
  shapes.media = {tallImage};
  auto found = codes(shapes);
  EXPECT_TRUE(has(found, "threads.aspect_ratio"));
  EXPECT_TRUE(has(found, "threads.image_narrow"));

  PostVariant reply = post("x");
  reply.extra = Json{{"reply_control", "nobody"}};
  EXPECT_TRUE(has(codes(reply), "threads.reply_control"));
}

TEST_F(ThreadsTest, HandOffOpensTheIntent) {
  PostVariant v = thread({"One", "Two"});
  v.extra = Json{{"reply_control", "parent_post_author_only"}, {"topic_tag", "Bread"}};
  ConnectedAccount handoff = account();
  handoff.tier = PlatformTier::handoff;
  const auto plan = adapter.buildHandoff(v, handoff);
  EXPECT_EQ(plan->intentUri, "https://www.threads.test/intent/post?text=One&tag=Bread");
  EXPECT_EQ(plan->text, "One\n\nTwo");
  EXPECT_NE(plan->desktopSteps->find("the other 1 parts of the thread"), std::string::npos);
  EXPECT_EQ(plan->method, HandoffMethod::webIntent);
}

// ---- Sign-in ----

class ThreadsBrowser : public AuthBroker {
 public:
  std::function<std::string(const std::string& state)> landed;
  std::string authorize(const std::string& url, const std::string&, std::chrono::seconds) override {
    return landed(parameter(Url::parse(url)->queryParameters(), "state").value_or(""));
  }
};

TEST_F(ThreadsTest, BrowserSignInNeedsTheStateItSent) {
  server.answerNext("/oauth/access_token",
                    GraphAnswer{200, Json{{"access_token", "short"}, {"user_id", "th-user-1"}}});
  auto browser = std::make_shared<ThreadsBrowser>();
  HttpSettings http{.logger = logger()};
  AdapterContext context(browser, TolvaraHttp(http), nullptr, {}, {},
                         AdapterContextOptions{.clock = clock.clock(), .log = logger()});
  const FormValues values{{"app_id", "123"}, {"app_secret", "th-secret"}};
  browser->landed = [](const std::string&) {
    return std::string("https://127.0.0.1:52771/callback?code=abc");
  };
  try {
    (void)adapter.connect(PlatformTier::byokApi, values, context);
    FAIL() << "accepted a code without a state";
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message(),
              "The pasted address belongs to a different sign-in attempt; please try again");
  }
  EXPECT_TRUE(server.requestsTo("/oauth/access_token").empty());

  browser->landed = [](const std::string& state) {
    return "https://127.0.0.1:52771/callback#code=abc#_&state=" + state;
  };
  const ConnectResult result = adapter.connect(PlatformTier::byokApi, values, context);
  EXPECT_EQ(result.account.id, "threads:th-user-1");
  EXPECT_EQ(server.requestsTo("/oauth/access_token").at(0).params.at("code"), "abc");
  EXPECT_EQ(result.account.config["token_source"], "oauth");

  // A profile without its id: the user id Threads gave with the code stands in, if usable.
  server.threadsProfile = Json{{"username", "alice"}};
  server.answerNext("/oauth/access_token",
                    GraphAnswer{200, Json{{"access_token", "short"}, {"user_id", 17841400}}});
  const ConnectResult fallback = adapter.connect(PlatformTier::byokApi, values, context);
  EXPECT_EQ(fallback.account.id, "threads:17841400");
  EXPECT_EQ(fallback.account.config["user_id"], "17841400");
  server.answerNext("/oauth/access_token",
                    GraphAnswer{200, Json{{"access_token", "short"}, {"user_id", "../me"}}});
  try {
    (void)adapter.connect(PlatformTier::byokApi, values, context);
    FAIL() << "took a user id that is no path segment";
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message(), "Threads did not return your user id");
  }
}

TEST_F(ThreadsTest, PastedTokensAreCheckedAndSwappedWhenShort) {
  auto context = makeContext();
  server.threadsDebug["expires_at"] =
      std::chrono::duration_cast<seconds>(
          (clock.clock()() + std::chrono::minutes(50)).time_since_epoch())
          .count();
  try {
    (void)adapter.connect(PlatformTier::byokApi, {{"access_token", server.threadsToken}}, *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.field(), "app_secret");
  }
  const ConnectResult swapped = adapter.connect(
      PlatformTier::byokApi, {{"access_token", server.threadsToken}, {"app_secret", "th-secret"}},
      *context);
  EXPECT_EQ(swapped.secrets.at("token_issued_at"), formatTimestamp(clock.clock()()));
  EXPECT_EQ(server.requestsTo("/access_token").size(), 1u);

  server.threadsDebug["scopes"] = Json::array({"threads_basic"});
  try {
    (void)adapter.connect(PlatformTier::byokApi, {{"access_token", server.threadsToken}}, *context);
    FAIL();
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message().rfind("This token cannot publish", 0), 0u);
  }
  for (const auto& line : logs)
    EXPECT_EQ(line.find(server.threadsToken), std::string::npos) << line;
  for (const auto& line : logs) EXPECT_EQ(line.find("th-secret"), std::string::npos) << line;
}

TEST_F(ThreadsTest, RenewalRunsAtMostOnceADayAndKeepsTheTokenOnAPassingFailure) {
  auto context = makeContext();
  AccountSecrets fresh = secrets();
  fresh["expires_at"] = formatTimestamp(clock.clock()() + std::chrono::days(50));
  fresh["token_issued_at"] = formatTimestamp(clock.clock()() - std::chrono::hours(2));
  EXPECT_EQ(adapter.refreshSecrets(account(), fresh, *context), std::nullopt);
  EXPECT_TRUE(server.requestsTo("/refresh_access_token").empty());

  fresh["token_issued_at"] = formatTimestamp(clock.clock()() - std::chrono::days(2));
  const auto renewed = adapter.refreshSecrets(account(), fresh, *context);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->at("token_issued_at"), formatTimestamp(clock.clock()()));

  server.answerNext("/refresh_access_token",
                    threadsError(500, {{"code", 1}, {"message", "later"}}));
  EXPECT_EQ(adapter.refreshSecrets(account(), fresh, *context), std::nullopt);
  server.answerNext("/refresh_access_token",
                    threadsError(400, {{"code", 190}, {"message", "gone"}}));
  try {
    (void)adapter.refreshSecrets(account(), fresh, *context);
    FAIL();
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().message,
              "Refreshing the Threads token: Your Threads sign-in has expired or was revoked; "
              "reconnect the account");
  }
  EXPECT_EQ(everythingSaid().find(server.threadsToken), std::string::npos);
}

}  // namespace
}  // namespace tolvara
