#include <gtest/gtest.h>

#include <mutex>

#include "adapters/linkedin/linkedin_api.h"
#include "adapters/linkedin/little_text.h"
#include "linkedin_fixture.h"

namespace tolvara {
namespace {

TEST(LittleTextTest, EscapesReservedCharactersAndKeepsHashtags) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"plain text", "plain text"},
      {"(a) [b] {c} <d>", "\\(a\\) \\[b\\] \\{c\\} \\<d\\>"},
      {"@rin | ~x~ *b* \\", "\\@rin \\| \\~x\\~ \\*b\\* \\\\"},
      {"#launch day", "#launch day"},
      {"C# and x#y", "C\\# and x\\#y"},  // glued to a word: no hashtag
      {"#tag_more", "#tag\\_more"},      // the hashtag ends before the underscore
      {"(#tag)", "\\(#tag\\)"},
      {"#東京 #café", "#東京 #café"},  // letters of every script
      {"\\#not", "\\\\\\#not"},        // after a backslash: no hashtag
      {"# alone", "\\# alone"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LittleText::escape(c.text), c.escaped) << c.text;
}

TEST(LinkedInApiTest, UnquotesEtagsAndCountsToUtcMidnight) {
  EXPECT_EQ(LinkedInApi::unquotedEtag(" \"abc\" "), "abc");
  EXPECT_EQ(LinkedInApi::unquotedEtag("\""), "\"");
  EXPECT_EQ(LinkedInApi::unquotedEtag("abc"), "abc");
  EXPECT_EQ(LinkedInApi::untilNextUtcMidnight(*parseTimestamp("2026-03-05T23:59:30Z")),
            std::chrono::seconds(30));
  EXPECT_EQ(LinkedInApi::untilNextUtcMidnight(*parseTimestamp("2026-03-05T00:00:00Z")),
            std::chrono::hours(24));
}

HttpFailure linkedInAnswer(int status, const Json& body,
                           std::map<std::string, std::string> headers = {}) {
  return HttpFailure(TolvaraResponse{.statusCode = status,
                                     .headers = std::move(headers),
                                     .bodyBytes = body.dump(),
                                     .url = "https://api.linkedin.com/rest/posts"});
}

