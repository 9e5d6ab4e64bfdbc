#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "adapters/adapter_exception.h"
#include "adapters/pinterest/pinterest_fixture.h"
#include "util/base64.h"

namespace tolvara {
namespace {

using PinterestPublishTest = PinterestFixture;

TEST_F(PinterestPublishTest, OneImageCarriesItsAltTextACarouselDoesNot) {
  pinterest.with([](auto& s) { s.trialApp = false; });
  const ConnectResult connected = account();
  PostVariant single = post("  ");
  single.title = " Soup ";
  single.link = "https://example.com/soup";
  single.media = {media("a", "image/jpeg", "JPEG-A")};
  single.media[0].altText = " A bowl ";
  const PublishResult result = publish(single, connected);
  ASSERT_TRUE(result.success) << result.toString();
  const Json pin = pinterest.with([](auto& s) { return s.pins.back(); });
  EXPECT_EQ(pin.at("board_id"), "111");
  EXPECT_EQ(pin.at("title"), "Soup");
  EXPECT_FALSE(pin.contains("description"));  // blank text sends no description at all
  EXPECT_EQ(pin.at("link"), "https://example.com/soup");
  EXPECT_EQ(pin.at("alt_text"), "A bowl");
  EXPECT_EQ(pin.at("media_source"), (Json{{"source_type", "image_base64"},
                                          {"content_type", "image/jpeg"},
                                          {"data", base64Encode("JPEG-A")}}));
  EXPECT_EQ(result.remoteUrl,
            pinterest.production() + "/pin/" + pin.at("id").get<std::string>() + "/");

  PostVariant carousel = post("Two");
  carousel.media = {single.media[0], media("b", "image/png", "PNG-B")};
  carousel.extra = Json{{"pinterestBoardId", " 222 "}, {"pinterestBoardSectionId", "77"}};
  ASSERT_TRUE(publish(carousel, connected).success);
  const Json second = pinterest.with([](auto& s) { return s.pins.back(); });
  EXPECT_EQ(second.at("board_id"), "222");
  EXPECT_EQ(second.at("board_section_id"), "77");
  EXPECT_FALSE(second.contains("alt_text"));
  EXPECT_EQ(second.at("media_source").at("items").size(), 2u);
}

TEST_F(PinterestPublishTest, AVideoIsStreamedToStorageAndWaitedFor) {
  pinterest.with([](auto& s) {
    s.trialApp = false;
    s.processingPolls = 2;
  });
  const ConnectResult connected = account();
  PostVariant video = post("Clip");
  video.media = {media("v", "video/mp4", std::string(300'000, 'v'))};
  const PublishResult result = publish(video, connected);
  ASSERT_TRUE(result.success) << result.toString();
  const Json pin = pinterest.with([](auto& s) { return s.pins.back(); });
  EXPECT_EQ(pin.at("media_source").at("source_type"), "video_id");
  EXPECT_EQ(pin.at("media_source").at("cover_image_key_frame_time"), 1);
  EXPECT_FALSE(pin.at("media_source").contains("cover_image_url"));
  EXPECT_EQ(pinterest.with([](auto& s) { return s.uploads; }),
            std::vector<std::string>{std::string(300'000, 'v')});

  video.extra = Json{{"pinterestCoverImageUrl", " https://example.com/c.jpg "}};
  ASSERT_TRUE(publish(video, connected).success);
  const Json covered = pinterest.with([](auto& s) { return s.pins.back(); });
  EXPECT_EQ(covered.at("media_source").at("cover_image_url"), "https://example.com/c.jpg");
  EXPECT_FALSE(covered.at("media_source").contains("cover_image_key_frame_time"));

  pinterest.with([](auto& s) { s.videoFails = true; });
  const PublishResult failed = publish(video, connected);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(failed.error->message,
            "Pinterest could not process the video (use MP4, H.264/H.265, 4 seconds to 5 "
            "minutes)");
}

TEST_F(PinterestPublishTest, RefusalsBeforeAnyRequest) {
  const ConnectResult connected = account();
  std::vector<MediaAttachment> six;
  for (int i = 0; i < 6; ++i) six.push_back(media("p" + std::to_string(i), "image/png", "P"));
  PostVariant many = post("x");
  many.media = six;
  PostVariant mixed = post("x");
  mixed.media = {six[0], media("v", "video/mp4", "V")};
  PostVariant none = post("x");
  PostVariant gif = post("x");
  gif.media = {media("g", "image/gif", "GIF")};
  const std::vector<std::pair<PostVariant, std::string>> cases{
      {many, "6 images; a Pinterest carousel holds at most 5"},
      {mixed, "Pinterest cannot mix images and video in one Pin"},
      {none, "Every Pin needs an image or a video"},
      {gif, "g is image/gif; Pinterest only accepts JPEG or PNG uploads"},
  };
  for (const auto& [variant, message] : cases) {
    const PublishResult result = publish(variant, connected);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->message, message);
  }
  ConnectResult sandbox = account("sandbox");
  PostVariant video = post("x");
  video.media = {media("v", "video/mp4", "V")};
  EXPECT_EQ(publish(video, sandbox).error->message,
            "Pinterest's API Sandbox (Trial access) cannot make video Pins. Post a photo, or get "
            "Standard access for video Pins.");

  clock.advance(std::chrono::hours(24 * 31));
  PostVariant photo = post("x");
  photo.media = {six[0]};
  EXPECT_EQ(publish(photo, connected).error->message,
            "Your Pinterest sign-in has expired (it lapses 60 days after its last renewal). "
            "Reconnect Pinterest in Accounts.");
  sandbox.account.config["authMethod"] = "token";
  EXPECT_EQ(
      publish(photo, sandbox)
          .error->message.rfind("Your Pinterest sandbox token has run out (they last 30 days).", 0),
      0u);
  EXPECT_EQ(pinterest.with([](auto& s) { return s.pinCreates; }), 0);
}

// An image over Pinterest's 20 MB limit is refused from its size on disk: no image of the Pin is
// read into memory and nothing is sent.
TEST_F(PinterestPublishTest, AnImageOverTheLimitIsRefusedWithoutBeingRead) {
  pinterest.with([](auto& s) { s.trialApp = false; });
  const ConnectResult connected = account();
  // A sparse file: its size costs no disk and no memory unless it is read.
  const auto large = [this](const std::string& id, std::int64_t size) {
    { std::ofstream out(folder / id, std::ios::binary); }
    std::filesystem::resize_file(folder / id, static_cast<std::uintmax_t>(size));
    MediaAttachment m;
    m.id = id;
    m.path = id;
    m.mimeType = "image/jpeg";
    m.sizeBytes = 1000;  // what the library noted; the file on disk decides
    m.fileName = id + ".jpg";
    return m;
  };
  struct Case {
    std::string name;
    std::vector<MediaAttachment> images;
    std::string message;
  } const cases[] = {
      {"one image a byte over",
       {large("huge", 20'971'521)},
       "huge.jpg is larger than Pinterest's 20 MB limit"},
      {"the last image of a carousel",
       {media("a", "image/png", "PNG-A"), media("b", "image/png", "PNG-B"),
        large("vast", 2LL * 1024 * 1024 * 1024)},
       "vast.jpg is larger than Pinterest's 20 MB limit"},
  };
  for (const auto& c : cases) {
    reads.clear();
    PostVariant photo = post("x");
    photo.media = c.images;
    const PublishResult result = publish(photo, connected);
    ASSERT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.error->kind, PublishErrorKind::validation) << c.name;
    EXPECT_EQ(result.error->message, c.message) << c.name;
    EXPECT_TRUE(reads.empty()) << c.name;
  }
  EXPECT_EQ(pinterest.with([](auto& s) { return s.pinCreates; }), 0);
}

TEST_F(PinterestPublishTest, ATrialAppInProductionIsToldToMoveToTheSandbox) {
  const ConnectResult connected = account();
  PostVariant photo = post("x");
  photo.media = {media("a", "image/png", "P")};
  ConnectResult trial = connected;
  trial.account.config["accessLevel"] = "trial";
  const PublishResult refused = publish(photo, trial);
  ASSERT_FALSE(refused.success);
  EXPECT_EQ(refused.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(refused.error->statusCode, 403);
  EXPECT_EQ(
      refused.error->message.rfind("Creating the Pin: your Pinterest app has Trial access", 0), 0u);
  const PublishResult standard = publish(photo, connected);
  EXPECT_EQ(standard.error->kind, PublishErrorKind::configuration);
}

TEST_F(PinterestPublishTest, ALostPinAnswerEndsUnconfirmedAndIsSentOnce) {
  pinterest.with([](auto& s) {
    s.trialApp = false;
    s.slowPins = true;
  });
  const ConnectResult connected = account();
  PostVariant photo = post("x");
  photo.media = {media("a", "image/png", "P")};
  const PublishResult result = publish(photo, connected, std::chrono::milliseconds(300));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(result.error->message.find("This Pin was not created"), std::string::npos);
  ASSERT_TRUE(pinterest.pinArrived().waitOpen());
  EXPECT_EQ(pinterest.with([](auto& s) { return s.pinCreates; }), 1);
}

TEST_F(PinterestPublishTest, AnUploadCutOffMidwayIsNeverSentAgain) {
  // The server reads the whole request and drops the connection: the Pin may exist.
  testing::ResettingTcpServer resetting;
  PinterestAdapter cut{PinterestAdapterSettings{
      .hosts =
          PinterestHosts{
              .api = resetting.url(""), .sandbox = resetting.url(""), .web = resetting.url("")},
      .clock = clock.clock()}};
  ConnectResult connected = account();
  PostVariant photo = post("x");
  photo.media = {media("a", "image/png", std::string(200'000, 'p'))};
  auto context = makeContext();
  const PublishResult result = cut.publish(photo, connected.account, connected.secrets, *context);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_EQ(resetting.requestsRead(), 1);
}

PublishError mapped(int status, const Json& body, std::map<std::string, std::string> headers = {},
                    bool trial = true, bool video = false) {
  TolvaraResponse response;
  response.statusCode = status;
  response.url = "https://api.pinterest.com/v5/pins";
  response.bodyBytes = body.dump();
  for (auto& [k, v] : headers) response.headers[k] = v;
  return PinterestApi::mapFailure(HttpFailure(response), "Creating the Pin", trial, video);
}

TEST(PinterestApiTest, FailuresAreWordedByPinterestsCodesThenStatus) {
  using K = PublishErrorKind;
  const PublishError unapproved = mapped(401, Json{{"code", 3}}, {}, true, true);
  EXPECT_EQ(unapproved.kind, K::configuration);
  EXPECT_EQ(unapproved.message.rfind("Your Pinterest developer app is not approved yet", 0), 0u);
  EXPECT_NE(mapped(401, Json{{"message", "x"}}, {}, true, true).message.find("cover image"),
            std::string::npos);
  const PublishError scope = mapped(403, Json{{"message", "Missing scope pins:write"}});
  EXPECT_EQ(scope.kind, K::auth);
  EXPECT_TRUE(scope.notAllowed);
  EXPECT_EQ(mapped(403, Json{{"message", "Nope"}}).kind, K::platform);
  const PublishError limited = mapped(429, Json::object(), {{"x-ratelimit-reset", "30, 60"}});
  EXPECT_EQ(limited.kind, K::quota);
  EXPECT_EQ(limited.retryAfter, std::chrono::seconds(30));
  EXPECT_EQ(limited.message, "Creating the Pin: Pinterest rate limit reached (HTTP 429)");
  // The reset is read without overflow: a negative or far-off one asks for no wait at all.
  struct Reset {
    std::string header;
    std::optional<std::chrono::microseconds> wait;
  } const resets[] = {{"0", std::chrono::seconds(0)},
                      {"86400", std::chrono::hours(24)},
                      {"86401", std::nullopt},
                      {"-30", std::nullopt},
                      {"9223372036854775807", std::nullopt},
                      {"-9223372036854775808", std::nullopt},
                      {"99999999999999999999", std::nullopt},
                      {"soon", std::nullopt}};
  for (const auto& reset : resets) {
    EXPECT_EQ(mapped(429, Json::object(), {{"x-ratelimit-reset", reset.header}}).retryAfter,
              reset.wait)
        << reset.header;
  }
  const PublishError trial = mapped(400, Json{{"code", "29"}}, {}, false);
  EXPECT_EQ(trial.kind, K::configuration);
  EXPECT_NE(trial.message.find("Access level \"trial\""), std::string::npos);
  EXPECT_EQ(mapped(422, Json{{"message", "Bad link"}}).message,
            "Creating the Pin: Pinterest rejected the Pin (Bad link)");
  EXPECT_EQ(mapped(503, Json::object()).kind, K::network);
}

}  // namespace
}  // namespace tolvara
