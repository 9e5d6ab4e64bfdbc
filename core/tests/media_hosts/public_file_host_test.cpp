#include "media_hosts/public_file_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"
#include "support/fake_public_file_host.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using testing::messageOf;

using std::chrono::hours;
using testing::attachment;
using testing::quickHttp;

TEST(LitterboxTime, ParsesLabelsAndPicksALongEnoughRetention) {
  EXPECT_EQ(parseLitterboxTime(" 24H "), LitterboxTime::hours24);
  EXPECT_EQ(parseLitterboxTime("2d"), std::nullopt);
  EXPECT_EQ(parseLitterboxTime(std::nullopt), std::nullopt);
  EXPECT_EQ(litterboxTimeAtLeast(hours(1)), LitterboxTime::hour1);
  EXPECT_EQ(litterboxTimeAtLeast(hours(13)), LitterboxTime::hours24);
  EXPECT_EQ(litterboxTimeAtLeast(hours(100)), LitterboxTime::hours72);
}

class PublicFileHostTest : public ::testing::Test {
 protected:
  PublicFileHostEndpoints endpoints() const {
    return {.catboxApi = service_.catboxApi(),
            .litterboxApi = service_.litterboxApi(),
            .catboxHome = service_.home()};
  }
  MediaHostOptions options() {
    return MediaHostOptions{
        .clock = clock_.clock(), .log = log_.logger("media"), .delay = pauses_.delay()};
  }
  CatboxMediaHost litterbox(const std::string& time = "") {
    return CatboxMediaHost::litterbox({{"time", time}}, quickHttp(), options(), endpoints());
  }
  CatboxMediaHost catbox(const std::string& userhash = "") {
    return CatboxMediaHost::catbox({{"userhash", userhash}}, quickHttp(), options(), endpoints());
  }

  testing::FakePublicFileHost service_;
  testing::ManualClock clock_{*parseTimestamp("2024-03-05T10:00:00Z")};
  testing::LogRecorder log_;
  testing::RecordedPauses pauses_;
};

TEST_F(PublicFileHostTest, LitterboxRetentionFollowsTheNetworksNeed) {
  auto host = litterbox("12h");
  struct Case {
    std::optional<std::chrono::seconds> ttl;
    std::string sent;
    std::chrono::hours kept;
  };
  for (const auto& [ttl, sent, kept] : std::vector<Case>{{hours(2), "12h", hours(12)},
                                                         {hours(30), "72h", hours(72)},
                                                         {std::nullopt, "12h", hours(12)}}) {
    const HostedMedia hosted = host.upload(attachment("image/jpeg", "a.jpg"), "jpeg", ttl);
    EXPECT_EQ(service_.uploads().back().fields.at("time"), sent);
    EXPECT_EQ(hosted.expiresAt, clock_.now() + kept);
    EXPECT_EQ(hosted.hostId, "litterbox");
    EXPECT_EQ(hosted.handle, std::nullopt);
    EXPECT_THAT(hosted.url, ::testing::StartsWith("https://litter.catbox.example/"));
  }
  EXPECT_EQ(litterbox().time(), LitterboxTime::hour1);
  EXPECT_EQ(messageOf([&] { (void)litterbox("2d"); }),
            "\"Keep files for\" must be 1h, 12h, 24h or 72h (got \"2d\")");
}

