// The video service's refusals and slow jobs, and the end of a session, against a small fake that
// answers as Bluesky's PDS and video service do. Time moves on the run's clock, never by waiting.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "adapters/adapter_exception.h"
#include "adapters/bluesky/bluesky_adapter.h"
#include "adapters/bluesky/bluesky_fixture.h"
#include "model/post_variant.h"
#include "support/local_server.h"
#include "support/manual_clock.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;

struct VideoAnswer {
  int status = 200;
  std::string body;
};

const std::string kVideoBlob =
    R"({"$type":"blob","ref":{"$link":"bafyvideo"},"mimeType":"video/mp4","size":4})";

// The PDS calls a video post makes, and the video service, each answer chosen by the test.
class BlueskyVideoFake {
 public:
  BlueskyVideoFake() {
    auto& s = server_.server();
    s.Get("/xrpc/com.atproto.server.getServiceAuth",
          [this](const httplib::Request& r, httplib::Response& a) {
            std::lock_guard lock(mutex);
            serviceAuth = r.get_param_value("aud") + " " + r.get_param_value("lxm") + " " +
                          r.get_param_value("exp");
            a.set_content(R"({"token":"service-token"})", "application/json");
          });
    s.Post("/xrpc/app.bsky.video.uploadVideo",
           [this](const httplib::Request& r, httplib::Response& a) {
             std::lock_guard lock(mutex);
             ++uploads;
             uploadAuthorization = r.get_header_value("Authorization");
             a.status = upload.status;
             a.set_content(upload.body, "application/json");
           });
    s.Get("/xrpc/app.bsky.video.getJobStatus",
          [this](const httplib::Request& r, httplib::Response& a) {
            std::lock_guard lock(mutex);
            ++polls;
            polledJob = r.get_param_value("jobId");
            polledWithAuthorization = r.has_header("Authorization");
            const VideoAnswer answer = job(polls);
            a.status = answer.status;
            a.set_content(answer.body, "application/json");
          });
    s.Post("/xrpc/com.atproto.repo.createRecord",
           [this](const httplib::Request&, httplib::Response& a) {
             std::lock_guard lock(mutex);
             ++records;
             a.set_content(R"({"uri":"at://did:plc:me/app.bsky.feed.post/rk1","cid":"cid1"})",
                           "application/json");
           });
    s.Post("/xrpc/com.atproto.server.deleteSession",
           [this](const httplib::Request& r, httplib::Response& a) {
             std::lock_guard lock(mutex);
             sessionEnds.push_back(r.get_header_value("Authorization") + " body=" + r.body);
             a.status = deleteStatus;
             if (deleteStatus != 200) {
               a.set_content(R"({"error":"ExpiredToken","message":"Token has expired"})",
                             "application/json");
             }
           });
    server_.start();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

  std::mutex mutex;
  VideoAnswer upload{200, R"({"jobId":"job-1","did":"did:plc:me","state":"JOB_STATE_CREATED"})"};
  // The answer to the n-th status poll, counted from 1.
  std::function<VideoAnswer(int)> job = [](int) {
    return VideoAnswer{200, R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_COMPLETED",)"
                            R"("blob":)" +
                                kVideoBlob + "}}"};
  };
  int deleteStatus = 200;

  std::string serviceAuth;
  std::string uploadAuthorization;
  std::string polledJob;
  bool polledWithAuthorization = false;
  int uploads = 0;
  int polls = 0;
  int records = 0;
  std::vector<std::string> sessionEnds;

 private:
  testing::LocalHttpServer server_;
};

class BlueskyVideoTest : public BlueskyFakeFixture<BlueskyVideoFake> {
 protected:
  PublishResult publishVideo() {
    PostVariant variant = post("clip");
    files["v"] = "vvvv";
    MediaAttachment clip;
    clip.id = "v";
    clip.path = "/media/v";
    clip.mimeType = "video/mp4";
    clip.sizeBytes = 4;
    clip.fileName = "clip.mp4";
    variant.media = {clip};
    auto context = makeContext();
    return adapter.publish(variant, account(), {{"access_token", "access-1"}}, *context);
  }

