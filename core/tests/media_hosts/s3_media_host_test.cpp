#include "media_hosts/s3_media_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"
#include "support/local_server.h"
#include "support/manual_clock.h"
#include "support/s3rver_peer.h"
#include "support/temp_folder.h"
#include "util/digest.h"

namespace tolvara {
namespace {

using testing::messageOf;

using testing::attachment;
using testing::quickHttp;
using testing::quiet;

MediaHostSettings settingsWith(MediaHostSettings extra) {
  MediaHostSettings settings{{"endpoint", "https://s3.eu-central-1.amazonaws.com"},
                             {"bucket", "media"},
                             {"accessKeyId", "AKID"},
                             {"secretAccessKey", "SECRET"}};
  for (auto& [key, value] : extra) settings[key] = value;
  return settings;
}

// ---- Settings, addressing and regions ----

TEST(S3MediaHostSettings, RegionComesFromTheEndpointWhenBlank) {
  struct Case {
    std::string endpoint;
    std::string region;
  };
  for (const auto& [endpoint, region] : std::vector<Case>{
           {"https://0123abcd.r2.cloudflarestorage.com", "auto"},
           {"https://s3.eu-central-1.amazonaws.com", "eu-central-1"},
           {"https://s3-eu-west-1.amazonaws.com", "eu-west-1"},
           {"https://s3.dualstack.ap-south-1.amazonaws.com", "ap-south-1"},
           {"https://s3-external-1.amazonaws.com", "us-east-1"},
           {"https://s3.us-west-004.backblazeb2.com", "us-west-004"},
           {"http://minio.local:9000", "us-east-1"},
       }) {
    const S3CompatibleMediaHost host(settingsWith({{"endpoint", endpoint}, {"region", "  "}}),
                                     quickHttp(), quiet());
    EXPECT_EQ(host.signer().region(), region) << endpoint;
  }
  const S3CompatibleMediaHost given(settingsWith({{"region", " eu-north-1 "}}), quickHttp(),
                                    quiet());
  EXPECT_EQ(given.signer().region(), "eu-north-1");
}

TEST(S3MediaHostSettings, AddressingStyleByNameWithAutoAsFallback) {
  struct Case {
    std::string value;
    std::string bucket;
    std::string endpoint;
    std::string objectUri;
  };
  for (const auto& [value, bucket, endpoint, objectUri] : std::vector<Case>{
           {"VIRTUAL", "media", "https://minio.local:9000/base/",
            "https://media.minio.local:9000/base/k%20y/a.jpg"},
           {"path", "media", "https://s3.eu-central-1.amazonaws.com",
            "https://s3.eu-central-1.amazonaws.com/media/k%20y/a.jpg"},
           {"sideways", "media", "https://s3.eu-central-1.amazonaws.com",
            "https://media.s3.eu-central-1.amazonaws.com/k%20y/a.jpg"},
           {"auto", "my.bucket", "https://s3.eu-central-1.amazonaws.com",
            "https://s3.eu-central-1.amazonaws.com/my.bucket/k%20y/a.jpg"},
           {"", "media", "https://s3.us-west-004.backblazeb2.com",
            "https://media.s3.us-west-004.backblazeb2.com/k%20y/a.jpg"},
           {"", "media", "http://minio.local:9000?x=1#f",
            "http://minio.local:9000/media/k%20y/a.jpg"},
       }) {
    const S3CompatibleMediaHost host(
        settingsWith({{"addressing", value}, {"bucket", bucket}, {"endpoint", endpoint}}),
        quickHttp(), quiet());
    EXPECT_EQ(host.objectUri("k y/a.jpg"), objectUri) << value << " " << endpoint;
  }
}

TEST(S3MediaHostSettings, PrefixIsCleanedSegmentBySegment) {
  EXPECT_EQ(
      S3CompatibleMediaHost(settingsWith({{"pathPrefix", " /a b//../c/ "}}), quickHttp(), quiet())
          .prefix(),
      "a-b/c/");
  EXPECT_EQ(
      S3CompatibleMediaHost(settingsWith({{"pathPrefix", "./"}}), quickHttp(), quiet()).prefix(),
      "");
  EXPECT_EQ(
      S3CompatibleMediaHost(settingsWith({{"pathPrefix", "f\xC3\xB6tos/"}}), quickHttp(), quiet())
          .prefix(),
      "f-tos/");
  EXPECT_EQ(S3CompatibleMediaHost(settingsWith({{"pathPrefix", "tolvara"}}), quickHttp(), quiet())
                .prefix(),
            "tolvara/");
}

TEST(S3MediaHostSettings, PublicUrlDropsTrailingSlashesAndEncodesTheKey) {
  const S3CompatibleMediaHost host(settingsWith({{"publicBaseUrl", "media.example.com/files//"}}),
                                   quickHttp(), quiet());
  EXPECT_EQ(host.publicUrlFor("p/a b.jpg"), "https://media.example.com/files/p/a%20b.jpg");
  EXPECT_EQ(S3CompatibleMediaHost(settingsWith({}), quickHttp(), quiet()).publicUrlFor("k"),
            std::nullopt);
}

TEST(S3MediaHostSettings, MissingOrInvalidSettingsFailWithTheFieldLabel) {
  struct Case {
    MediaHostSettings settings;
    std::string message;
  };
  for (const auto& [settings, message] : std::vector<Case>{
           {settingsWith({{"endpoint", " "}}), "Fill in \"Endpoint\" in the media host settings"},
           {settingsWith({{"bucket", ""}}), "Fill in \"Bucket\" in the media host settings"},
           {settingsWith({{"secretAccessKey", ""}}),
            "Fill in \"Secret access key\" in the media host settings"},
           {settingsWith({{"endpoint", "ftp://files.example.com"}}),
            "\"Endpoint\" is not a valid web address: ftp://files.example.com"},
           {settingsWith({{"publicBaseUrl", "https://:80"}}),
            "\"Public base URL\" is not a valid web address: https://:80"},
       }) {
    EXPECT_EQ(messageOf([&] { S3CompatibleMediaHost host(settings, quickHttp(), quiet()); }),
              message);
  }
}

// ---- Against the S3 emulator (Signature Version 4 checked) ----

class S3AgainstEmulator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new testing::S3rverPeer("media"); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  MediaHostSettings emulatorSettings(MediaHostSettings extra = {}) const {
    MediaHostSettings settings{{"endpoint", peer_->endpoint()},
                               {"bucket", "media"},
                               {"accessKeyId", testing::S3rverPeer::kAccessKeyId},
                               {"secretAccessKey", testing::S3rverPeer::kSecretAccessKey},
                               {"pathPrefix", "posts"}};
    for (auto& [key, value] : extra) settings[key] = value;
    return settings;
  }
  MediaHostOptions options() {
    return MediaHostOptions{
        .clock = clock_.clock(), .log = log_.logger("media.s3"), .delay = pauses_.delay()};
  }

