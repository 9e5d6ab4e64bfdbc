#include "media_hosts/webdav_media_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/media_host_exception.h"
#include "support/apache_webdav_peer.h"
#include "support/fake_nextcloud_server.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using testing::messageOf;

using testing::attachment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::quickHttp;
using testing::quiet;

// ---- Addresses derived from the folder ----

TEST(NextcloudShareApiAddresses, ServerBaseUserFolderAndOcsAddress) {
  struct Case {
    std::string folder;
    std::string serverBase;
    std::string userFolder;
  };
  for (const auto& [folder, serverBase, userFolder] : std::vector<Case>{
           {"https://h.example/cloud/remote.php/dav/files/u/Posts/", "https://h.example/cloud",
            "/Posts"},
           {"https://h.example/remote.php/webdav/", "https://h.example", "/"},
           {"https://h.example:8443/remote.php/webdav/My%20Media/x/", "https://h.example:8443",
            "/My Media/x"},
           {"https://h.example/remote.php/dav/files/u/", "https://h.example", "/"},
       }) {
    const Url url = *Url::parse(folder);
    EXPECT_EQ(NextcloudShareApi::serverBaseFor(url).toString(), serverBase) << folder;
    EXPECT_EQ(NextcloudShareApi::userFolderPathFor(url), userFolder) << folder;
  }
  const NextcloudShareApi api(quickHttp(),
                              *Url::parse("https://h.example/cloud/remote.php/dav/files/u/Posts/"),
                              "Basic x", NextcloudLinkStyle::download);
  EXPECT_EQ(api.ocsAddress(),
            "https://h.example/cloud/ocs/v2.php/apps/files_sharing/api/v1/shares?format=json");
  EXPECT_EQ(
      api.ocsAddress("a/b"),
      "https://h.example/cloud/ocs/v2.php/apps/files_sharing/api/v1/shares/a%2Fb?format=json");
}

TEST(NextcloudShareApiAddresses, ExpiryIsTheDayAfterTheFileIsNeeded) {
  // Two hours shortly before midnight UTC reach into tomorrow; one day more is asked for.
  EXPECT_EQ(
      NextcloudShareApi::expiryDate(*parseTimestamp("2024-12-31T23:30:00Z"), std::chrono::hours(2)),
      "2025-01-02");
  EXPECT_EQ(
      NextcloudShareApi::expiryDate(*parseTimestamp("2024-03-05T08:00:00Z"), std::chrono::hours(1)),
      "2024-03-06");
}

TEST(WebDavMediaHostSettings, APlainServerNeedsATemplate) {
  const MediaHostSettings settings{
      {"webdavUrl", "https://dav.example/files"}, {"username", "u"}, {"password", "p"}};
  EXPECT_EQ(messageOf([&] { WebDavMediaHost host(settings, quickHttp(), quiet()); }),
            "This WebDAV server is not Nextcloud/ownCloud, so TOLVARA cannot create public links "
            "on it: fill in \"Public URL template\" (for example "
            "https://files.example.com/tolvara/{name})");
  EXPECT_EQ(messageOf([&] {
              WebDavMediaHost host({{"webdavUrl", "https://dav.example/"}, {"username", "u"}},
                                   quickHttp(), quiet());
            }),
            "Fill in \"App password\" in the media host settings");
  const WebDavMediaHost nextcloud(
      {{"webdavUrl", "cloud.example/remote.php/webdav"}, {"username", "u"}, {"password", "p"}},
      quickHttp(), quiet());
  EXPECT_TRUE(nextcloud.nextcloudMode());
  EXPECT_EQ(nextcloud.name(), "Nextcloud");
  EXPECT_EQ(nextcloud.folder().toString(), "https://cloud.example/remote.php/webdav/");
}

// ---- Against Apache's mod_dav (a plain WebDAV server) ----

class WebDavAgainstApache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { peer_ = new testing::ApacheWebDavPeer("poster", "app pass:1"); }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  WebDavMediaHost host(const std::string& folder, const std::string& password = "app pass:1") {
    return WebDavMediaHost(
        {{"webdavUrl", peer_->url("/dav/" + folder)},
         {"username", "poster"},
         {"password", password},
         {"publicUrlTemplate", peer_->url("/public/" + folder + "/{name}")}},
        http_, MediaHostOptions{.log = log_.logger("media.webdav"), .delay = pauses_.delay()});
  }

  static testing::ApacheWebDavPeer* peer_;
  TolvaraHttp http_ = quickHttp();
  testing::LogRecorder log_;
  testing::RecordedPauses pauses_;
};

testing::ApacheWebDavPeer* WebDavAgainstApache::peer_ = nullptr;