TEST_F(PublicFileHostTest, UploadSendsTheServicesFieldsAndACleanName) {
  auto host = catbox(testing::FakePublicFileHost::kUserhash);
  const HostedMedia hosted = host.upload(attachment("image/jpeg", "my photo (1).jpeg"), "JPEG");
  const auto sent = service_.uploads().back();
  EXPECT_EQ(sent.api, "catbox");
  EXPECT_EQ(sent.fileName, "my_photo__1_.jpg");
  EXPECT_EQ(sent.contentType, "image/jpeg");
  EXPECT_EQ(sent.bytes, "JPEG");
  EXPECT_EQ(sent.fields,
            (std::map<std::string, std::string>{
                {"reqtype", "fileupload"}, {"userhash", testing::FakePublicFileHost::kUserhash}}));
  EXPECT_EQ(hosted.hostId, "catbox");
  EXPECT_EQ(hosted.handle, hosted.url.substr(hosted.url.rfind('/') + 1));
  EXPECT_EQ(hosted.expiresAt, std::nullopt);

  host.delete_(hosted);
  EXPECT_TRUE(service_.catboxFiles().empty());

  // Without a file name the id names the upload; non-ASCII letters become "_".
  auto anonymous = catbox();
  MediaAttachment unnamed = attachment("video/quicktime");
  unnamed.id = "\xC3\xA9t\xC3\xA9";
  const HostedMedia plain = anonymous.upload(unnamed, "MOV");
  EXPECT_EQ(service_.uploads().back().fileName, "_t_.mov");
  EXPECT_EQ(service_.uploads().back().fields.count("userhash"), 0u);
  EXPECT_EQ(plain.handle, std::nullopt);
  anonymous.delete_(plain);  // only logged
  EXPECT_EQ(service_.catboxFiles().size(), 1u);
  EXPECT_THAT(log_.entries().back().message,
              ::testing::EndsWith(" cannot be deleted on Catbox; it stays online"));
}

TEST_F(PublicFileHostTest, AFileOnDiskIsSentWholeUnderItsOwnName) {
  const testing::TempFolder folder;
  const std::string content = testing::binaryContent(300'000);
  folder.write("clip", content);
  for (auto host : {catbox(testing::FakePublicFileHost::kUserhash), litterbox("24h")}) {
    const HostedMedia hosted =
        host.uploadFile(attachment("video/mp4", "My clip.mp4"), folder / "clip", hours(2));
    const auto sent = service_.uploads().back();
    EXPECT_EQ(sent.bytes, content);
    EXPECT_EQ(sent.fileName, "My_clip.mp4");
    EXPECT_EQ(sent.contentType, "video/mp4");
    EXPECT_EQ(hosted.hostId, host.id());
  }
  // The content rules measure the file.
  folder.write("small.gif", "GIF89a");
  auto host = catbox();
  EXPECT_EQ(messageOf([&] {
              (void)host.uploadFile(attachment("application/msword", "cv.docx"), folder / "clip");
            }),
            "Catbox does not accept .docx files");
  EXPECT_NO_THROW((void)host.uploadFile(attachment("image/gif", "s.gif"), folder / "small.gif"));
  EXPECT_THROW((void)host.uploadFile(attachment("image/png"), folder / "missing"),
               std::filesystem::filesystem_error);
}

TEST_F(PublicFileHostTest, CatboxContentRulesAndSizeLimits) {
  auto host = catbox();
  auto temporary = litterbox();
  const std::string bigGif(20'000'001, 'G');
  EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("application/msword", "cv.docx"), "d"); }),
            "Catbox does not accept .docx files");
  EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("image/gif", "big.gif"), bigGif); }),
            "Catbox rejects GIFs over 20 MB; convert it to a video (MP4/WebM)");
  EXPECT_NO_THROW((void)temporary.upload(attachment("application/msword", "cv.docx"), "d"));
  EXPECT_NO_THROW((void)temporary.upload(attachment("image/gif", "big.gif"), bigGif));
  EXPECT_EQ(service_.uploads().size(), 2u);
}

TEST_F(PublicFileHostTest, AnAnswerThatIsNotALinkIsAFailure) {
  auto host = litterbox();
  struct Case {
    std::string body;
    std::string contentType;
    std::string message;
  };
  for (const auto& [body, contentType, message] : std::vector<Case>{
           {"<!DOCTYPE html><html><head><title>Upload &amp; share</title></head></html>",
            "text/html",
            "Litterbox couldn't store the file: it answered \"Upload & share\" instead of a link "
            "to the file."},
           {"  ", "text/plain",
            "Litterbox couldn't store the file: it answered with nothing instead of a link to "
            "the file."},
           {"http://litter.catbox.example/a.jpg", "text/plain",
            "Litterbox couldn't store the file: it answered \"http://litter.catbox.example/a.jpg\" "
            "instead of a link to the file."},
           {"https://litter.catbox.example/a b.jpg", "text/plain",
            "Litterbox couldn't store the file: it answered \"https://litter.catbox.example/a "
            "b.jpg\" instead of a link to the file."},
       }) {
    service_.answerNext(200, body, contentType);
    EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("image/jpeg"), "x"); }), message);
  }
}