  static testing::S3rverPeer* peer_;
  testing::ManualClock clock_{
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())};
  testing::LogRecorder log_;
  testing::RecordedPauses pauses_;
  TolvaraHttp http_ = quickHttp();
};

testing::S3rverPeer* S3AgainstEmulator::peer_ = nullptr;

TEST_F(S3AgainstEmulator, PublicUploadCanBeFetchedAndIsDeletedAgain) {
  S3CompatibleMediaHost host(emulatorSettings({{"publicBaseUrl", peer_->endpoint() + "/media/"}}),
                             http_, options());
  const HostedMedia hosted = host.upload(attachment("image/jpeg", "photo.jpeg"), "JPEG bytes");

  EXPECT_EQ(hosted.hostId, "s3");
  ASSERT_TRUE(hosted.handle);
  EXPECT_THAT(*hosted.handle, ::testing::MatchesRegex("posts/[0-9a-f]{32}\\.jpg"));
  EXPECT_EQ(hosted.url, peer_->endpoint() + "/media/" + *hosted.handle);
  EXPECT_EQ(hosted.expiresAt, std::nullopt);
  EXPECT_EQ(http_.get(hosted.url).bodyBytes, "JPEG bytes");
  EXPECT_EQ(http_.get(hosted.url).header("content-type"), "image/jpeg");

  host.delete_(hosted);
  EXPECT_FALSE(peer_->hasObject(*hosted.handle));
  EXPECT_NO_THROW(host.delete_(hosted));  // already gone
  EXPECT_NO_THROW(host.delete_(HostedMedia{.hostId = "s3", .url = hosted.url}));
}

