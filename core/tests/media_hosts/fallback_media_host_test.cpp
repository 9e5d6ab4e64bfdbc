#include "media_hosts/fallback_media_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using testing::attachment;
using testing::StubHost;

class FallbackMediaHostTest : public ::testing::Test {
 protected:
  FallbackMediaHost joined() {
    return FallbackMediaHost(primary_, fallback_, log_.logger("media-host"),
                             [this](const std::string& text) { reports_.push_back(text); });
  }
  static StubHost::Step failing(MediaHostException failure) {
    return [failure](const MediaAttachment&) -> HostedMedia { throw failure; };
  }

  std::shared_ptr<StubHost> primary_ = std::make_shared<StubHost>("catbox", "Catbox", 200'000'000);
  std::shared_ptr<StubHost> fallback_ =
      std::make_shared<StubHost>("s3", "S3-compatible bucket", 5'000'000'000);
  std::vector<std::string> reports_;
  testing::LogRecorder log_;
};

TEST_F(FallbackMediaHostTest, ThePrimaryStoresWhatItCan) {
  auto host = joined();
  const TolvaraHttp http({.logger = Logger("http")});
  const HostedMedia hosted =
      host.upload(attachment("image/png", "p.png"), "png", std::chrono::hours(5), &http);
  EXPECT_EQ(hosted.hostId, "catbox");
  EXPECT_EQ(primary_->ttls,
            std::vector<std::optional<std::chrono::seconds>>{std::chrono::hours(5)});
  EXPECT_EQ(primary_->vias, std::vector<const TolvaraHttp*>{&http});
  EXPECT_TRUE(fallback_->ttls.empty());
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FallbackMediaHostTest, AFileTooLargeForThePrimaryGoesStraightToTheFallback) {
  auto host = joined();
  MediaAttachment video = attachment("video/mp4");
  const std::string bytes(200'000'001, 'v');
  const HostedMedia hosted = host.upload(video, bytes);
  EXPECT_EQ(hosted.hostId, "s3@fallback");
  EXPECT_TRUE(primary_->ttls.empty());
  EXPECT_EQ(reports_, std::vector<std::string>{
                          "the video is larger than Catbox accepts, so S3-compatible bucket "
                          "stored it."});
  EXPECT_EQ(log_.warnings(), reports_);
}

TEST_F(FallbackMediaHostTest, AFileOnDiskIsHandedOnAsAFile) {
  const testing::TempFolder folder;
  folder.write("p.png", std::string(11, 'p'));
  // Too large for a primary that takes 10 bytes: measured on disk, sent to the fallback.
  primary_ = std::make_shared<StubHost>("catbox", "Catbox", 10);
  auto host = joined();
  EXPECT_EQ(host.uploadFile(attachment("image/png"), folder / "p.png").hostId, "s3@fallback");
  EXPECT_TRUE(primary_->paths.empty());
  EXPECT_EQ(fallback_->paths, std::vector<std::filesystem::path>{folder / "p.png"});

  // A failing primary: the fallback gets the same file.
  primary_ = std::make_shared<StubHost>("catbox", "Catbox", 200);
  primary_->steps.push_back(failing(MediaHostException("Catbox is down.", "catbox", {}, true)));
  auto second = joined();
  EXPECT_EQ(second.uploadFile(attachment("image/png"), folder / "p.png").hostId, "s3@fallback");
  EXPECT_EQ(primary_->paths, std::vector<std::filesystem::path>{folder / "p.png"});
  EXPECT_EQ(fallback_->paths.size(), 2u);

  // A file that cannot be read reaches neither host.
  EXPECT_THROW((void)second.uploadFile(attachment("image/png"), folder / "gone.png"),
               std::filesystem::filesystem_error);
  EXPECT_EQ(primary_->paths.size(), 1u);
  EXPECT_EQ(fallback_->paths.size(), 2u);
}

TEST_F(FallbackMediaHostTest, APrimaryFailureIsReportedWithItsReason) {
  primary_->steps.push_back(failing(MediaHostException("Catbox is down.", "catbox", {}, true)));
  auto host = joined();
  const HostedMedia hosted = host.upload(attachment("image/png"), "png");
  EXPECT_EQ(hosted.hostId, "s3@fallback");
  EXPECT_EQ(reports_, std::vector<std::string>{
                          "Catbox failed, so S3-compatible bucket stored the image. Catbox is "
                          "down."});
}

TEST_F(FallbackMediaHostTest, BothFailingGiveOneMessageWithBothReasons) {
  primary_->steps.push_back(
      failing(MediaHostException("Timed out while trying to reach catbox", "catbox", {}, true)));
  fallback_->steps.push_back(
      failing(MediaHostException("Could not upload the file (HTTP 403): "
                                 "the access key ID is not recognised",
                                 "s3")));
  auto host = joined();
  try {
    (void)host.upload(attachment("image/png", "p.png"), "png");
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(),
              "Neither media host could store the file. Timed out while trying to reach catbox "
              "The fallback, S3-compatible bucket: Could not upload the file (HTTP 403): the "
              "access key ID is not recognised");
    EXPECT_EQ(failure.hostId(), "catbox");
    EXPECT_TRUE(failure.retryable());
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FallbackMediaHostTest, OtherFailuresOfThePrimaryCountAsRetryable) {
  primary_->steps.push_back(
      [](const MediaAttachment&) -> HostedMedia { throw std::runtime_error("disk gone"); });
  fallback_->steps.push_back(failing(MediaHostException("Refused.", "s3")));
  auto host = joined();
  try {
    (void)host.upload(attachment("image/png"), "png");
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(),
              "Neither media host could store the file. Catbox couldn't store the file: disk "
              "gone The fallback, S3-compatible bucket: Refused.");
    EXPECT_TRUE(failure.retryable());
  }
}

