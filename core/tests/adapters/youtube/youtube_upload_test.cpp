#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>

#include "adapters/adapter_exception.h"
#include "adapters/youtube/youtube_fixture.h"
#include "adapters/youtube/youtube_resumable_upload.h"
#include "support/local_server.h"

namespace tolvara {
namespace {

class YouTubeUploadTest : public YouTubeFixture {
 protected:
  Json upload(const MediaAttachment& media, bool notify = true) {
    auto context = makeContext();
    YouTubeResumableUpload upload(*context, YouTubeEndpoints{hosts()}, "ya29.token-1",
                                  [this](std::chrono::microseconds d) {
                                    sleeps.push_back(d);
                                    clock.advance(d);
                                  });
    const MediaFile file = context->mediaFile(media);
    return upload.upload(file, metadata, media.mimeType, notify);
  }

  std::uint64_t hashOfFile(const std::string& id) const {
    return testing::FakeYouTubeServer::hashOf(folder.read(id));
  }

  Json metadata = Json{{"snippet", {{"title", "Kites"}, {"description", "d"}}},
                       {"status", {{"privacyStatus", "public"}}}};
};

TEST_F(YouTubeUploadTest, AWholeFileAnsweredAtOnceNeedsNoProbe) {
  const auto media = video("clip", 300'000, "video/webm");
  const Json resource = upload(media, false);
  EXPECT_EQ(resource["status"]["uploadStatus"], "uploaded");
  const auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].probes, 0);
  EXPECT_EQ(sessions[0].declaredBytes, 300'000);
  EXPECT_EQ(sessions[0].declaredType, "video/webm");
  EXPECT_EQ(sessions[0].metadata, metadata);
  EXPECT_EQ(sessions[0].query, "uploadType=resumable&part=snippet,status&notifySubscribers=false");
  EXPECT_EQ(sessions[0].contentRanges, std::vector<std::string>{""});
  const auto videos = server.videos();
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].hash, hashOfFile("clip"));
  EXPECT_TRUE(said("Starting YouTube upload"));
  EXPECT_TRUE(said("Uploading video to YouTube (0.3 MB)"));
  EXPECT_TRUE(sleeps.empty());
}

// The connection breaks in the middle of the file: the probe learns what Google kept (whole
// 256 KiB steps) and the rest goes into the same session, which ends with exactly one video.
TEST_F(YouTubeUploadTest, ACutConnectionResumesAtTheServersOffset) {
  const std::int64_t size = 10 * 1024 * 1024 + 12345;  // above the client's own retry budget
  const auto media = video("long", static_cast<std::size_t>(size));
  auto& broken = breakingProxy();
  broken.passNext();               // the session
  broken.cutNextAfter(3'000'000);  // the first transfer, head included
  (void)upload(media);

  const auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].probes, 1);
  ASSERT_EQ(sessions[0].contentRanges.size(), 2u);
  const std::int64_t kept = 2'883'584;  // 11 × 256 KiB of the ~2.99 MB body that arrived
  EXPECT_EQ(sessions[0].contentRanges[1], "bytes " + std::to_string(kept) + "-" +
                                              std::to_string(size - 1) + "/" +
                                              std::to_string(size));
  const auto videos = server.videos();
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].bytes, size);
  EXPECT_EQ(videos[0].hash, hashOfFile("long"));
  EXPECT_EQ(sleeps, std::vector<std::chrono::microseconds>{std::chrono::seconds(2)});
  EXPECT_TRUE(said("Resuming YouTube upload (attempt 2)"));
  EXPECT_TRUE(said("Uploading the remaining 7.3 MB to YouTube"));
  EXPECT_TRUE(logged("YouTube upload interrupted: "));
  bool confirmed = false;
  for (const auto& event : events) {
    confirmed = confirmed || (event.confirmed && event.position == kept && event.slotTotal == size);
  }
  EXPECT_TRUE(confirmed) << "the probed offset is reported as confirmed";
}