TEST_F(WebDavAgainstApache, UploadCreatesTheMissingFolderAndDeleteRemovesTheFile) {
  auto dav = host("fresh");
  const HostedMedia hosted = dav.upload(attachment("image/png", "p.png"), "PNG bytes");

  EXPECT_EQ(hosted.hostId, "webdav");
  EXPECT_THAT(hosted.url, MatchesRegex(".*/public/fresh/[0-9a-f]{32}\\.png"));
  EXPECT_EQ(http_.get(hosted.url).bodyBytes, "PNG bytes");  // public, no login
  const std::string name = hosted.url.substr(hosted.url.rfind('/') + 1);
  EXPECT_EQ(hosted.handle, (Json{{"file", peer_->url("/dav/fresh/" + name)}}.dump()));
  EXPECT_THAT(peer_->accessLog(),
              HasSubstr("PUT /dav/fresh/" + name + " 409\nMKCOL /dav/fresh/ 201\nPUT /dav/fresh/" +
                        name + " 201"));

  dav.delete_(hosted);
  EXPECT_FALSE(std::filesystem::exists(peer_->root() / "fresh" / name));
  EXPECT_NO_THROW(dav.delete_(hosted));  // 404 counts as deleted
}

TEST_F(WebDavAgainstApache, AFileOnDiskArrivesByteForByte) {
  const testing::TempFolder folder;
  const std::string content = testing::binaryContent(700'000);
  folder.write("v.mp4", content);
  auto dav = host("streamed");
  const HostedMedia hosted = dav.uploadFile(attachment("video/mp4", "v.mp4"), folder / "v.mp4");
  EXPECT_EQ(http_.download(hosted.url), content);
  const std::string name = hosted.url.substr(hosted.url.rfind('/') + 1);
  // The first PUT found no folder; the second one read the file again from its first byte.
  EXPECT_THAT(peer_->accessLog(), HasSubstr("PUT /dav/streamed/" + name + " 409\nMKCOL "));
  dav.delete_(hosted);
}

TEST_F(WebDavAgainstApache, AFolderWhoseParentIsMissingIsNamed) {
  auto dav = host("no/such");
  EXPECT_THAT(messageOf([&] { (void)dav.upload(attachment("image/png"), "x"); }),
              MatchesRegex("Could not create the folder http://127\\.0\\.0\\.1:[0-9]+/dav/no/such/ "
                           "\\(HTTP 409\\): the folder http://.*/dav/no/such/ does not exist"));
}

TEST_F(WebDavAgainstApache, AWrongPasswordIsNamed) {
  auto dav = host("fresh", "wrong");
  try {
    (void)dav.upload(attachment("image/png"), "x");
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_EQ(failure.message(),
              "Could not upload the file (HTTP 401): username or app password is wrong");
    EXPECT_FALSE(failure.retryable());
  }
}

TEST_F(WebDavAgainstApache, VerifyOpensThePublicLinkAndCleansUp) {
  auto dav = host("checked");
  EXPECT_NO_THROW(dav.verify());
  EXPECT_TRUE(std::filesystem::is_empty(peer_->root() / "checked"));

  auto wrongTemplate = WebDavMediaHost({{"webdavUrl", peer_->url("/dav/checked")},
                                        {"username", "poster"},
                                        {"password", "app pass:1"},
                                        {"publicUrlTemplate", peer_->url("/nowhere/{name}")}},
                                       http_, MediaHostOptions{.log = Logger("media.webdav")});
  EXPECT_THAT(messageOf([&] { wrongTemplate.verify(); }),
              MatchesRegex("Upload works, but the public link .*/nowhere/[0-9a-f]{32}\\.txt "
                           "answered HTTP 404\\. Check the public URL template\\."));
  EXPECT_TRUE(std::filesystem::is_empty(peer_->root() / "checked"));
}

TEST_F(WebDavAgainstApache, AHandleOutsideTheFolderIsRefused) {
  // The credentials go only to addresses inside the configured folder.
  auto dav = host("fresh");
  const std::string handle = Json{{"file", "https://elsewhere.example/dav/fresh/a"}}.dump();
  const HostedMedia foreign{.hostId = "webdav", .url = "https://x", .handle = handle};
  EXPECT_THAT(messageOf([&] { dav.delete_(foreign); }), HasSubstr("Unrecognised delete handle: "));
  EXPECT_EQ(messageOf([&] { dav.delete_({.hostId = "webdav", .handle = "not json"}); }),
            "Unrecognised delete handle: not json");
  EXPECT_NO_THROW(dav.delete_({.hostId = "webdav", .url = "https://x"}));
}

// ---- Against a Nextcloud (faithful local fake of its DAV and share API) ----

class WebDavAgainstNextcloud : public ::testing::Test {
 protected:
  WebDavMediaHost host(const std::string& linkStyle = "") {
    return WebDavMediaHost(
        {{"webdavUrl", cloud_.davFolder("/Posts")},
         {"username", "u"},
         {"password", "app-pass"},
         {"linkStyle", linkStyle}},
        http_,
        MediaHostOptions{
            .clock = clock_.clock(), .log = log_.logger("media.webdav"), .delay = pauses_.delay()});
  }

  testing::FakeNextcloudServer cloud_{"/cloud", "u", "app-pass", {"/Posts"}};
  TolvaraHttp http_ = quickHttp();
  testing::ManualClock clock_{*parseTimestamp("2024-03-05T23:30:00Z")};
  testing::LogRecorder log_;
  testing::RecordedPauses pauses_;
};

TEST_F(WebDavAgainstNextcloud, UploadSharesTheFileAndDeleteRemovesShareAndFile) {
  auto nextcloud = host();
  const HostedMedia hosted =
      nextcloud.upload(attachment("video/mp4", "v.mp4"), "MP4", std::chrono::hours(2));

  ASSERT_EQ(cloud_.shares().size(), 1u);
  const auto share = cloud_.shares()[0];
  EXPECT_THAT(share.path, MatchesRegex("/Posts/[0-9a-f]{32}\\.mp4"));
  EXPECT_EQ(share.form.at("shareType"), "3");
  EXPECT_EQ(share.form.at("permissions"), "1");
  EXPECT_EQ(share.form.at("expireDate"), "2024-03-07");
  EXPECT_EQ(hosted.url, cloud_.url("/s/" + share.token + "/download"));
  EXPECT_EQ(http_.get(hosted.url).bodyBytes, "MP4");
  EXPECT_EQ(hosted.expiresAt, clock_.now() + std::chrono::hours(2));
  const Json handle = Json::parse(*hosted.handle);
  EXPECT_EQ(handle["share"], share.id);
  EXPECT_EQ(handle["file"], cloud_.davFolder(share.path));

  nextcloud.delete_(hosted);
  EXPECT_TRUE(cloud_.shares().empty());
  EXPECT_TRUE(cloud_.files().empty());
}

TEST_F(WebDavAgainstNextcloud, LinkStyles) {
  auto dav = host("DAV");
  const HostedMedia viaDav = dav.upload(attachment("image/png"), "png");
  EXPECT_EQ(viaDav.url, cloud_.url("/public.php/dav/files/" + cloud_.shares().back().token));
  EXPECT_EQ(http_.get(viaDav.url).bodyBytes, "png");
  EXPECT_EQ(viaDav.expiresAt, std::nullopt);
  EXPECT_EQ(cloud_.shares().back().form.count("expireDate"), 0u);

  cloud_.answerWithoutToken();
  cloud_.answerUrlWithSlash();
  const HostedMedia fallback = dav.upload(attachment("image/png"), "png");
  EXPECT_THAT(fallback.url, MatchesRegex(".*/cloud/s/[^/]+/download"));
}

TEST_F(WebDavAgainstNextcloud, AFailedShareRemovesTheUploadedFile) {
  cloud_.failSharesWith(403, 403, "Public upload is not allowed");
  auto nextcloud = host();
  EXPECT_EQ(messageOf([&] { (void)nextcloud.upload(attachment("image/png"), "png"); }),
            "Could not create a public link (HTTP 403): Public upload is not allowed");
  EXPECT_TRUE(cloud_.files().empty());

  cloud_.failSharesWith(503, 503, "Maintenance mode");
  try {
    (void)nextcloud.upload(attachment("image/png"), "png");
    FAIL() << "no failure";
  } catch (const MediaHostException& failure) {
    EXPECT_TRUE(failure.retryable());
    EXPECT_EQ(failure.message(),
              "Nextcloud couldn't create a public link: its server answered HTTP 503 (Service "
              "Unavailable): Maintenance mode. This is a problem on your server's side; try again "
              "later or choose another media host in Settings.");
  }
  EXPECT_TRUE(cloud_.files().empty());
}

TEST_F(WebDavAgainstNextcloud, TheLegacyAddressSharesFromTheUsersRoot) {
  WebDavMediaHost nextcloud({{"webdavUrl", cloud_.url("/remote.php/webdav/")},
                             {"username", "u"},
                             {"password", "app-pass"}},
                            http_, quiet());
  const HostedMedia hosted = nextcloud.upload(attachment("image/png"), "png");
  ASSERT_EQ(cloud_.shares().size(), 1u);
  EXPECT_THAT(cloud_.shares()[0].path, MatchesRegex("/[0-9a-f]{32}\\.png"));
  EXPECT_EQ(http_.get(hosted.url).bodyBytes, "png");
  nextcloud.delete_(hosted);
  EXPECT_TRUE(cloud_.files().empty());
}

TEST_F(WebDavAgainstNextcloud, DeleteWithAShareAlreadyGoneStillDeletesTheFile) {
  auto nextcloud = host();
  const HostedMedia hosted = nextcloud.upload(attachment("image/png"), "png");
  Json handle = Json::parse(*hosted.handle);
  handle["share"] = "999";
  nextcloud.delete_({.hostId = "webdav", .url = hosted.url, .handle = handle.dump()});
  EXPECT_TRUE(cloud_.files().empty());
}

TEST_F(WebDavAgainstNextcloud, VerifyNeedsALinkThatOpensWithoutLogin) {
  auto nextcloud = host();
  EXPECT_NO_THROW(nextcloud.verify());
  EXPECT_TRUE(cloud_.files().empty());
  EXPECT_TRUE(cloud_.shares().empty());
}

}  // namespace
}  // namespace tolvara
