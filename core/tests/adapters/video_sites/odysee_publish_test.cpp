#include <gtest/gtest.h>

#include <regex>

#include "adapters/video_sites/video_sites_fixture.h"
#include "model/audio_tags.h"

namespace tolvara {
namespace {

class OdyseePublishTest : public VideoSitesFixture {
 protected:
  OdyseePublishTest() {
    daemon.configure([](testing::FakeLbryConfig& c) { c.channels = {{"@Kites", "c1a2b3"}}; });
  }

  PublishResult publish(const PostVariant& variant, const ConnectedAccount& account) {
    auto context = makeContext();
    return odysee().publish(variant, account, {}, *context);
  }
};

TEST_F(OdyseePublishTest, TheDaemonPublishesTheFileFromItsPath) {
  PostVariant variant =
      post("About the kites.", {video("clip")}, {"#Kites", "Beach", "wind#y", "a", "b", "c"});
  variant.title = "Kites, over the Bay!";
  const PublishResult result =
      publish(variant, odyseeAccount(Json{{"channelId", "c1a2b3"}, {"channelName", "@Kites"}}));
  ASSERT_TRUE(result.success) << result.toString();

  const auto publishes = daemon.callsOf("publish");
  ASSERT_EQ(publishes.size(), 1u);
  const Json& p = publishes[0].params;
  std::vector<std::string> keys;
  for (const auto& item : p.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "bid", "file_path", "title", "description",
                                            "tags", "channel_id", "blocking"}));
  EXPECT_TRUE(std::regex_match(p.at("name").get<std::string>(),
                               std::regex("^kites-over-the-bay-[0-9a-f]{6}$")))
      << p.at("name");
  EXPECT_EQ(p.at("bid"), "0.001");
  EXPECT_EQ(p.at("file_path"), (folder / "clip").string());
  EXPECT_EQ(p.at("title"), "Kites, over the Bay!");
  EXPECT_EQ(p.at("description"), "About the kites.");
  EXPECT_EQ(p.at("tags"), (Json{"kites", "beach", "windy", "a", "b"}));
  EXPECT_EQ(p.at("channel_id"), "c1a2b3");
  EXPECT_EQ(p.at("blocking"), true);

  const auto claims = daemon.claims();
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(result.remoteId, claims[0].claimId);
  EXPECT_EQ(result.remoteUrl, "https://odysee.com/" + claims[0].name + ":" + claims[0].claimId);
  // The daemon reads the file itself: nothing of it was read into memory here.
  EXPECT_EQ(readsIntoMemory, 0);

  // No channel: no "channel_id"; the same title makes a new claim name.
  const PublishResult anonymous = publish(variant, odyseeAccount());
  ASSERT_TRUE(anonymous.success) << anonymous.toString();
  const auto again = daemon.callsOf("publish");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_FALSE(again[1].params.contains("channel_id"));
  EXPECT_NE(again[1].params.at("name"), again[0].params.at("name"));
}

TEST_F(OdyseePublishTest, ALostAnswerIsUnconfirmedAndNeverSentAgain) {
  publishTimeout = std::chrono::milliseconds(300);
  daemon.configure([](auto& c) { c.holdPublishAnswers = 1; });
  const PublishResult result = publish(post("Kites", {video("clip")}), odyseeAccount());
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(daemon.callsOf("publish").size(), 1u);
  EXPECT_EQ(daemon.claims().size(), 1u);
}