TEST(LinkedInApiTest, MapsLinkedInsErrorAnswers) {
  const Timestamp now = *parseTimestamp("2026-03-05T23:59:30Z");
  const Json inputErrors{{"message", "Validation failed"},
                         {"errorDetails",
                          {{"inputErrors",
                            {{{"code", "INVALID_VALUE"}, {"description", "commentary too long"}},
                             {{"description", "Validation failed"}}}}}}};
  const struct {
    const char* name;
    int status;
    Json body;
    std::map<std::string, std::string> headers;
    PublishErrorKind kind;
    bool retryable;
    std::string message;
    std::optional<std::chrono::microseconds> wait;
    bool notAllowed;
  } cases[] = {
      {"expired",
       401,
       Json{{"message", "Invalid access token"}},
       {},
       PublishErrorKind::auth,
       false,
       "LinkedIn no longer accepts this sign-in: Invalid access token. Reconnect LinkedIn in "
       "Accounts (LinkedIn tokens expire after 60 days and cannot be renewed automatically).",
       std::nullopt,
       false},
      {"refused, even when it says duplicate",
       403,
       Json{{"message", "duplicate denied"}},
       {},
       PublishErrorKind::auth,
       false,
       "Creating the post: LinkedIn refused access: duplicate denied. Check that your developer "
       "app has the \"Share on LinkedIn\" product (w_member_social) and reconnect LinkedIn.",
       std::nullopt,
       true},
      {"limit without Retry-After",
       429,
       Json::object(),
       {},
       PublishErrorKind::quota,
       true,
       "LinkedIn daily limit reached; it resets at midnight UTC",
       std::chrono::seconds(30),
       false},
      {"limit with Retry-After",
       429,
       Json::object(),
       {{"retry-after", "120"}},
       PublishErrorKind::quota,
       true,
       "LinkedIn daily limit reached; it resets at midnight UTC",
       std::chrono::seconds(120),
       false},
      {"limit by code",
       400,
       Json{{"code", "TOO_MANY_REQUESTS"}},
       {},
       PublishErrorKind::quota,
       true,
       "LinkedIn daily limit reached; it resets at midnight UTC",
       std::chrono::seconds(30),
       false},
      {"version gone",
       426,
       Json{{"message", "Requested version 202401 is not active"}},
       {},
       PublishErrorKind::configuration,
       false,
       "LinkedIn no longer supports the API version this account uses: Requested version "
       "202401 is not active. Edit the account and set a newer \"LinkedIn API version\" "
       "(format YYYYMM).",
       std::nullopt,
       false},
      {"version not active on a 400",
       400,
       Json{{"message", "Version 202401 is not active"}},
       {},
       PublishErrorKind::configuration,
       false,
       "LinkedIn no longer supports the API version this account uses: Version 202401 is not "
       "active. Edit the account and set a newer \"LinkedIn API version\" (format YYYYMM).",
       std::nullopt,
       false},
      {"duplicate",
       422,
       Json{{"message", "Content is a duplicate of urn:li:share:1"}},
       {},
       PublishErrorKind::validation,
       false,
       "LinkedIn rejected this as a duplicate of a recent post. Change the text and try again.",
       std::nullopt,
       false},
      {"media not ready",
       400,
       Json{{"code", "MEDIA_ASSET_WAITING_UPLOAD"}},
       {},
       PublishErrorKind::network,
       true,
       "LinkedIn is still processing the media; try again in a minute",
       std::chrono::seconds(60),
       false},
      {"conflict",
       409,
       Json::object(),
       {},
       PublishErrorKind::network,
       true,
       "Creating the post: LinkedIn reported a write conflict; retrying should help",
       std::nullopt,
       false},
      {"input errors",
       422,
       inputErrors,
       {},
       PublishErrorKind::validation,
       false,
       "Creating the post: LinkedIn rejected the request: Validation failed / commentary too "
       "long",
       std::nullopt,
       false},
      {"server trouble",
       500,
       Json{{"message", "Internal error"}},
       {},
       PublishErrorKind::network,
       true,
       "LinkedIn: HTTP 500 from api.linkedin.com: Internal error",
       std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    const PublishError error = LinkedInApi::mapFailure(linkedInAnswer(c.status, c.body, c.headers),
                                                       "Creating the post", now);
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(error.retryable, c.retryable) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    EXPECT_EQ(error.retryAfter, c.wait) << c.name;
    EXPECT_EQ(error.notAllowed, c.notAllowed) << c.name;
  }
  const PublishError version = LinkedInApi::mapFailure(
      linkedInAnswer(426, Json{{"message", "gone"}}), "Creating the post", now);
  EXPECT_FALSE(version.statusCode);
  EXPECT_FALSE(version.raw);
  const PublishError refused =
      LinkedInApi::mapFailure(linkedInAnswer(401, Json{{"message", "x"}}), "s", now);
  EXPECT_EQ(refused.statusCode, 401);
  EXPECT_NE(refused.raw->find("\"message\""), std::string::npos);
}

using LinkedInUploadTest = LinkedInFixture;

TEST_F(LinkedInUploadTest, ImagesStreamFromDiskWithTheTokenAndTheirType) {
  PostVariant v = post("Two photos");
  v.media = {photo("p1", " Harbour at dawn "), file("p2", "image/png", 5000, "  ")};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;

  const auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].receivedBytes, 3000);
  EXPECT_EQ(uploads[0].contentType, "image/jpeg");
  EXPECT_EQ(uploads[0].start, folder.read("p1").substr(0, 64));
  EXPECT_EQ(uploads[1].receivedBytes, 5000);
  EXPECT_EQ(uploads[1].contentType, "image/png");
  // Nothing was read into memory whole: every byte went from the file to the connection.
  EXPECT_TRUE(wholeReads.empty());

  const Json content = server.posts().at(0)["content"];
  ASSERT_TRUE(content.contains("multiImage"));
  const Json images = content["multiImage"]["images"];
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0], (Json{{"id", uploads[0].urn}, {"altText", "Harbour at dawn"}}));
  EXPECT_EQ(images[1], (Json{{"id", uploads[1].urn}}));
  EXPECT_TRUE(said("Uploading image 2 of 2"));
}

