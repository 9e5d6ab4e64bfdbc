#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <iostream>

#include "adapters/adapter_exception.h"
#include "adapters/x/x_api.h"
#include "adapters/x/x_fixture.h"

namespace tolvara {
namespace {

class XUploadTest : public XFixture {
 protected:
  std::vector<std::string> upload(const std::vector<MediaAttachment>& media) {
    auto context = makeContext();
    XApi api(*context, XEndpoints{hosts()}, "bearer-1", [this](std::chrono::microseconds d) {
      sleeps.push_back(d);
      clock.advance(d);
    });
    return api.uploadAll(media);
  }
};

TEST_F(XUploadTest, SizesPickSimpleOrChunkedUploads) {
  const std::int64_t chunk = 4 * 1024 * 1024;
  const std::vector<MediaAttachment> media{
      file("photo-5mb", "image/jpeg", 5'242'880),
      file("gif-over", "image/gif", 5'242'881),
      file("video-4mb", "video/mp4", static_cast<std::size_t>(chunk)),
  };
  const auto ids = upload(media);
  ASSERT_EQ(ids.size(), 3u);
  const auto stored = server.media();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_TRUE(stored[0].segments.empty());  // the simple upload
  EXPECT_EQ(stored[0].receivedBytes, 5'242'880);
  EXPECT_EQ(stored[1].segments, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(stored[1].category, "tweet_gif");
  EXPECT_EQ(stored[1].declaredBytes, 5'242'881);
  EXPECT_EQ(stored[1].bytes.substr(0, 1000), folder.read("gif-over").substr(0, 1000));
  EXPECT_EQ(stored[2].segments, std::vector<std::int64_t>{0});
  EXPECT_EQ(stored[2].fileName, "video-4mb.mp4");
  EXPECT_TRUE(said("Uploading GIF: part 1 of 2"));
  EXPECT_FALSE(said("Uploading video: part"));
  EXPECT_TRUE(said("Uploading image 1 of 2"));
  EXPECT_TRUE(said("Uploading image 2 of 2"));
  EXPECT_TRUE(said("Uploading video 1 of 1"));
}

TEST_F(XUploadTest, ProcessingWaitsAreClampedAndBounded) {
  struct Case {
    Json checkAfter;
    std::chrono::seconds wait;
  };
  const Case cases[] = {{45, std::chrono::seconds(30)},
                        {-5, std::chrono::seconds(0)},
                        {"10", std::chrono::seconds(10)},
                        {Json(), std::chrono::seconds(2)}};
  for (const Case& c : cases) {
    Json info{{"state", "in_progress"}};
    if (!c.checkAfter.is_null()) info["check_after_secs"] = c.checkAfter;
    server.queueAnswer("POST", "finalize",
                       {200, Json{{"data", {{"id", "x"}, {"processing_info", info}}}}, {}});
    sleeps.clear();
    const auto media = file("v", "video/mp4", 1000);
    (void)upload({media});
    EXPECT_EQ(sleeps, std::vector<std::chrono::microseconds>{c.wait}) << c.checkAfter.dump();
  }

  // X keeps processing: after 1,800 seconds of waits the upload gives up, retryably.
  server.configure([](testing::FakeXConfig& c) {
    c.processingPolls = 1000;
    c.checkAfterSecs = 30;
  });
  sleeps.clear();
  try {
    (void)upload({file("slow", "video/mp4", 1000)});
    FAIL() << "expected the upload to give up";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message, "X is still processing the media; try again later");
    EXPECT_TRUE(failure.error().retryable);
  }
  std::chrono::microseconds total{0};
  for (auto d : sleeps) total += d;
  EXPECT_EQ(total, std::chrono::seconds(1800));

  server.configure([](testing::FakeXConfig& c) { c.processingPolls = 0; });
  server.queueAnswer(
      "GET", "/2/media/upload",
      {200,
       Json{{"data",
             {{"processing_info",
               {{"state", "failed"}, {"error", {{"message", "Unsupported codec"}}}}}}}},
       {}});
  server.queueAnswer(
      "POST", "finalize",
      {200, Json{{"data", {{"id", "x"}, {"processing_info", {{"state", "pending"}}}}}}, {}});
  try {
    (void)upload({file("bad", "video/mp4", 1000)});
    FAIL() << "expected a refusal";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().message, "X could not process the media: Unsupported codec");
    EXPECT_EQ(failure.error().kind, PublishErrorKind::validation);
  }
}

TEST_F(XUploadTest, AltTextIsBestEffortButSignInRefusalsStop) {
  server.queueAnswer("POST", "/2/media/metadata", {400, Json{{"detail", "alt text refused"}}, {}});
  const auto ids = upload({photo("p1", "kite")});
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_TRUE(
      logged("X refused the alt text for media " + ids[0] + " (HTTP 400); posting without it"));
  server.queueAnswer("POST", "/2/media/metadata", {429, Json{{"detail", "slow down"}}, {}});
  EXPECT_THROW((void)upload({photo("p2", "kite")}), HttpFailure);
}

long peakRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 2 GB video (a sparse file: no disk is used) goes up in 512 chunks read from disk as they
// are sent; the process's peak memory (server included) grows by far less than the file.
TEST_F(XUploadTest, TwoGigabyteVideoStreamsWithBoundedMemory) {
  const std::int64_t size = 2LL * 1024 * 1024 * 1024;
  { std::ofstream out(folder / "big", std::ios::binary); }
  std::filesystem::resize_file(folder / "big", static_cast<std::uintmax_t>(size));
  MediaAttachment media;
  media.id = "big";
  media.path = "/media/big.mp4";
  media.mimeType = "video/mp4";
  media.sizeBytes = size;
  media.fileName = "big.mp4";
  timeout = std::chrono::milliseconds(60000);

  const long before = peakRssKilobytes();
  const auto ids = upload({media});
  const long grown = peakRssKilobytes() - before;
  std::cout << "Peak RSS grew by " << grown << " KiB for a 2048 MiB upload\n";
  ASSERT_EQ(ids.size(), 1u);
  const auto stored = server.media();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].receivedBytes, size);
  EXPECT_EQ(stored[0].segments.size(), 512u);
  EXPECT_EQ(stored[0].segments.back(), 511);
  // A quarter of the file: a whole read would grow it by 2 GB; the sanitizers keep up to
  // 256 MB of freed blocks aside, which this bound leaves room for.
  EXPECT_LT(grown, 512 * 1024) << "peak RSS grew by " << grown << " kB";
  EXPECT_TRUE(said("Uploading video: part 512 of 512"));
}

}  // namespace
}  // namespace tolvara