TEST_F(FallbackMediaHostTest, ThePrimaryErrorStandsWhenTheFallbackCannotTakeTheFile) {
  fallback_ = std::make_shared<StubHost>("catbox", "Catbox", 100);
  primary_ = std::make_shared<StubHost>("webdav", "Nextcloud", 1000);
  primary_->steps.push_back(failing(MediaHostException("Nextcloud said no.", "webdav")));
  auto host = joined();
  try {
    (void)host.upload(attachment("image/png"), std::string(500, 'x'));
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(), "Nextcloud said no.");
  }
  EXPECT_TRUE(fallback_->ttls.empty());
}

TEST_F(FallbackMediaHostTest, CancellationIsNeverWrappedNorFallenBackFrom) {
  primary_->steps.push_back(
      [](const MediaAttachment&) -> HostedMedia { OperationCancelledException::raise(false); });
  auto host = joined();
  EXPECT_THROW((void)host.upload(attachment("image/png"), "png"), OperationCancelledException);
  EXPECT_TRUE(fallback_->ttls.empty());

  primary_->steps.push_back(failing(MediaHostException("down", "catbox", {}, true)));
  fallback_->steps.push_back(
      [](const MediaAttachment&) -> HostedMedia { OperationCancelledException::raise(true); });
  EXPECT_THROW((void)host.upload(attachment("image/png"), "png"), OperationCancelledException);
}

TEST_F(FallbackMediaHostTest, DeleteGoesToTheHostThatStoredTheFile) {
  auto host = joined();
  host.delete_({.hostId = "s3@fallback", .url = "https://b/k", .handle = "k"});
  host.delete_({.hostId = "catbox", .url = "https://c/k", .handle = "k"});
  ASSERT_EQ(fallback_->deleted.size(), 1u);
  EXPECT_EQ(fallback_->deleted[0].hostId, "s3");
  ASSERT_EQ(primary_->deleted.size(), 1u);
  EXPECT_EQ(primary_->deleted[0].hostId, "catbox");
}

TEST_F(FallbackMediaHostTest, DerivedMembersAndVerify) {
  auto host = joined();
  EXPECT_EQ(host.id(), "catbox");
  EXPECT_EQ(host.maxBytes(), 5'000'000'000);
  EXPECT_EQ(host.verifiedMessage(), "Catbox works. Fallback: S3-compatible bucket works.");
  EXPECT_EQ(
      FallbackMediaHost(primary_, std::make_shared<StubHost>("webdav", "Nextcloud", std::nullopt),
                        Logger("media-host"))
          .maxBytes(),
      std::nullopt);

  host.verify();
  EXPECT_EQ(primary_->verified, 1);
  EXPECT_EQ(fallback_->verified, 1);
  primary_->verifyFailure = MediaHostException("Primary broken.", "catbox");
  EXPECT_THROW(host.verify(), MediaHostException);
  EXPECT_EQ(fallback_->verified, 1);
}

}  // namespace
}  // namespace tolvara