TEST_F(LinkedInUploadTest, AnUploadAddressNotLinkedInsOwnGetsNoFileAndNoToken) {
  // Another owner's server, on this machine under another name.
  std::mutex mutex;
  std::vector<std::string> reached;
  testing::LocalHttpServer elsewhere;
  elsewhere.server().set_pre_routing_handler([&](const httplib::Request& req,
                                                 httplib::Response& res) {
    std::lock_guard lock(mutex);
    reached.push_back(req.method + " " + req.path + " " + req.get_header_value("Authorization"));
    res.status = 201;
    return httplib::Server::HandlerResponse::Handled;
  });
  elsewhere.start();
  const std::string port = std::to_string(elsewhere.port());
  for (const std::string& address : std::vector<std::string>{
           "http://localhost:" + port + "/dms-uploads/image/1", "http://evil.example/up",
           "https://linkedin.com.evil.example/dms-uploads/image/1",
           "https://user:pw@www.linkedin.com/up", "ftp://www.linkedin.com/up",
           "//localhost:" + port + "/up", "javascript:alert(1)"}) {
    SCOPED_TRACE(address);
    server.queueAnswer(
        "POST", "images",
        {.status = 200,
         .body = Json{{"value", {{"uploadUrl", address}, {"image", "urn:li:image:D4E1"}}}}});
    PostVariant v = post("A photo");
    v.media = {photo("p1", "Harbour")};
    const PublishResult result = publish(v);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::platform);
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(result.error->message,
              "LinkedIn named an upload address that is not LinkedIn's own, so nothing was sent "
              "to it");
    EXPECT_EQ(result.toString().find(kToken), std::string::npos);
  }
  EXPECT_TRUE(reached.empty()) << reached.front();
  EXPECT_EQ(server.creates(), 0);
  for (const std::string& line : logs) EXPECT_EQ(line.find(kToken), std::string::npos) << line;

  // A video part goes nowhere else either.
  server.queueAnswer("POST", "videos initializeUpload",
                     {.status = 200,
                      .body = Json{{"value",
                                    {{"video", "urn:li:video:C5F1"},
                                     {"uploadInstructions",
                                      {{{"uploadUrl", "http://localhost:" + port + "/part"}}}}}}}});
  PostVariant clip = post("clip");
  clip.media = {file("v1", "video/mp4", 90'000)};
  EXPECT_FALSE(publish(clip).success);
  EXPECT_TRUE(reached.empty());
}

TEST_F(LinkedInUploadTest, VideoGoesInTheNamedPartsAndIsFinalizedWithTheirEtags) {
  server.configure([](auto& c) { c.videoPartBytes = 40'000; });
  PostVariant v = post("A clip");
  v.title = " Launch film ";
  v.media = {file("v1", "video/mp4", 100'000)};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;

  const auto uploads = server.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].declaredBytes, 100'000);
  EXPECT_EQ(uploads[0].partBytes, (std::vector<std::int64_t>{40'000, 40'000, 20'000}));
  EXPECT_EQ(uploads[0].start, folder.read("v1").substr(0, 64));
  EXPECT_TRUE(uploads[0].uploaded);
  EXPECT_TRUE(wholeReads.empty());
  EXPECT_TRUE(said("Uploading video part 3 of 3"));
  EXPECT_EQ(server.posts().at(0)["content"],
            (Json{{"media", {{"id", uploads[0].urn}, {"title", "Launch film"}}}}));
}

TEST_F(LinkedInUploadTest, OneInstructionWithoutRangeSendsTheWholeFileAndOpensNoPartSlot) {
  testing::LocalHttpServer parts;
  std::int64_t received = 0;
  std::string authorization = "unset";
  parts.server().Put("/part", [&](const httplib::Request& req, httplib::Response& res) {
    received = static_cast<std::int64_t>(req.body.size());
    authorization = req.get_header_value("Authorization");
    res.set_header("ETag", "\"whole\"");
  });
  parts.start();
  server.queueAnswer(
      "POST", "videos initializeUpload",
      {.status = 200,
       .body = Json{{"value",
                     {{"video", "urn:li:video:C5F1"},
                      {"uploadInstructions", {{{"uploadUrl", parts.url("/part")}}}}}}}});
  server.queueAnswer("POST", "videos finalizeUpload", {.status = 200, .body = Json::object()});
  server.queueAnswer("GET", "video status", {.status = 200, .body = Json{{"status", "AVAILABLE"}}});
  server.queueAnswer("POST", "/rest/posts",
                     {.status = 201, .headers = {{"x-restli-id", "urn:li:share:9"}}});
  PostVariant v = post("clip");
  v.media = {file("v1", "video/mp4", 90'000)};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(received, 90'000);
  EXPECT_EQ(authorization, "");  // the pre-signed address never sees the token
  EXPECT_FALSE(said("Uploading video part"));
  EXPECT_EQ(result.remoteUrl, server.base() + "/feed/update/urn:li:share:9/");
}

TEST_F(LinkedInUploadTest, VideoPartsMustBeAcknowledged) {
  testing::LocalHttpServer parts;
  parts.server().Put("/part",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  parts.start();
  server.queueAnswer(
      "POST", "videos initializeUpload",
      {.status = 200,
       .body = Json{{"value",
                     {{"video", "urn:li:video:C5F1"},
                      {"uploadInstructions", {{{"uploadUrl", parts.url("/part")}}}}}}}});
  PostVariant v = post("clip");
  v.media = {file("v1", "video/mp4", 90'000)};
  const PublishResult result = publish(v);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::platform);
  EXPECT_EQ(result.error->message, "LinkedIn did not acknowledge video part 1 (no ETag)");
  EXPECT_EQ(server.creates(), 0);
}

TEST_F(LinkedInUploadTest, WaitsForProcessingThenPosts) {
  server.configure([](auto& c) { c.processingPolls = 2; });
  PostVariant v = post("clip");
  v.media = {file("v1", "video/mp4", 90'000)};
  const PublishResult result = publish(v);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_EQ(sleeps, (std::vector<std::chrono::microseconds>{std::chrono::seconds(5),
                                                            std::chrono::seconds(5)}));
  EXPECT_EQ(server.statusChecks(), 3);
  EXPECT_TRUE(said("Waiting for LinkedIn to process the video"));
}

TEST_F(LinkedInUploadTest, ProcessingOutcomes) {
  {
    SCOPED_TRACE("LinkedIn could not process it");
    server.configure([](auto& c) { c.processingFails = true; });
    PostVariant v = post("clip");
    v.media = {file("v1", "video/mp4", 90'000)};
    const PublishResult result = publish(v);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, PublishErrorKind::validation);
    EXPECT_EQ(result.error->message,
              "LinkedIn could not process the video (Video codec is not supported)");
    EXPECT_EQ(server.creates(), 0);
  }
  {
    SCOPED_TRACE("a status check refused for another reason does not stop the post");
    server.configure([](auto& c) {
      c.processingFails = false;
      c.statusFailure = 404;
    });
    PostVariant v = post("clip");
    v.media = {file("v2", "video/mp4", 90'000)};
    EXPECT_TRUE(publish(v).success);
    EXPECT_TRUE(logged("Video status check returned HTTP 404; continuing without it"));
  }
  {
    SCOPED_TRACE("still processing after every check: the post is tried and LinkedIn says wait");
    server.configure([](auto& c) {
      c.statusFailure.reset();
      c.processingPolls = 100;
    });
    sleeps.clear();
    PostVariant v = post("clip");
    v.media = {file("v3", "video/mp4", 90'000)};
    const PublishResult result = publish(v);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(sleeps.size(), 18u);
    EXPECT_TRUE(logged("still processing after 18 checks; posting anyway"));
    EXPECT_EQ(result.error->kind, PublishErrorKind::network);
    EXPECT_TRUE(result.error->retryable);
    EXPECT_EQ(result.error->retryAfter, std::chrono::seconds(60));
  }
}

TEST_F(LinkedInUploadTest, VersionedHeadersGoOnEveryRestCall) {
  ConnectedAccount stale = memberAccount();
  stale.config["apiVersion"] = "202401";
  PostVariant v = post("hello");
  v.media = {photo("p1")};
  const PublishResult result = publish(v, stale);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::configuration);
  EXPECT_NE(result.error->message.find("set a newer \"LinkedIn API version\""), std::string::npos);
  EXPECT_TRUE(server.uploads().empty());

  server.configure([](auto& c) {
    c.videoPartBytes = 50'000;
    c.processingPolls = 1;
  });
  PostVariant clip = post("clip");
  clip.media = {file("v1", "video/mp4", 90'000)};
  ASSERT_TRUE(publish(clip).success);
  // The fake refuses any /rest/ call without the two headers; the status checks went through.
  EXPECT_EQ(server.statusChecks(), 2);
}

}  // namespace
}  // namespace tolvara