TEST_F(YouTubeUploadTest, ProbesDecideHowTheUploadGoesOn) {
  // A 308 to the transfer and a probe without Range: the same session starts again at 0.
  const auto first = video("a", 1000);
  server.queueAnswer("PUT", "/upload/youtube/v3/videos", {308, Json::object(), {}});
  (void)upload(first);
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].probes, 1);
  EXPECT_EQ(sessions[0].contentRanges, std::vector<std::string>{""});
  EXPECT_TRUE(said("Uploading video to YouTube (0.0 MB)"));

  // The whole body arrived but its answer was lost: the probe finds the video, nothing more is
  // sent, and there is one video.
  auto& broken = breakingProxy();
  const auto second = video("b", 20'000);
  broken.passNext();
  broken.loseNextAnswer();
  const Json resource = upload(second);
  sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].contentRanges.size(), 1u);
  EXPECT_EQ(sessions[1].probes, 1);
  EXPECT_EQ(server.videos().size(), 2u);
  EXPECT_EQ(resource["id"], server.videos()[1].id);
}

TEST_F(YouTubeUploadTest, LostAnswersEndAsOutcomeUnknownWithOneVideo) {
  auto& broken = breakingProxy();
  broken.passNext();
  // The transfer and every probe, each probe tried three times by the client.
  for (int i = 0; i < 10; ++i) broken.loseNextAnswer();
  try {
    (void)upload(video("c", 20'000));
    FAIL() << "expected an unconfirmed outcome";
  } catch (const AdapterException& failure) {
    EXPECT_TRUE(failure.error().outcomeUnknown);
    EXPECT_FALSE(failure.error().retryable);
  }
  EXPECT_EQ(server.videos().size(), 1u);
  EXPECT_EQ(sleeps.size(), 3u);
}

// How many requests of `method` reached the upload path.
int uploadRequests(const testing::FakeYouTubeServer& server, const std::string& method) {
  int count = 0;
  for (const auto& line : server.log()) count += line == method + " /upload/youtube/v3/videos";
  return count;
}

// A server failure to the transfer that carried the whole file says nothing about the video:
// Google may have made it behind a gateway that lost the answer. Only a status check of the
// same session settles it; when every check fails the outcome stays unknown, and a publish the
// engine would send again never opens a second session.
TEST_F(YouTubeUploadTest, AServerFailureToTheWholeFileIsSettledOnlyByTheSameSession) {
  const testing::FakeGoogleAnswer backend{
      500, testing::googleErrorBody(500, "backendError", "Backend Error"), {}};
  struct Case {
    std::string name;
    std::function<void()> arrange;
    bool live;
    int puts;       // transfers and status checks of the one session
    int transfers;  // transfers that reached the session's bytes
  } const cases[] = {
      {"a gateway answer, then every status check fails",
       [&] {
         server.answerNextFinishWith(502);
         for (int i = 0; i < 3; ++i) server.queueCheckAnswer(backend);
       },
       false, 4, 1},
      {"a time-out of the gateway, then the check finds the video",
       [&] { server.answerNextFinishWith(504); }, true, 2, 1},
      {"a gateway answer, then the check finds nothing kept: the same session again",
       [&] {
         server.queueAnswer("PUT", "/upload/youtube/v3/videos", {502, Json::object(), {}});
       },
       true, 3, 1},
      {"a failed check, then the video",
       [&] {
         server.answerNextFinishWith(500);
         server.queueCheckAnswer(backend);
       },
       true, 3, 1},
  };
  for (const auto& c : cases) {
    const auto videosBefore = server.videos().size();
    const auto sessionsBefore = server.sessions().size();
    const int putsBefore = uploadRequests(server, "PUT");
    c.arrange();
    const auto media = video("clip", 700'000);
    // As the engine would: a retryable failure is published again, in a new session.
    PublishResult result = publish(post("Kites", "d", {media}));
    for (int retry = 0; retry < 2 && !result.success && result.error->retryable; ++retry) {
      result = publish(post("Kites", "d", {media}));
    }
    const auto videos = server.videos();
    ASSERT_EQ(videos.size(), videosBefore + 1) << c.name;
    ASSERT_EQ(server.sessions().size(), sessionsBefore + 1) << c.name;
    EXPECT_EQ(uploadRequests(server, "PUT") - putsBefore, c.puts) << c.name;
    EXPECT_EQ(server.sessions().back().contentRanges.size(), static_cast<std::size_t>(c.transfers))
        << c.name;
    EXPECT_EQ(videos.back().hash, hashOfFile("clip")) << c.name;
    if (c.live) {
      ASSERT_TRUE(result.success) << c.name << ": " << result.error->message;
      EXPECT_EQ(result.remoteId, videos.back().id) << c.name;
    } else {
      ASSERT_FALSE(result.success) << c.name;
      EXPECT_TRUE(result.error->outcomeUnknown) << c.name;
      EXPECT_FALSE(result.error->retryable) << c.name;
    }
  }
}

// A status check that reports more bytes than the file has is a broken answer: nothing is sent
// from there, and once the whole file may have arrived the outcome stays unknown unless a later
// check returns the video.
TEST_F(YouTubeUploadTest, APositionPastTheEndIsNeverSentFrom) {
  const std::int64_t size = 300'000;
  const auto range = [](std::int64_t lastByte) {
    return testing::FakeGoogleAnswer{
        308, Json::object(), {{"Range", "bytes=0-" + std::to_string(lastByte)}}};
  };
  struct Case {
    std::string name;
    bool cutBeforeSending;  // else the whole transfer arrives and its answer is lost
    std::vector<testing::FakeGoogleAnswer> checks;
    bool live;  // else the outcome is unknown
  } const cases[] = {
      {"past the end at every check",
       false,
       {range(size + 1000), range(size), range(99'999'999'999)},
       false},
      {"past the end, then the video", false, {range(size + 1000)}, true},
      {"every byte held but not finished, then the video", false, {range(size - 1)}, true},
      {"a number too large to hold",
       false,
       {range(size + 5),
        testing::FakeGoogleAnswer{
            308, Json::object(), {{"Range", "bytes=0-999999999999999999999"}}},
        range(size + 5)},
       false},
      {"nothing sent yet: the broken answer is asked again", true, {range(size + 7)}, true},
  };
  for (const auto& c : cases) {
    auto& broken = breakingProxy();
    const auto videosBefore = server.videos().size();
    broken.passNext();
    if (c.cutBeforeSending) {
      broken.cutNextAfter(0);
    } else {
      broken.loseNextAnswer();
    }
    for (const auto& check : c.checks) server.queueCheckAnswer(check);
    sleeps.clear();
    const PublishResult result = publish(post("Kites", "d", {video("clip", size)}));
    ASSERT_EQ(server.videos().size(), videosBefore + 1) << c.name;
    const auto session = server.sessions().back();
    // No transfer started past the end or at it: every one the session saw began at 0.
    for (const auto& contentRange : session.contentRanges) {
      EXPECT_EQ(contentRange, "") << c.name;
    }
    ASSERT_EQ(result.success, c.live) << c.name;
    if (c.live) {
      EXPECT_EQ(result.remoteId, server.videos().back().id) << c.name;
    } else {
      EXPECT_TRUE(result.error->outcomeUnknown) << c.name;
      EXPECT_FALSE(result.error->retryable) << c.name;
      EXPECT_EQ(session.contentRanges.size(), 1u) << c.name;
      EXPECT_EQ(sleeps.size(), 3u) << c.name;
    }
    proxy.reset();
    adapter_.reset();
  }
}

TEST_F(YouTubeUploadTest, FailuresThatEndTheUpload) {
  // Every transfer breaks off early; the probes between them find nothing kept, and the last
  // break is reported, retryably, as nothing can have made a video.
  const auto media = video("d", 12 * 1024 * 1024);
  auto& broken = breakingProxy();
  broken.passNext();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) broken.passNext();
    broken.cutNextAfter(0);
  }
  try {
    (void)upload(media);
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message.rfind("YouTube upload interrupted (", 0), 0u)
        << failure.error().message;
    EXPECT_TRUE(failure.error().retryable);
    EXPECT_FALSE(failure.error().outcomeUnknown);
  }
  EXPECT_EQ(sleeps.size(), 3u);
  EXPECT_EQ(server.sessions()[0].probes, 3);
  EXPECT_TRUE(server.videos().empty());
  proxy.reset();
  adapter_.reset();

  // Nothing answers where the session points: the failed probe after the last break is the
  // error, still retryable.
  sleeps.clear();
  server.queueAnswer("POST", "/upload/youtube/v3/videos",
                     {200,
                      Json::object(),
                      {{"Location", "http://127.0.0.1:" + std::to_string(testing::refusedPort()) +
                                        "/upload/youtube/v3/videos?upload_id=x"}}});
  try {
    (void)upload(video("f", 1000));
    FAIL();
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message.rfind("YouTube upload status check failed (", 0), 0u)
        << failure.error().message;
    EXPECT_TRUE(failure.error().retryable);
    EXPECT_FALSE(failure.error().outcomeUnknown);
  }
  EXPECT_EQ(sleeps.size(), 3u);

  struct Case {
    std::string method;
    testing::FakeGoogleAnswer answer;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
  };
  const Case cases[] = {
      {"PUT",
       {404, Json::object(), {}},
       PublishErrorKind::platform,
       true,
       "The YouTube upload session expired; publish again to start over"},
      {"PUT",
       {400, testing::googleErrorBody(400, "invalidVideoMetadata", "Bad"), {}},
       PublishErrorKind::validation,
       false,
       "YouTube video upload failed (invalidVideoMetadata: Bad)"},
      {"POST",
       {403, testing::googleErrorBody(403, "accessNotConfigured", "Off"), {}},
       PublishErrorKind::configuration,
       false,
       "The YouTube Data API v3 is not enabled in your Google Cloud project. Enable it under "
       "APIs & Services > Library and try again."},
      {"POST",
       {200, Json::object(), {}},
       PublishErrorKind::platform,
       false,
       "YouTube did not return an upload session URL"},
      {"POST",
       {200, Json::object(), {{"Location", "no scheme here"}}},
       PublishErrorKind::platform,
       false,
       "YouTube did not return an upload session URL"},
  };
  for (const auto& c : cases) {
    sleeps.clear();
    server.queueAnswer(c.method, "/upload/youtube/v3/videos", c.answer);
    try {
      (void)upload(video("e", 1000));
      FAIL() << c.message;
    } catch (const AdapterException& failure) {
      EXPECT_EQ(failure.error().kind, c.kind) << c.message;
      EXPECT_EQ(failure.error().retryable, c.retryable) << c.message;
      EXPECT_EQ(failure.error().message, c.message);
    }
    EXPECT_TRUE(sleeps.empty()) << c.message;
  }
}

long peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// A 2 GiB video (a sparse file: no disk is used) goes from disk to the server as it is sent,
// through a break and a resumption; the peak memory of the process (server included) hardly
// grows.
TEST_F(YouTubeUploadTest, TwoGibibyteVideoStreamsFromDiskThroughABreak) {
  const std::int64_t size = 2LL * 1024 * 1024 * 1024;
  { std::ofstream out(folder / "big", std::ios::binary); }
  std::filesystem::resize_file(folder / "big", static_cast<std::uintmax_t>(size));
  MediaAttachment media;
  media.id = "big";
  media.path = "/media/big.mp4";
  media.mimeType = "video/mp4";
  media.sizeBytes = size;
  media.fileName = "big.mp4";
  timeout = std::chrono::milliseconds(120'000);
  keepEvents = false;
  auto& broken = breakingProxy();
  broken.passNext();
  broken.cutNextAfter(size / 2);

  const long before = peakResidentKilobytes();
  (void)upload(media);
  const long grown = peakResidentKilobytes() - before;
  std::cout << "Peak resident memory grew by " << grown << " KiB for a 2048 MiB upload\n";
  const auto videos = server.videos();
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(videos[0].bytes, size);
  EXPECT_EQ(server.sessions()[0].probes, 1);
  EXPECT_LT(grown, 100 * 1024) << "peak resident memory grew by " << grown << " KiB";
}

}  // namespace
}  // namespace tolvara
