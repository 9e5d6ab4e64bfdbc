#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/art/art_fixture.h"
#include "adapters/art/dribbble_adapter.h"
#include "auth/oauth_tokens.h"
#include "handoff/handoff_plan.h"
#include "support/fake_dribbble_server.h"

namespace tolvara {
namespace {

// The first bytes of a PNG of the given size: enough for a server that reads its header.
std::string png(std::uint32_t width, std::uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (const std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
  }
  return out + std::string("\x08\x06\0\0\0", 5) + "rest-of-the-picture";
}

class DribbbleTest : public ArtFixture {
 protected:
  ConnectResult connect(const FormValues& values, PlatformTier tier = PlatformTier::byokApi) {
    auto context = makeContext();
    return adapter.connect(tier, values, *context);
  }
  std::pair<std::string, std::string> refusal(const FormValues& values) {
    try {
      (void)connect(values);
    } catch (const ConnectException& failure) {
      return {failure.message(), failure.field().value_or("")};
    }
    return {"no failure", ""};
  }
  FormValues app() {
    return {{"clientId", "dr-client-2f9a"}, {"clientSecret", "dr-secret-c0ffee-77"}};
  }
  ConnectResult signedIn() {
    ConnectedAccount a;
    a.id = "dribbble:4815162";
    a.platformId = "dribbble";
    a.tier = PlatformTier::byokApi;
    a.displayName = "Ada Lines";
    a.profileUrl = "https://dribbble.test/adalines";
    a.config = Json{{"clientId", "dr-client-2f9a"}, {"canUploadShot", true}};
    return ConnectResult{.account = a,
                         .secrets = OAuthTokens{.accessToken = dribbble.grant()}.toSecrets()};
  }
  PublishResult publish(const PostVariant& variant, const ConnectResult& connected,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto context = makeContext(timeout);
    return adapter.publish(variant, connected.account, connected.secrets, *context);
  }
  PostVariant shot(const std::string& description = "Harbour at dawn") {
    PostVariant v = artwork(description);
    v.title = "Quiet harbour";
    MediaAttachment image = media("shot", "image/png", png(800, 600));
    image.width = 800;
    image.height = 600;
    v.media = {image};
    return v;
  }