TEST_F(PublicFileHostTest, OutagesAreTriedOnceMoreThenReportedAsRetryable) {
  auto host = catbox();
  for (int i = 0; i < 3; ++i) service_.answerNext(503, "busy");  // the client's own tries
  const HostedMedia hosted = host.upload(attachment("image/png"), "png");
  EXPECT_THAT(hosted.url, ::testing::StartsWith("https://files.catbox.example/"));
  EXPECT_EQ(pauses_.waits.size(), 1u);
  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_EQ(log_.warnings()[0], "HTTP 503 from 127.0.0.1; trying once more in 3s");

  for (int i = 0; i < 6; ++i) service_.answerNext(503, "busy");
  try {
    (void)host.upload(attachment("image/png"), "png");
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_TRUE(failure.retryable());
    EXPECT_EQ(failure.message(),
              "Catbox couldn't store the file: its server answered HTTP 503 (Service "
              "Unavailable): busy. This is a problem on Catbox's side; try again later or choose "
              "another media host in Settings.");
    EXPECT_EQ(failure.toPublishError().kind, PublishErrorKind::network);
  }

  service_.answerNext(501, "nope");
  EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("image/png"), "png"); }),
            "Catbox couldn't store the file: its server answered HTTP 501 (Not Implemented): "
            "nope. This is a problem on Catbox's side; try again later or choose another media "
            "host in Settings.");
  EXPECT_EQ(pauses_.waits.size(), 2u);  // 501 is never retried
}

TEST_F(PublicFileHostTest, VerifyByVariant) {
  EXPECT_NO_THROW(litterbox("72h").verify());
  EXPECT_EQ(service_.uploads().back().fields.at("time"), "1h");
  EXPECT_EQ(service_.uploads().back().fileName, "tolvara-probe.txt");
  EXPECT_EQ(service_.uploads().back().bytes, "TOLVARA media host test");

  EXPECT_NO_THROW(catbox(testing::FakePublicFileHost::kUserhash).verify());
  EXPECT_TRUE(service_.catboxFiles().empty());

  const auto uploadsBefore = service_.uploads().size();
  auto anonymous = catbox();
  EXPECT_NO_THROW(anonymous.verify());
  EXPECT_EQ(service_.uploads().size(), uploadsBefore);  // an anonymous probe could never go
  EXPECT_EQ(anonymous.verifiedMessage(),
            "127.0.0.1 is reachable, but uploads were not tested: an anonymous test file could "
            "never be deleted. Add your account hash to test uploads too.");

  auto wrongHash = catbox("not-my-hash");
  EXPECT_THAT(messageOf([&] { wrongHash.verify(); }),
              ::testing::MatchesRegex(
                  "Uploading works, but deleting the test file failed, so TOLVARA could not "
                  "delete files after posting either\\. Check the account hash \\(userhash\\)\\. "
                  "Catbox refused to delete f[0-9]+x\\.txt: it answered HTTP 412 \\(Precondition "
                  "Failed\\): Invalid userhash\\. Trying again unchanged won't help; check the "
                  "file's type and size and the media host settings\\. The test file stays at "
                  "https://files\\.catbox\\.example/f[0-9]+x\\.txt\\."));

  for (int i = 0; i < 3; ++i) {  // the client itself tries a GET three times
    service_.answerNext(502, "<html><head><title>502 Bad Gateway</title></head></html>",
                        "text/html");
  }
  EXPECT_EQ(messageOf([&] { anonymous.verify(); }),
            "Catbox couldn't show its home page: its server answered HTTP 502 (Bad Gateway). "
            "This is a problem on Catbox's side; try again later or choose another media host "
            "in Settings.");
}

}  // namespace
}  // namespace tolvara