  bool logged(const std::string& line) const {
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }
};

TEST_F(BlueskyVideoTest, RefusedUploadsAreWordedForWhatTheUserCanDo) {
  struct Case {
    VideoAnswer upload;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
  };
  const std::string unverified = R"({"error":"InvalidRequest","message":"Email not verified"})";
  const std::string daily =
      R"({"error":"InvalidRequest","message":"User has exceeded daily upload videos limit"})";
  const std::vector<Case> cases = {
      {{400, unverified},
       PublishErrorKind::configuration,
       "Bluesky only accepts video from accounts with a verified email address. Verify it in "
       "Bluesky > Settings > Account, then try again.",
       false},
      // The word can stand in the code as well as in the message.
      {{401, R"({"error":"EmailNotVerified"})"},
       PublishErrorKind::configuration,
       "Bluesky only accepts video from accounts with a verified email address. Verify it in "
       "Bluesky > Settings > Account, then try again.",
       false},
      {{400, daily},
       PublishErrorKind::quota,
       "Bluesky daily video upload limit reached: User has exceeded daily upload videos limit",
       true},
      {{400, R"({"error":"UploadLimitExceeded"})"},
       PublishErrorKind::quota,
       "Bluesky daily video upload limit reached: try again tomorrow",
       true},
      // Already a rate limit: its own wording stays.
      {{429, R"({"error":"RateLimitExceeded","message":"Daily limit"})"},
       PublishErrorKind::quota,
       "Bluesky video upload rate limit reached (RateLimitExceeded: Daily limit)",
       true},
      {{413, R"({"error":"PayloadTooLarge","message":"Too big"})"},
       PublishErrorKind::validation,
       "Bluesky video upload rejected a file as too large (PayloadTooLarge: Too big)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload.body);
    fake.upload = c.upload;
    const PublishResult result = publishVideo();
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->retryable, c.retryable);
    if (c.kind == PublishErrorKind::quota && c.upload.status == 400) {
      EXPECT_EQ(result.error->statusCode, 400);
      EXPECT_EQ(result.error->raw, c.upload.body);
    }
  }
  EXPECT_EQ(fake.polls, 0);
  EXPECT_EQ(fake.records, 0);
  // The upload is sent with a service token for the account's PDS, good for 30 minutes.
  EXPECT_EQ(fake.uploadAuthorization, "Bearer service-token");
  EXPECT_EQ(fake.serviceAuth, "did:web:127.0.0.1 com.atproto.repo.uploadBlob " +
                                  std::to_string(1800000000 + 30 * 60));
}

TEST_F(BlueskyVideoTest, AnUploadAnsweredWithoutAJobIdIsAPlatformFault) {
  fake.upload = {200, R"({"did":"did:plc:me","state":"JOB_STATE_CREATED"})"};
  const PublishResult result = publishVideo();
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::platform);
  EXPECT_EQ(result.error->message, "Bluesky video service returned no job id");
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(result.error->raw, fake.upload.body);
  EXPECT_EQ(fake.polls, 0);
  EXPECT_EQ(fake.records, 0);

  // A video the service already holds comes back at once, with nothing to wait for.
  fake.upload = {409, R"({"jobStatus":{"jobId":"job-0","state":"JOB_STATE_COMPLETED","blob":)" +
                          kVideoBlob + "}}"};
  const PublishResult known = publishVideo();
  ASSERT_TRUE(known.success) << known.toString();
  EXPECT_EQ(fake.polls, 0);
  EXPECT_EQ(fake.records, 1);
}