  testing::FakeDribbble dribbble;
  DribbbleAdapter adapter{
      DribbbleAdapterSettings{.hosts = {.web = dribbble.url(), .api = dribbble.url()}}};
};

TEST_F(DribbbleTest, ConnectWithTheAppsSecretWhichIsNotKept) {
  const ConnectResult result = connect(app());
  EXPECT_EQ(result.account.id, "dribbble:4815162");
  EXPECT_EQ(result.account.displayName, "Ada Lines");
  EXPECT_EQ(result.account.handle, "adalines");
  EXPECT_EQ(result.account.profileUrl, "https://dribbble.test/adalines");
  EXPECT_EQ(result.account.config, (Json{{"clientId", "dr-client-2f9a"},
                                         {"redirectUri", "http://127.0.0.1:52771/callback"},
                                         {"canUploadShot", true}}));
  EXPECT_FALSE(result.secrets.contains("client_secret"));
  for (const auto& [key, value] : result.secrets) EXPECT_NE(value, "dr-secret-c0ffee-77") << key;
  EXPECT_EQ(dribbble.with([](auto& s) { return s.tokenRequests.back().at("client_secret"); }),
            "dr-secret-c0ffee-77");

  // A user without a name or a page address, and without the upload flag.
  dribbble.with([](auto& s) {
    s.user.erase("name");
    s.user.erase("html_url");
    s.user.erase("can_upload_shot");
  });
  const ConnectResult bare = connect(app());
  EXPECT_EQ(bare.account.displayName, "adalines");
  EXPECT_EQ(bare.account.profileUrl, dribbble.url() + "/adalines");
  EXPECT_FALSE(bare.account.config.contains("canUploadShot"));
  expectNoSecret({result.secrets.at("access_token"), "dr-secret-c0ffee-77"});
}

TEST_F(DribbbleTest, ConnectRefusals) {
  EXPECT_EQ(refusal({{"clientId", "dr-client-2f9a"}}),
            std::make_pair(std::string("Enter the Client Secret of your Dribbble app"),
                           std::string("clientSecret")));
  EXPECT_EQ(refusal({{"clientSecret", "x"}}).second, "clientId");
  EXPECT_TRUE(broker->opened.empty());

  FormValues wrong = app();
  wrong["clientSecret"] = "not-it";
  EXPECT_EQ(refusal(wrong).first,
            "Dribbble did not accept the Client ID / Client Secret. Copy both again from "
            "127.0.0.1/account/applications. Dribbble said: \"invalid_client: Client "
            "authentication failed due to unknown client.\".");
  FormValues elsewhere = app();
  elsewhere["redirectUri"] = "http://localhost:52771/callback";
  EXPECT_TRUE(refusal(elsewhere).first.starts_with(
      "Dribbble refused the return address http://localhost:52771/callback. Enter exactly that "
      "address as the Callback URL of your app at 127.0.0.1/account/applications"));
  dribbble.with([](auto& s) { s.deny = true; });
  EXPECT_EQ(refusal(app()).first, "You did not allow TOLVARA to access Dribbble.");
  dribbble.with([](auto& s) {
    s.deny = false;
    s.user = Json{{"id", 1}};
  });
  EXPECT_EQ(refusal(app()).first, "Dribbble did not return your username; try again");

  const ConnectResult handoff = connect({}, PlatformTier::handoff);
  EXPECT_EQ(handoff.account.displayName, "Dribbble (hand-off)");
  EXPECT_TRUE(handoff.account.id.starts_with("dribbble:handoff:"));
}

TEST_F(DribbbleTest, PublishCreatesOneShotFromTheFileOnDisk) {
  const ConnectResult account = signedIn();
  PostVariant v = shot();
  for (int i = 1; i <= 13; ++i) v.tags.push_back("tag" + std::to_string(i));
  const PublishResult result = publish(v, account);
  ASSERT_TRUE(result.success) << result.error->message;
  const auto shots = dribbble.with([](auto& s) { return s.shots; });
  ASSERT_EQ(shots.size(), 1u);
  std::vector<std::string> names;
  for (const auto& part : shots[0]) names.push_back(part.name);
  std::vector<std::string> expected{"title", "description"};
  for (int i = 0; i < 12; ++i) expected.emplace_back("tags[]");
  expected.emplace_back("image");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(shots[0][0].content, "Quiet harbour");
  EXPECT_EQ(shots[0][1].content, "Harbour at dawn");
  EXPECT_EQ(shots[0][13].content, "tag12");
  EXPECT_EQ(shots[0].back().filename, "shot");
  EXPECT_EQ(shots[0].back().content, files.at("shot"));

  ASSERT_TRUE(result.remoteId.has_value());
  EXPECT_EQ(result.remoteUrl, dribbble.url() + "/shots/" + *result.remoteId);
  expectNoSecret({account.secrets.at("access_token")});
}

TEST_F(DribbbleTest, AnAddressWithoutAShotIdFallsBackToTheProfile) {
  const ConnectResult account = signedIn();
  dribbble.with([](auto& s) { s.locationPath = "/v2/uploads/"; });
  const PublishResult result = publish(shot(""), account);
  ASSERT_TRUE(result.success) << result.error->message;
  EXPECT_FALSE(result.remoteId.has_value());
  EXPECT_EQ(result.remoteUrl, "https://dribbble.test/adalines");
  const auto parts = dribbble.with([](auto& s) { return s.shots.back(); });
  EXPECT_EQ(std::count_if(parts.begin(), parts.end(),
                          [](const auto& part) { return part.name == "description"; }),
            0);

  struct Case {
    std::optional<std::string> location;
    std::optional<std::string> id;
  };
  for (const Case& c :
       {Case{"https://dribbble.com/shots/12345-sunset", "12345"},
        Case{"https://api.dribbble.com/v2/shots/471756", "471756"},
        Case{"https://dribbble.com/shots/sunset", std::nullopt},
        Case{"https://dribbble.com/shots", std::nullopt},
        Case{"https://dribbble.com/uploads/1", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
    EXPECT_EQ(DribbbleApi::shotIdFrom(c.location), c.id) << c.location.value_or("none");
  }
}

TEST_F(DribbbleTest, RefusedShotsAreWorded) {
  const ConnectResult account = signedIn();
  struct Case {
    int status;
    Json body;
    PublishErrorKind kind;
    bool retryable;
    bool notAllowed;
    std::string message;
  };
  const std::vector<Case> cases{
      {422,
       Json{{"message", "Validation failed."},
            {"errors", Json::array({Json{{"attribute", "image"}, {"message", "is too wide"}},
                                    Json{{"message", "try again"}}})}},
       PublishErrorKind::validation, false, false,
       "Posting to Dribbble: Validation failed.; image is too wide; try again"},
      {403, Json{{"message", "Not a player."}}, PublishErrorKind::auth, false, true,
       "Posting to Dribbble: Dribbble does not let this account upload shots yet (Not a "
       "player.). Shots need an approved Designer account (a player) or a team."},
      {429, Json::object(), PublishErrorKind::quota, true, false,
       "Posting to Dribbble: Dribbble allows 60 requests a minute and 1,440 a day; TOLVARA "
       "tries again later"},
      {401, Json{{"message", "Bad credentials."}}, PublishErrorKind::auth, false, false,
       "Posting to Dribbble: Dribbble refused the sign-in (Bad credentials.). Reconnect "
       "Dribbble in Accounts."},
  };
  for (const Case& c : cases) {
    dribbble.with([&](auto& s) { s.shotFailure = std::make_pair(c.status, c.body); });
    const PublishResult result = publish(shot(), account);
    ASSERT_FALSE(result.success);
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->kind, c.kind) << c.message;
    EXPECT_EQ(result.error->retryable, c.retryable) << c.message;
    EXPECT_EQ(result.error->notAllowed, c.notAllowed) << c.message;
    EXPECT_EQ(result.error->statusCode, c.status);
  }

  // The server's own size check, for a picture whose size TOLVARA did not know.
  dribbble.with([](auto& s) { s.shotFailure.reset(); });
  PostVariant unknown = shot();
  unknown.media = {media("big", "image/png", png(1600, 1200))};
  const PublishResult refused = publish(unknown, account);
  EXPECT_EQ(refused.error->message,
            "Posting to Dribbble: Validation failed.; image must be exactly 400x300 or 800x600");
}

TEST_F(DribbbleTest, ALostShotAnswerIsUnconfirmedAndNotSentAgain) {
  const ConnectResult account = signedIn();
  dribbble.with([](auto& s) { s.loseShotAnswer = true; });
  const PublishResult result = publish(shot(), account, std::chrono::milliseconds(400));
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_EQ(dribbble.with([](auto& s) { return s.shotRequests; }), 1);
}

TEST_F(DribbbleTest, ChecksForTheApiAndTheGuidelines) {
  ConnectedAccount api;
  api.tier = PlatformTier::byokApi;
  const auto issueOf = [&](const PostVariant& v, const std::string& code,
                           const ConnectedAccount& account) -> std::optional<ValidationIssue> {
    for (const ValidationIssue& issue : adapter.validate(v, account)) {
      if (issue.code == code) return issue;
    }
    return std::nullopt;
  };
  struct Size {
    std::string mime;
    std::optional<std::int64_t> width, height;
    std::optional<std::string> message;
  };
  for (const Size& c :
       {Size{"image/png", 1600, 1200,
             "The image is 1600 x 1200; Dribbble's API takes exactly 800 x 600 or 400 x 300 "
             "pixels. Turn on photo fitting in Settings, or use the hand-off."},
        Size{"image/gif", 1600, 1200,
             "The image is 1600 x 1200; Dribbble's API takes exactly 800 x 600 or 400 x 300 "
             "pixels. Resize the GIF, or use the hand-off."},
        Size{"image/png", std::nullopt, std::nullopt, std::nullopt},
        Size{"image/png", 400, 300, std::nullopt}}) {
    PostVariant v = shot();
    v.media[0].mimeType = c.mime;
    v.media[0].width = c.width;
    v.media[0].height = c.height;
    const auto issue = issueOf(v, "dribbble.image_size", api);
    EXPECT_EQ(issue ? std::optional(issue->message) : std::nullopt, c.message);
    ConnectedAccount handoff;
    handoff.tier = PlatformTier::handoff;
    EXPECT_FALSE(issueOf(v, "dribbble.image_size", handoff).has_value());
  }

  PostVariant adult = shot();
  adult.artwork = ArtworkDetails{.maturity = ArtworkMaturity::adult, .aiGenerated = true};
  EXPECT_EQ(issueOf(adult, "dribbble.adult", api)->severity, IssueSeverity::error);
  EXPECT_EQ(issueOf(adult, "dribbble.ai", api)->severity, IssueSeverity::warning);
  const PublishResult blocked = publish(adult, signedIn());
  EXPECT_EQ(blocked.error->message, "Dribbble does not accept adult (explicit) work");
  EXPECT_EQ(dribbble.with([](auto& s) { return s.shotRequests; }), 0);
  adult.artwork->maturity = ArtworkMaturity::mature;
  EXPECT_EQ(issueOf(adult, "dribbble.mature", api)->severity, IssueSeverity::warning);

  api.config = Json{{"canUploadShot", false}};
  EXPECT_TRUE(issueOf(shot(), "dribbble.cannot_upload", api).has_value());

  const PhotoFit fit = adapter.photoFit(api);
  EXPECT_TRUE(fit.hasExactSize(800, 600));
  EXPECT_TRUE(fit.hasExactSize(400, 300));
  EXPECT_FALSE(fit.hasExactSize(1600, 1200));
  EXPECT_EQ(fit.maxBytes, 8'388'608);
  EXPECT_EQ(fit.label, "Dribbble");
}

TEST_F(DribbbleTest, HandoffStepsInDribbblesOrder) {
  PostVariant v = shot();
  v.tags = {"ink", "sea"};
  v.artwork->aiGenerated = true;
  ConnectedAccount handoff;
  handoff.tier = PlatformTier::handoff;
  const auto plan = adapter.buildHandoff(v, handoff);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->steps,
            "1. Dribbble's uploader opens (sign in if asked). Under **Publish as**, choose "
            "yourself or your team.\n"
            "2. Add your image: click **Save media to Downloads** here, then pick it in "
            "Dribbble's file picker (or drag it in).\n"
            "3. Copy the **Title** into the title field.\n"
            "4. Add a **Text** block with the + button and paste the description (it is on the "
            "clipboard).\n"
            "5. Click **Continue** to open **Final Touches** and choose the thumbnail.\n"
            "6. Copy the **Tags** into the tags field.\n"
            "7. Say in the description how AI helped: Dribbble refuses work made entirely with "
            "AI.\n"
            "8. Press **Publish**.");
  EXPECT_EQ(plan->method, HandoffMethod::manual);
  EXPECT_EQ(plan->desktopUri, dribbble.url() + "/uploads/new");
  EXPECT_TRUE(plan->desktopSteps->starts_with("1. Dribbble's upload page opens in your browser"));
}

}  // namespace
}  // namespace tolvara