TEST_F(S3AgainstEmulator, AFileOnDiskIsStoredByteForByte) {
  const testing::TempFolder folder;
  const std::string content = testing::binaryContent(600'000);
  folder.write("clip", content);
  S3CompatibleMediaHost host(emulatorSettings(), http_, options());
  const HostedMedia hosted =
      host.uploadFile(attachment("video/mp4", "clip.mp4"), folder / "clip", std::chrono::hours(1));
  EXPECT_EQ(http_.download(hosted.url), content);
  host.delete_(hosted);
}

TEST_F(S3AgainstEmulator, PrivateBucketGivesAPresignedLinkThatTheEmulatorAccepts) {
  S3CompatibleMediaHost host(emulatorSettings(), http_, options());
  const HostedMedia hosted =
      host.upload(attachment("video/mp4", "clip.mp4"), "MP4 bytes", std::chrono::hours(2));

  EXPECT_EQ(hosted.expiresAt, clock_.now() + std::chrono::hours(2));
  EXPECT_NE(hosted.url.find("X-Amz-Expires=7200&"), std::string::npos) << hosted.url;
  EXPECT_EQ(http_.get(hosted.url).bodyBytes, "MP4 bytes");

  // The emulator reads the link's credential: another key id is refused.
  std::string forged = hosted.url;
  forged.replace(forged.find("X-Amz-Credential=S3RVER"), 23, "X-Amz-Credential=NOBODY");
  EXPECT_EQ(http_.get(forged, {.throwOnError = false}).statusCode, 403);
  host.delete_(hosted);
}

TEST_F(S3AgainstEmulator, LinkLifetimeDefaultsToOneDayAndIsCappedAtSeven) {
  S3CompatibleMediaHost host(emulatorSettings(), http_, options());
  const HostedMedia plain = host.upload(attachment("image/png"), "png");
  const HostedMedia capped =
      host.upload(attachment("image/png"), "png", std::chrono::hours(24 * 30));
  EXPECT_EQ(plain.expiresAt, clock_.now() + std::chrono::hours(24));
  EXPECT_NE(plain.url.find("X-Amz-Expires=86400&"), std::string::npos);
  EXPECT_EQ(capped.expiresAt, clock_.now() + std::chrono::hours(24 * 7));
  EXPECT_NE(capped.url.find("X-Amz-Expires=604800&"), std::string::npos);
  host.delete_(plain);
  host.delete_(capped);
}

TEST_F(S3AgainstEmulator, VerifyUploadsOpensAndDeletesTheProbe) {
  S3CompatibleMediaHost signedLinks(emulatorSettings(), http_, options());
  EXPECT_NO_THROW(signedLinks.verify());
  S3CompatibleMediaHost publicLinks(
      emulatorSettings({{"publicBaseUrl", peer_->endpoint() + "/media"}}), http_, options());
  EXPECT_NO_THROW(publicLinks.verify());
  EXPECT_EQ(publicLinks.verifiedMessage(),
            "Upload works: a tiny test file was uploaded, opened through its public link and "
            "deleted again.");
}

TEST_F(S3AgainstEmulator, VerifyWithAWrongPublicBaseUrlFailsAndRemovesTheProbe) {
  S3CompatibleMediaHost host(
      emulatorSettings({{"publicBaseUrl", peer_->endpoint() + "/elsewhere"}}), http_, options());
  EXPECT_EQ(messageOf([&] { host.verify(); }),
            "Upload works, but the public link answered HTTP 404. Make the bucket publicly "
            "readable and check the public base URL.");
  // The probe went to posts/ and was removed again.
  std::string key;
  for (const auto& entry : log_.entries()) {
    if (entry.message.rfind("PUT ", 0) == 0) {
      key = entry.message.substr(entry.message.find("/media/") + 7);
      key = key.substr(0, key.find(' '));
    }
  }
  ASSERT_THAT(key, ::testing::MatchesRegex("posts/[0-9a-f]{32}\\.txt"));
  EXPECT_FALSE(peer_->hasObject(key));
}

TEST_F(S3AgainstEmulator, RefusedCredentialsAndBucketsExplainWhatToFix) {
  struct Case {
    MediaHostSettings settings;
    std::string message;
  };
  for (const auto& [settings, message] : std::vector<Case>{
           {emulatorSettings({{"accessKeyId", "NOBODY"}}),
            "Could not upload the file (HTTP 403): the access key ID is not recognised"},
           {emulatorSettings({{"bucket", "missing"}}),
            "Could not upload the file (HTTP 404): bucket \"missing\" does not exist at "
            "127.0.0.1"},
       }) {
    S3CompatibleMediaHost host(settings, http_, options());
    try {
      (void)host.upload(attachment("image/png"), "png");
      ADD_FAILURE() << "no failure for " << message;
    } catch (const MediaHostException& failure) {
      EXPECT_EQ(failure.message(), message);
      EXPECT_FALSE(failure.retryable());
      EXPECT_EQ(failure.hostId(), "s3");
    }
  }
  EXPECT_TRUE(pauses_.waits.empty());  // a 4xx is never tried again
}

TEST_F(S3AgainstEmulator, ClockSkewAndExpiredLinksAreRefusedByTheEmulator) {
  S3CompatibleMediaHost host(emulatorSettings(), http_, options());
  const HostedMedia hosted = host.upload(attachment("image/png"), "png", std::chrono::hours(1));
  const std::string expired =
      host.signer().presign(std::chrono::hours(1), clock_.now() - std::chrono::hours(3),
                            *Url::parse(host.objectUri(*hosted.handle)));
  EXPECT_EQ(http_.get(expired, {.throwOnError = false}).statusCode, 403);
  host.delete_(hosted);

  clock_.advance(-std::chrono::hours(3));
  EXPECT_EQ(messageOf([&] { (void)host.upload(attachment("image/png"), "png"); }),
            "Could not upload the file (HTTP 403): this device's clock is off; fix the date and "
            "time");
}

// ---- Server trouble (a local server answering as a failing provider does) ----

class S3ServerTrouble : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Put(".*", [this](const httplib::Request& request,
                                      httplib::Response& response) {
      ++puts_;
      if (!request.has_header("Authorization") ||
          request.get_header_value("Authorization").rfind("AWS4-HMAC-SHA256 Credential=AKID/", 0) !=
              0) {
        response.status = 400;
        return;
      }
      dates_.push_back(request.get_header_value("x-amz-date"));
      bodies_.push_back(request.body);
      hashes_.push_back(request.get_header_value("x-amz-content-sha256"));
      if (refuseSignatures_) {
        response.status = 403;
        response.set_content(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>SignatureDoesNotMatch</Code>"
            "<Message>The request signature we calculated does not match the signature you "
            "provided.</Message></Error>",
            "application/xml");
        return;
      }
      const int status = answers_.empty() ? 200 : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      response.status = status;
      if (status == 503) {
        response.set_content(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>SlowDown</Code><Message>"
            "Please reduce your request rate.</Message></Error>",
            "application/xml");
      }
    });
    server_.server().Delete(".*", [this](const httplib::Request&, httplib::Response& response) {
      response.status = deleteStatus_;
      response.set_content("<html><head><title>Error 502: Bad gateway</title></head></html>",
                           "text/html");
    });
    server_.start();
  }

  S3CompatibleMediaHost host() {
    return S3CompatibleMediaHost(
        settingsWith({{"endpoint", server_.url("")}, {"publicBaseUrl", "https://cdn.example"}}),
        quickHttp(),
        MediaHostOptions{
            .clock = clock_.clock(),
            .log = log_.logger("media.s3"),
            .delay = [this](std::chrono::milliseconds wait, const CancellationSignal*) {
              pauses_.waits.push_back(wait);
              clock_.advance(wait);
            }});
  }

  testing::LocalHttpServer server_;
  std::vector<int> answers_;
  int puts_ = 0;
  int deleteStatus_ = 502;
  bool refuseSignatures_ = false;
  std::vector<std::string> dates_;
  std::vector<std::string> bodies_;
  std::vector<std::string> hashes_;
  testing::ManualClock clock_{*parseTimestamp("2024-03-05T04:06:07Z")};
  testing::LogRecorder log_;
  testing::RecordedPauses pauses_;
};

