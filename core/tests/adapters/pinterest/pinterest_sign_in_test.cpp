#include <gtest/gtest.h>

#include <limits>

#include "adapters/adapter_exception.h"
#include "adapters/pinterest/pinterest_fixture.h"
#include "handoff/handoff_plan.h"

namespace tolvara {
namespace {

class PinterestSignInTest : public PinterestFixture {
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
  FormValues browser(const std::string& level, const std::string& board = "") {
    return {{"appId", "1500000"},
            {"appSecret", "pinterest-app-secret-0123456789"},
            {"accessLevel", level},
            {"board", board}};
  }
};

TEST_F(PinterestSignInTest, TheAccessLevelChoosesTheEnvironment) {
  const ConnectResult standard = connect(browser("standard", "garden"));
  EXPECT_EQ(standard.account.config.at("environment"), "production");
  EXPECT_EQ(standard.account.config.at("boardId"), "222");
  EXPECT_EQ(standard.account.displayName, "Ada Makes (Garden)");
  EXPECT_EQ(standard.account.id, "pinterest:987654321");
  EXPECT_EQ(standard.account.config.at("redirectUri"), "http://localhost:52771/callback");
  EXPECT_EQ(standard.secrets.at("app_secret"), "pinterest-app-secret-0123456789");
  EXPECT_EQ(standard.secrets.at("refresh_expires_source"), "serverReported");
  ASSERT_EQ(broker->opened.size(), 1u);
  EXPECT_NE(broker->opened[0].find(
                "scope=boards%3Aread%2Cboards%3Awrite%2Cpins%3Aread%2Cpins%3Awrite%2Cuser_accounts"
                "%3Aread"),
            std::string::npos)
      << broker->opened[0];

  // Trial: tokens and requests go to the sandbox, which gets a board of its own.
  const ConnectResult trial = connect(browser("trial"));
  EXPECT_EQ(trial.account.config.at("environment"), "sandbox");
  EXPECT_EQ(trial.account.config.at("boardName"), "TOLVARA");
  const auto requests = pinterest.with([](auto& s) { return s.tokenRequests; });
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].at("environment"), "production");
  EXPECT_EQ(requests[1].at("environment"), "sandbox");
  EXPECT_EQ(requests[1].at("continuous_refresh"), "true");
  PostVariant photo = post("In the sandbox");
  photo.media = {media("a", "image/png", "P")};
  ASSERT_TRUE(publish(photo, trial).success);
  EXPECT_EQ(pinterest.with([](auto& s) { return s.pins.back().at("environment"); }), "sandbox");
}

