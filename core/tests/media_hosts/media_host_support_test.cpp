#include "media_hosts/media_host_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media_host_test_kit.h"
#include "media_hosts/host_http_failure.h"
#include "media_hosts/manual_link_media_host.h"
#include "media_hosts/media_host_exception.h"

namespace tolvara {
namespace {

using testing::messageOf;

using testing::attachment;

TolvaraResponse answer(int status, std::string body) {
  return TolvaraResponse{.statusCode = status,
                         .headers = {},
                         .bodyBytes = std::move(body),
                         .url = "https://files.example/api"};
}

TEST(MediaHostSupport, ExtensionFromTypeThenNameThenTable) {
  struct Case {
    std::string mime;
    std::optional<std::string> fileName;
    std::string path;
    std::string extension;
  };
  for (const auto& [mime, fileName, path, extension] : std::vector<Case>{
           {"IMAGE/JPEG", "x.png", "p", ".jpg"},
           {"application/octet-stream", "clip.MOV", "p", ".mov"},
           {"application/octet-stream", std::nullopt, "media/dir.v2/clip.Webm", ".webm"},
           {"application/octet-stream", "archive.tar.toolong", "p", ""},
           {"application/pdf", "no-extension", "p", ".pdf"},
           {"application/x-unknown", "dots.in.dir/", "p", ""},
           {"text/plain", std::nullopt, "p", ".txt"},
       }) {
    EXPECT_EQ(extensionFor(attachment(mime, fileName, path)), extension) << mime;
  }
  EXPECT_THAT(randomObjectName(attachment("image/png")),
              ::testing::MatchesRegex("[0-9a-f]{32}\\.png"));
  EXPECT_NE(defaultObjectId(), defaultObjectId());
}

TEST(MediaHostSupport, SizeCheckAcceptsExactlyTheLimit) {
  testing::StubHost host("catbox", "Catbox", 200'000'000);
  EXPECT_NO_THROW(checkSize(host, attachment("video/mp4", "v.mp4"), 200'000'000));
  EXPECT_EQ(messageOf([&] { checkSize(host, attachment("video/mp4", "v.mp4"), 200'000'001); }),
            "v.mp4 is 200.0 MB; Catbox accepts at most 200.0 MB");
  EXPECT_EQ(messageOf([&] { checkSize(host, attachment("video/mp4"), 300'000'000); }),
            "This file is 300.0 MB; Catbox accepts at most 200.0 MB");
}

TEST(MediaHostSupport, SettingsReaders) {
  const MediaHostSettings settings{{"a", "  value "}, {"blank", " \t"}};
  EXPECT_EQ(configValue(settings, "a"), "value");
  EXPECT_EQ(configValue(settings, "blank"), std::nullopt);
  EXPECT_EQ(configValue(settings, "missing"), std::nullopt);
  EXPECT_EQ(messageOf([&] { (void)requireConfig(settings, "blank", "Bucket", "s3"); }),
            "Fill in \"Bucket\" in the media host settings");

  EXPECT_EQ(parseUserUrl("cloud.example/dav", "WebDAV folder URL", "webdav").toString(),
            "https://cloud.example/dav");
  EXPECT_EQ(parseUserUrl("http://127.0.0.1:9000", "Endpoint", "s3").port, 9000);
  for (const std::string bad : {"ftp://x.example", "https://", "http://:80/x", "https://a b:x/"}) {
    EXPECT_EQ(messageOf([&] { (void)parseUserUrl(bad, "Endpoint", "s3"); }),
              "\"Endpoint\" is not a valid web address: " + bad);
  }
  EXPECT_EQ(basicAuth("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(basicAuth("\xC3\xBC", ""), "Basic w7w6");
}

TEST(MediaHostSupport, ProbeFile) {
  EXPECT_EQ(probeBytes(), "TOLVARA media host test");
  EXPECT_EQ(probeBytes().size(), 23u);
  EXPECT_EQ(probeAttachment().id, "tolvara-probe");
  EXPECT_EQ(probeAttachment().fileName, "tolvara-probe.txt");
  EXPECT_EQ(probeAttachment().sizeBytes, 23);
  EXPECT_EQ(extensionFor(probeAttachment()), ".txt");
}

TEST(MediaHostSupport, TransientStatuses) {
  for (int status : {500, 502, 503, 504, 520, 599})
    EXPECT_TRUE(isTransientStatus(status)) << status;
  for (int status : {200, 404, 429, 501, 505, 507, 600}) {
    EXPECT_FALSE(isTransientStatus(status)) << status;
  }
}

TEST(MediaHostException, TextFormAndPublishError) {
  const MediaHostException retryable("Timed out", "s3", "timeout after 60 s", true);
  EXPECT_STREQ(retryable.what(), "MediaHostException(s3: Timed out)");
  EXPECT_EQ(retryable.toPublishError().kind, PublishErrorKind::network);
  EXPECT_EQ(retryable.toPublishError().raw, "timeout after 60 s");
  EXPECT_TRUE(retryable.toPublishError().retryable);
  const MediaHostException settings("Fill in", "s3");
  EXPECT_EQ(settings.toPublishError().kind, PublishErrorKind::configuration);
  EXPECT_FALSE(settings.toPublishError().retryable);
}

// ---- The failure sentences ----

TEST(HostHttpFailure, SentenceByStatusClass) {
  struct Case {
    int status;
    std::string body;
    HostFailureOptions options;
    std::string sentence;
  };
  for (const auto& [status, body, options, sentence] : std::vector<Case>{
           {503,
            "",
            {},
            "Catbox couldn't store the file: its server answered HTTP 503 (Service "
            "Unavailable). This is a problem on Catbox's side; try again later or "
            "choose another media host in Settings."},
           {500,
            "Oops...",
            {.side = "your server's"},
            "Catbox couldn't store the file: its server answered HTTP 500 (Internal Server "
            "Error): Oops. This is a problem on your server's side; try again later or choose "
            "another media host in Settings."},
           {413,
            "",
            {},
            "Catbox refused to store the file: it answered HTTP 413 (Content Too "
            "Large). The file is too large for Catbox."},
           {429,
            "",
            {.action = "delete x.jpg"},
            "Catbox refused to delete x.jpg: it answered HTTP 429 (Too Many Requests). Catbox "
            "is limiting uploads right now; wait a few minutes before trying again."},
           {418,
            "I'm a teapot.",
            {},
            "Catbox refused to store the file: it answered HTTP 418: I'm a teapot. Trying again "
            "unchanged won't help; check the file's type and size and the media host settings."},
           {404,
            "Not Found",
            {},
            "Catbox refused to store the file: it answered HTTP 404 (Not Found). Trying again "
            "unchanged won't help; check the file's type and size and the media host settings."},
           {530,
            "<!doctype html><p>down",
            {},
            "Catbox couldn't store the file: its server answered HTTP 530 with an error page. "
            "This is a problem on Catbox's side; try again later or choose another media host in "
            "Settings."},
           {302,
            "moved",
            {.detail = "  see elsewhere.. "},
            "Catbox couldn't store the file: it answered HTTP 302: see elsewhere."},
       }) {
    EXPECT_EQ(hostHttpFailure("Catbox", answer(status, body), options), sentence) << status;
  }
}

TEST(HostHttpFailure, ReasonFromTheErrorPagesTitle) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> reason;
  };
  for (const auto& [status, body, reason] : std::vector<Case>{
           {502, "<html><head><title>Error 502: Bad gateway</title></head></html>", "Bad gateway"},
           {502, "<html><title>502</title></html>", "Bad Gateway"},
           {503, "<!DOCTYPE html><title>HTTP 503 \xE2\x80\x94 Maintenance</title>", "Maintenance"},
           {503, "<html><title>5034 reasons</title></html>", "5034 reasons"},
           {522, "<html><title>example.com | 522: Connection timed out</title></html>",
            "example.com | 522: Connection timed out"},
           {599, "plain", std::nullopt},
           {524, "", "A Timeout Occurred"},
       }) {
    EXPECT_EQ(statusReason(answer(status, body)), reason) << body;
  }
}

TEST(HostHttpFailure, HtmlDetectionTitlesAndEntities) {
  EXPECT_TRUE(looksLikeHtml("  \n<!DOCTYPE html><p>"));
  EXPECT_TRUE(looksLikeHtml("<HTML>"));
  EXPECT_TRUE(looksLikeHtml("<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC>"));
  EXPECT_FALSE(looksLikeHtml("<?xml version=\"1.0\"?><Error><Code>x</Code></Error>"));
  EXPECT_FALSE(looksLikeHtml("<p>fragment</p>"));
  EXPECT_FALSE(looksLikeHtml("<?xml version=\"1.0\"?>" + std::string(600, ' ') + "<html>"));

  EXPECT_EQ(htmlTitle("<title lang=\"en\">\n  A &amp;\tB </title >"), "A & B");
  EXPECT_EQ(htmlTitle("<titlex>no</titlex>"), std::nullopt);
  EXPECT_EQ(htmlTitle("<title> </title>"), std::nullopt);
  EXPECT_EQ(htmlTitle("<title>unclosed"), std::nullopt);

  EXPECT_EQ(decodeHtmlEntities("&lt;&#65;&#x42;&nbsp;&mdash;&unknown;&#0;&#xD800;&#1114112;&amp"),
            "<AB \xE2\x80\x94&unknown;&#0;&#xD800;&#1114112;&amp");
  EXPECT_EQ(decodeHtmlEntities("a & b; &#12345678;"), "a & b; &#12345678;");

  EXPECT_EQ(bodySnippet(answer(500, "<html><head></head></html>")), "an error page");
  const std::string longBody(250, 'x');
  EXPECT_EQ(bodySnippet(answer(500, longBody)), std::string(200, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(clipText(std::string(200, 'y')), std::string(200, 'y'));
}

}  // namespace
}  // namespace tolvara