TEST_F(S3ServerTrouble, AnOutageTwiceGivesARetryableErrorOnTheProvidersSide) {
  // The client itself tries a 503 three times; each of the two guarded attempts sees that.
  answers_ = {503, 503, 503, 503, 503, 503};
  auto s3 = host();
  try {
    (void)s3.upload(attachment("image/png"), "png");
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_TRUE(failure.retryable());
    EXPECT_EQ(failure.message(),
              "Your bucket couldn't store the file: its server answered HTTP 503 (Service "
              "Unavailable): SlowDown: Please reduce your request rate. This is a problem on the "
              "storage provider's side; try again later or choose another media host in "
              "Settings.");
  }
  EXPECT_EQ(pauses_.waits, std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
  EXPECT_EQ(log_.warnings(),
            std::vector<std::string>{"HTTP 503 from 127.0.0.1; trying once more in 3s"});
}

TEST_F(S3ServerTrouble, EveryAttemptIsSignedWithAFreshDate) {
  answers_ = {503, 503, 503, 200};
  auto s3 = host();
  const HostedMedia hosted = s3.upload(attachment("image/png"), "png");
  EXPECT_EQ(hosted.url.rfind("https://cdn.example/", 0), 0u);
  ASSERT_EQ(dates_.size(), 4u);
  EXPECT_EQ(dates_.front(), "20240305T040607Z");
  EXPECT_EQ(dates_.back(), "20240305T040610Z");  // after the 3-second pause
}

TEST_F(S3ServerTrouble, EveryAttemptSendsTheWholeFileUnderItsSignedHash) {
  const testing::TempFolder folder;
  const std::string content = testing::binaryContent(250'000);
  folder.write("photo", content);
  answers_ = {503, 503, 503, 200};
  auto s3 = host();
  (void)s3.uploadFile(attachment("image/jpeg"), folder / "photo");
  ASSERT_EQ(bodies_.size(), 4u);
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    EXPECT_EQ(bodies_[i], content) << "attempt " << i + 1;
    EXPECT_EQ(hashes_[i], sha256Hex(content)) << "attempt " << i + 1;
  }
}

TEST_F(S3ServerTrouble, ARefusedSignatureNamesTheSecretKey) {
  refuseSignatures_ = true;
  auto s3 = host();
  EXPECT_EQ(messageOf([&] { (void)s3.upload(attachment("image/png"), "png"); }),
            "Could not upload the file (HTTP 403): the secret access key is wrong (or does not "
            "belong to this access key)");
  EXPECT_EQ(puts_, 1);
}

TEST_F(S3ServerTrouble, DeleteFailuresNameTheKeyAndTheServersSide) {
  auto s3 = host();
  EXPECT_EQ(messageOf([&] { s3.delete_(HostedMedia{.hostId = "s3", .handle = "p/a b.jpg"}); }),
            "Your bucket couldn't delete p/a%20b.jpg: its server answered HTTP 502 (Bad gateway). "
            "This is a problem on the storage provider's side; try again later or choose another "
            "media host in Settings.");
  deleteStatus_ = 404;
  EXPECT_NO_THROW(s3.delete_(HostedMedia{.hostId = "s3", .handle = "p/a.jpg"}));
}

}  // namespace
}  // namespace tolvara