TEST_F(OdyseePublishTest, FailuresAreClassified) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeLbryConfig&)> change;
    ConnectedAccount account;
    PublishErrorKind kind;
    std::string message;
    bool retryable = false;
  };
  const Case cases[] = {
      {"too little LBC", [](auto& c) { c.balance = 0.0005; }, odyseeAccount(),
       PublishErrorKind::configuration,
       "The LBRY wallet has too little LBC for the deposit (0.001 LBC plus a small fee). Add LBC "
       "in the LBRY app and try again."},
      {"unknown channel", [](auto&) {}, odyseeAccount(Json{{"channelId", "gone"}}),
       PublishErrorKind::platform,
       "Odysee (LBRY SDK) refused the upload: Couldn't find channel with channel_id 'gone'."},
      {"daemon not running", [](auto&) {},
       odyseeAccount(
           Json{{"daemon", "http://127.0.0.1:" + std::to_string(testing::refusedPort())}}),
       PublishErrorKind::network, "The LBRY app is not running: open it and TOLVARA will retry",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.configure([](auto& config) { config.channels = {{"@Kites", "c1a2b3"}}; });
    daemon.configure(c.change);
    const PublishResult result = publish(post("Kites", {video("clip")}), c.account);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->kind, c.kind);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->retryable, c.retryable);
    EXPECT_FALSE(result.error->outcomeUnknown);
  }
  EXPECT_TRUE(daemon.claims().empty());

  const PublishResult noMedia = publish(post("Words"), odyseeAccount());
  EXPECT_EQ(noMedia.error->kind, PublishErrorKind::validation);
  EXPECT_EQ(noMedia.error->message, "Odysee needs a video, a picture or a sound file");
  const PublishResult handoff = publish(post("Kites", {video("clip")}), handoffAccount("odysee"));
  EXPECT_EQ(handoff.error->kind, PublishErrorKind::unsupported);
  EXPECT_EQ(handoff.error->message, "Odysee hand-off accounts are posted by you on odysee.com");
  // Only the two refusals the daemon answered; nothing was sent for the others.
  EXPECT_EQ(daemon.callsOf("publish").size(), 2u);
}

TEST_F(OdyseePublishTest, AnAnswerWithoutOutputsHasNoLink) {
  daemon.configure([](auto& c) { c.withoutOutputs = true; });
  const PublishResult result = publish(post("Kites", {video("clip")}), odyseeAccount());
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(result.remoteId, std::nullopt);
  EXPECT_EQ(result.remoteUrl, std::nullopt);
}

TEST_F(OdyseePublishTest, NamesTitlesAndDescriptions) {
  struct Slug {
    std::string title;
    std::string slug;
  } const slugs[] = {
      {"Hello, World!", "hello-world"},
      {"!!!", "video"},
      {std::string(100, 'a'), std::string(60, 'a')},
      {std::string(59, 'a') + " b", std::string(59, 'a')},
      {"Ärger über Öl – 2024", "ärger-über-öl-2024"},
      {"", "video"},
  };
  for (const auto& s : slugs) EXPECT_EQ(OdyseeAdapter::slugFor(s.title), s.slug) << s.title;

  struct Channel {
    std::string typed;
    std::string channel;
  } const channels[] = {
      {"https://odysee.com/@kites:c/first-video:7", "@kites"},
      {"@kites", "@kites"},
      {"kites", "@kites"},
      {"  ", ""},
      {"HTTPS://odysee.com/@kites", "@HTTPS"},  // the address is matched case-sensitively
  };
  for (const auto& c : channels) {
    EXPECT_EQ(OdyseeAdapter::normalizeChannel(c.typed), c.channel) << c.typed;
  }

  MediaAttachment song = video("song");
  song.mimeType = "audio/mpeg";
  song.audioTags =
      AudioTags{.title = "Wind", .artist = "The Kites", .album = "Shore", .year = 2024};
  const PostVariant tagged = post("", {song});
  EXPECT_EQ(OdyseeAdapter::odyseeTitle(tagged), "The Kites – Wind");
  EXPECT_EQ(OdyseeAdapter::odyseeDescription(tagged), "The Kites – Wind (Shore, 2024)");
  PostVariant titled = tagged;
  titled.title = "My title";
  titled.text = "Mine";
  EXPECT_EQ(OdyseeAdapter::odyseeTitle(titled), "My title");
  EXPECT_EQ(OdyseeAdapter::odyseeDescription(titled), "Mine");

  PostVariant remote = post("Kites", {video("clip")});
  remote.media[0].path = "https://cdn.example.org/clip.mp4";
  const auto issues = odysee().validate(remote, odyseeAccount());
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues.back().code, "odysee.local_file");
  for (const auto& issue : odysee().validate(remote, handoffAccount("odysee"))) {
    EXPECT_NE(issue.code, "odysee.local_file");
  }
}

}  // namespace
}  // namespace tolvara