// Pinterest's end of the refresh token, as a lifetime or an epoch time of any size, becomes a
// date that can be stored and read back; a hostile number never wraps round to another date.
TEST_F(PinterestSignInTest, AnyRefreshEndBecomesAStoredDate) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  const Timestamp now = clock.now();
  struct Case {
    Json extras;
    std::optional<std::string> stored;
    bool later;
  } const cases[] = {
      {Json{{"refresh_token_expires_in", 3600}}, formatTimestamp(now + std::chrono::hours(1)),
       true},
      {Json{{"refresh_token_expires_in", kMost}}, std::nullopt, true},
      {Json{{"refresh_token_expires_in", std::numeric_limits<std::uint64_t>::max()}}, std::nullopt,
       true},
      {Json{{"refresh_token_expires_in", -60}}, formatTimestamp(now - std::chrono::minutes(1)),
       false},
      {Json{{"refresh_token_expires_in", kLeast}}, std::nullopt, false},
      {Json{{"refresh_token_expires_at", 1'900'000'000}},
       formatTimestamp(Timestamp(std::chrono::seconds(1'900'000'000))), true},
      {Json{{"refresh_token_expires_at", kMost}}, std::nullopt, true},
      {Json{{"refresh_token_expires_at", kLeast}}, "1970-01-01T00:00:00.000Z", false},
      {Json{{"refresh_token_expires_at", -1}}, "1970-01-01T00:00:00.000Z", false},
  };
  for (const auto& c : cases) {
    pinterest.with([&](auto& s) { s.tokenExtras = c.extras; });
    const ConnectResult connected = connect(browser("standard", "garden"));
    const std::string& stored = connected.secrets.at("refresh_expires_at");
    EXPECT_EQ(connected.secrets.at("refresh_expires_source"), "serverReported") << c.extras;
    if (c.stored) {
      EXPECT_EQ(stored, *c.stored) << c.extras;
    }
    const auto ends = parseTimestamp(stored);
    ASSERT_TRUE(ends) << c.extras << ": " << stored;
    EXPECT_EQ(*ends > now, c.later) << c.extras;
  }
}

TEST_F(PinterestSignInTest, ASandboxTokenNeedsNoSecretAndIsNeverRenewed) {
  FormValues values{{"appId", "1500000"},
                    {"sandboxToken", pinterest.grant("sandbox")},
                    {"accessLevel", "standard"}};
  const ConnectResult result = connect(values);
  EXPECT_EQ(result.account.config.at("environment"), "sandbox");
  EXPECT_EQ(result.account.config.at("accessLevel"), "standard");
  EXPECT_EQ(result.account.config.at("authMethod"), "token");
  EXPECT_FALSE(result.secrets.contains("app_secret"));
  EXPECT_EQ(result.secrets.at("expires_at"),
            formatTimestamp(clock.now() + std::chrono::hours(24 * 30)));
  auto context = makeContext();
  EXPECT_THROW((void)adapter.renewSignInNow(result.account, result.secrets, *context),
               AdapterException);

  values["sandboxToken"] = pinterest.grant("production");
  EXPECT_EQ(refusal(values).second, "sandboxToken");
  EXPECT_EQ(refusal({{"appId", "1500000"}}).second, "appSecret");
  EXPECT_EQ(refusal({{"appSecret", "x"}}).second, "appId");
}

TEST_F(PinterestSignInTest, RenewalComesEarlyAndAFailedEarlyOneIsOnlyLogged) {
  const ConnectResult connected = connect(browser("standard", "garden"));
  auto context = makeContext();
  AccountSecrets secrets = connected.secrets;
  secrets["last_renewed_at"] = formatTimestamp(clock.now());
  EXPECT_EQ(adapter.refreshSecrets(connected.account, secrets, *context), std::nullopt);
  clock.advance(std::chrono::hours(24 * 8));
  const auto renewed = adapter.refreshSecrets(connected.account, secrets, *context);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(renewed->at("access_token"), secrets.at("access_token"));
  EXPECT_EQ(renewed->at("app_secret"), "pinterest-app-secret-0123456789");
  const std::size_t tokenCalls = pinterest.with([](auto& s) { return s.tokenRequests.size(); });

  AccountSecrets broken = *renewed;
  broken["refresh_token"] = "pinr-wrong";
  broken.erase("last_renewed_at");
  broken["expires_at"] = formatTimestamp(clock.now() + std::chrono::hours(24 * 20));
  EXPECT_EQ(adapter.refreshSecrets(connected.account, broken, *context), std::nullopt);
  EXPECT_NE(everything().find("The early Pinterest renewal failed; the current token still works"),
            std::string::npos);
  EXPECT_EQ(pinterest.with([](auto& s) { return s.tokenRequests.size(); }), tokenCalls + 1);

  broken["expires_at"] = formatTimestamp(clock.now() + std::chrono::hours(24));
  try {
    (void)adapter.refreshSecrets(connected.account, broken, *context);
    FAIL() << "a refused renewal near the end must fail";
  } catch (const AdapterException& failure) {
    EXPECT_EQ(failure.error().kind, PublishErrorKind::auth);
    EXPECT_EQ(failure.error().message,
              "Your Pinterest sign-in has expired (it lapses 60 days after its last renewal). "
              "Reconnect Pinterest in Accounts.");
  }
  const std::string all = everything();
  for (const std::string& secret : {renewed->at("access_token"), renewed->at("refresh_token"),
                                    std::string("pinterest-app-secret-0123456789")}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

TEST_F(PinterestSignInTest, BoardsAreFoundByIdNameSlugOrAddress) {
  const std::vector<PinterestBoard> boards{{"111", "Grandma\u2019s Recipes"},
                                           {"222", "Garden"},
                                           {"333", "c"},
                                           {"444", "d"},
                                           {"555", "e"},
                                           {"666", "f"}};
  for (const std::string wanted : {"111", "grandmas-recipes", "GRANDMAS RECIPES",
                                   "https://www.pinterest.com/ada/grandmas-recipes/"}) {
    EXPECT_EQ(adapter.resolveBoard(boards, wanted).id, "111") << wanted;
  }
  try {
    (void)adapter.resolveBoard(boards, "999");
    FAIL();
  } catch (const ConnectException& failure) {
    EXPECT_EQ(failure.message(),
              "No board called \"999\". Your boards: \"Grandma\u2019s Recipes\", \"Garden\", "
              "\"c\", \"d\", \"e\"");
    EXPECT_EQ(failure.field(), "board");
  }
  EXPECT_EQ(PinterestAdapter::sandboxBoardNameFor("999"), "TOLVARA");
  EXPECT_EQ(PinterestAdapter::sandboxBoardNameFor("https://x.example/b"), "TOLVARA");
  EXPECT_EQ(PinterestAdapter::sandboxBoardNameFor(" Cakes "), "Cakes");
}

TEST_F(PinterestSignInTest, ChecksAndHandOff) {
  ConnectResult sandbox = connect(browser("trial"));
  PostVariant video = post("x");
  video.media = {media("v", "video/mp4", "V")};
  video.media[0].durationMs = 3000;
  video.extra = Json{{"pinterestBoardSectionId", "https://pinterest.com/ada/b/section"}};
  std::vector<std::string> codes;
  for (const ValidationIssue& issue : adapter.validate(video, sandbox.account)) {
    if (issue.code.rfind("pinterest.", 0) == 0 || issue.code == "media.video_too_short") {
      codes.push_back(issue.code);
    }
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"pinterest.bad_id", "pinterest.trial_private",
                                             "pinterest.sandbox_video", "media.video_too_short"}));

  PostVariant hosted = post(std::string(600, 'a'));
  hosted.link = "https://example.com/a b";
  hosted.media = {media("p", "image/png", "P")};
  hosted.extra = Json{{"mediaUrl", "https://media.example/p.png"}};
  const HandoffPlan plan = *adapter.buildHandoff(hosted, ConnectedAccount{});
  EXPECT_EQ(plan.intentUri, pinterest.production() +
                                "/pin/create/button/?url=https%3A%2F%2Fexample.com%2Fa%20b&media="
                                "https%3A%2F%2Fmedia.example%2Fp.png&description=" +
                                std::string(499, 'a') + "%E2%80%A6");
  EXPECT_EQ(plan.method, HandoffMethod::webIntent);
  EXPECT_EQ(plan.clipboardText, std::string(600, 'a'));
  hosted.extra = Json::object();
  const HandoffPlan local = *adapter.buildHandoff(hosted, ConnectedAccount{});
  EXPECT_EQ(local.method, HandoffMethod::shareSheet);
  EXPECT_EQ(local.intentUri->find("media="), std::string::npos);
  EXPECT_EQ(local.note->rfind("Pinterest's website can only prefill an image", 0), 0u);
}

}  // namespace
}  // namespace tolvara