TEST_F(BlueskyVideoTest, AFailedJobEndsThePostWithTheServicesReason) {
  struct Case {
    std::string job;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_FAILED","error":"Video too long",)"
            R"("message":"Video is longer than 3 minutes"}})",
            "Bluesky could not process the video: Video is longer than 3 minutes"},
           {R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_FAILED","error":"Bad codec"}})",
            "Bluesky could not process the video: Bad codec"},
           {R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_FAILED"}})",
            "Bluesky could not process the video: unknown reason"},
       }) {
    SCOPED_TRACE(c.job);
    fake.polls = 0;
    fake.job = [&c](int poll) {
      if (poll == 1) return VideoAnswer{200, R"({"jobStatus":{"state":"JOB_STATE_ENCODING"}})"};
      return VideoAnswer{200, c.job};
    };
    const PublishResult result = publishVideo();
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(fake.polls, 2);
  }
  EXPECT_EQ(fake.polledJob, "job-1");
  EXPECT_FALSE(fake.polledWithAuthorization);
  EXPECT_EQ(fake.records, 0);

  // A refused status poll is worded as the video service's failure.
  fake.job = [](int) {
    return VideoAnswer{400, R"({"error":"InvalidRequest","message":"Unknown job"})"};
  };
  const PublishResult refused = publishVideo();
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->message,
            "Bluesky video rejected the post (InvalidRequest: Unknown job)");
  EXPECT_EQ(fake.records, 0);
}

TEST_F(BlueskyVideoTest, AJobStillRunningTenMinutesLaterIsGivenUpForALaterTry) {
  // Every poll finds the job busy and five minutes gone by.
  fake.job = [this](int) {
    clock.advance(5min);
    return VideoAnswer{200, R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_ENCODING",)"
                            R"("progress":10}})"};
  };
  const PublishResult result = publishVideo();
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::network);
  EXPECT_EQ(result.error->message, "Bluesky is still processing the video; try again later");
  EXPECT_TRUE(result.error->retryable);
  // Ten minutes exactly is still within the deadline: the third poll is the one past it.
  EXPECT_EQ(fake.polls, 3);
  EXPECT_EQ(fake.records, 0);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), "Bluesky is processing the video (10%)"),
            1);
}

TEST_F(BlueskyVideoTest, EndingTheSessionSendsTheRefreshTokenAndNeverFails) {
  auto context = makeContext();
  const AccountSecrets secrets{{"access_token", "access-1"}, {"refresh_token", "refresh-1"}};
  adapter.disconnect(account(), secrets, *context);
  ASSERT_EQ(fake.sessionEnds, std::vector<std::string>{"Bearer refresh-1 body="});

  // A refused answer is not looked at.
  fake.deleteStatus = 401;
  adapter.disconnect(account(), secrets, *context);
  EXPECT_EQ(fake.sessionEnds.size(), 2u);
  EXPECT_TRUE(logs.empty()) << logs.front();

  // Nothing to end: a hand-off account, or no refresh token.
  adapter.disconnect(account(PlatformTier::handoff), secrets, *context);
  adapter.disconnect(account(), {{"access_token", "access-1"}}, *context);
  EXPECT_EQ(fake.sessionEnds.size(), 2u);

  // A server that cannot be reached is only a warning.
  ConnectedAccount gone = account();
  gone.config["service"] = "http://127.0.0.1:" + std::to_string(testing::refusedPort());
  gone.config["pds"] = gone.config["service"];
  adapter.disconnect(gone, secrets, *context);
  EXPECT_TRUE(logged("warn: Bluesky deleteSession failed")) << ::testing::PrintToString(logs);
}

// Against a real PDS: after the session ends its refresh token renews nothing.
class BlueskySessionEndTest : public BlueskyFixture {};

TEST_F(BlueskySessionEndTest, TheEndedSessionsRefreshTokenIsRefused) {
  const auto account = pds().createAccount("carol");
  const ConnectResult signedIn = signIn(account);
  auto context = makeContext();
  adapter.disconnect(signedIn.account, signedIn.secrets, *context);
  try {
    (void)BlueskyApi::refreshSession(*context, pds().endpoint(),
                                     signedIn.secrets.at("refresh_token"));
    FAIL() << "the ended session was renewed";
  } catch (const HttpFailure& refused) {
    EXPECT_EQ(mapBlueskyFailure(refused, context->now()).kind, PublishErrorKind::auth)
        << refused.response().body();
  }
}

}  // namespace
}  // namespace tolvara
