#include "adapters/chat/discord_adapter.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/chat/discord_messages.h"
#include "adapters/chat/discord_webhook.h"
#include "chat_fixture.h"
#include "fake_discord.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeDiscord;

class DiscordTest : public testing::ChatFixture {
 protected:
  DiscordAdapterSettings settings() {
    return DiscordAdapterSettings{
        .apiHost = fake.host(),
        .sleeper = [this](std::chrono::microseconds d) { waits.push_back(d); }};
  }

  ConnectResult connect(const FormValues& values) {
    auto context = makeContext();
    return adapter.connect(PlatformTier::openApi, values, *context);
  }

  ConnectResult connected(bool forum = false) {
    fake.forum = forum;
    return connect({{"webhook_url", FakeDiscord::pasted()}, {"forum", forum ? "true" : "false"}});
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& account) {
    auto context = makeContext();
    return adapter.publish(variant, account.account, account.secrets, *context);
  }

  std::vector<testing::SeenRequest> executes() { return fake.log.to("POST", "/webhooks/"); }

  FakeDiscord fake;
  DiscordAdapter adapter{settings()};
};

TEST_F(DiscordTest, AcceptsEveryPastedFormAndStoresTheCanonicalAddress) {
  const std::string canonical =
      fake.host() + "/api/v10/webhooks/" + FakeDiscord::kId + "/" + FakeDiscord::kToken;
  for (const std::string& typed :
       {FakeDiscord::pasted(), FakeDiscord::pasted("/"),
        "  https://ptb.discord.com/api/v9/webhooks/" + std::string(FakeDiscord::kId) + "/" +
            FakeDiscord::kToken + "  ",
        "https://canary.discordapp.com/api/webhooks/" + std::string(FakeDiscord::kId) + "/" +
            FakeDiscord::kToken + "?wait=true"}) {
    const ConnectResult result = connect({{"webhook_url", typed}});
    EXPECT_EQ(result.secrets.at("webhook_url"), canonical) << typed;
  }
  const ConnectResult result =
      connect({{"webhook_url", FakeDiscord::pasted()}, {"username", " Newsroom "}});
  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.id, std::string("discord:") + FakeDiscord::kId);
  EXPECT_EQ(account.displayName, "News bot (Discord webhook)");
  EXPECT_EQ(account.handle, "Newsroom");
  EXPECT_EQ(account.avatarUrl,
            std::string("https://cdn.discordapp.com/avatars/") + FakeDiscord::kId + "/a1b2c3.png");
  EXPECT_EQ(account.profileUrl,
            "https://discord.com/channels/800000000000000001/900000000000000001");
  EXPECT_EQ(account.config.dump(), Json({{"webhookId", FakeDiscord::kId},
                                         {"webhookName", "News bot"},
                                         {"channelId", "900000000000000001"},
                                         {"guildId", "800000000000000001"},
                                         {"username", "Newsroom"},
                                         {"forum", false}})
                                       .dump());
  EXPECT_EQ(result.secrets.size(), 1u);
}

TEST_F(DiscordTest, RefusesWhatIsNoUsableWebhook) {
  struct Case {
    FormValues values;
    std::optional<std::string> field;
    std::string start;
  };
  const std::string id = FakeDiscord::kId;
  const std::vector<Case> cases{
      {{{"webhook_url", "https://example.com/api/webhooks/" + id + "/" + FakeDiscord::kToken}},
       "webhook_url",
       "That is not a Discord webhook URL."},
      {{{"webhook_url",
         "https://discord.com/api/webhooks/1234/" + std::string(FakeDiscord::kToken)}},
       "webhook_url",
       "That is not a Discord webhook URL."},
      {{{"webhook_url", FakeDiscord::pasted()}, {"username", std::string(81, 'a')}},
       "username",
       "\"Post as\" must be at most 80 characters"},
      {{{"webhook_url", FakeDiscord::pasted()}, {"username", "MyDiScOrDbot"}},
       "username",
       "\"Post as\" must be"},
      {{{"webhook_url",
         "https://discord.com/api/webhooks/999999999/" + std::string(FakeDiscord::kToken)}},
       "webhook_url",
       "Discord does not know this webhook"},
      {{{"webhook_url", "https://discord.com/api/webhooks/" + id + "/wrong_token_wrong_token_x"}},
       "webhook_url",
       "Discord does not know this webhook"},
  };
  for (const auto& c : cases) {
    try {
      (void)connect(c.values);
      ADD_FAILURE() << "accepted " << c.values.begin()->second;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.field(), c.field) << refused.message();
      EXPECT_TRUE(refused.message().starts_with(c.start)) << refused.message();
    }
  }
  EXPECT_NO_THROW(
      (void)connect({{"webhook_url", FakeDiscord::pasted()}, {"username", std::string(80, 'a')}}));
  fake.type = 2;
  try {
    (void)connect({{"webhook_url", FakeDiscord::pasted()}});
    ADD_FAILURE() << "a bot webhook was accepted";
  } catch (const ConnectException& refused) {
    EXPECT_EQ(refused.message(),
              "This is not an incoming webhook. Create one under Integrations > Webhooks.");
  }
}

TEST_F(DiscordTest, AThreadGoesOutAsMessagesWithTheFilesOnTheFirst) {
  const ConnectResult account = connected();
  PostVariant variant = thread({"One", "Two", "Three"});
  variant.media = {media("a", "image/png", 2048, "a.png"), media("b", "image/jpeg", 1024)};
  variant.media[0].altText = "First picture";
  // 1025 units with an emoji at the cut: shortened to what fits, the emoji left whole or out.
  variant.media[1].altText = std::string(1023, 'd') + "😀";
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();

  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].payload["content"], "One");
  EXPECT_EQ(sent[0].payload["attachments"],
            Json::parse(R"([{"id":0,"filename":"a.png","description":"First picture"},
                            {"id":1,"filename":"b.jpg","description":")" +
                        std::string(1023, 'd') + R"("}])"));
  EXPECT_EQ(sent[0].files.size(), 2u);
  EXPECT_EQ(sent[0].files[0].contentType, "image/png");
  EXPECT_TRUE(sent[1].files.empty());
  EXPECT_EQ(sent[1].payload["allowed_mentions"], Json({{"parse", Json::array()}}));
  for (const auto& request : executes()) EXPECT_EQ(request.queryValue("wait"), "true");

  EXPECT_EQ(result.remoteId, sent[0].id);
  EXPECT_EQ(result.threadRemoteIds, (std::vector<std::string>{sent[0].id, sent[1].id, sent[2].id}));
  EXPECT_EQ(result.remoteUrl,
            "https://discord.com/channels/800000000000000001/"
            "900000000000000001/" +
                sent[0].id);
  EXPECT_TRUE(progressed("Sending part 2 of 3"));
}

TEST_F(DiscordTest, MentionOptionsSpoilersAndLinkPreviews) {
  const ConnectResult account = connected();
  PostVariant variant = post("Hello");
  variant.extra = {{"mentionEveryone", true}, {"disableLinkPreview", true}};
  variant.sensitive = true;
  variant.media = {media("a", "image/png", 10, "cat.png")};
  ASSERT_TRUE(publish(variant, account).success);
  auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["content"], "@everyone\nHello");
  EXPECT_EQ(sent[0].payload["allowed_mentions"], Json({{"parse", {"everyone"}}}));
  EXPECT_EQ(sent[0].payload["flags"], 4);
  EXPECT_EQ(sent[0].files.at(0).fileName, "SPOILER_cat.png");

  // The text pings by itself in its second part: nothing is prepended, only that part may ping.
  PostVariant pings = thread({"First", "Ping @here now"});
  pings.extra = {{"mentionEveryone", true}};
  ASSERT_TRUE(publish(pings, account).success);
  sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].payload["content"], "First");
  EXPECT_EQ(sent[1].payload["allowed_mentions"]["parse"], Json::array());
  EXPECT_EQ(sent[2].payload["allowed_mentions"]["parse"], Json({"everyone"}));
  EXPECT_FALSE(sent[1].payload.contains("flags"));
}

TEST_F(DiscordTest, TheMentionSplitsAFullFirstPartAtTheLimit) {
  // 1995 units, an emoji across the cut: "@everyone\n" and 1990 units, then the rest; no
  // character is lost and no message is over Discord's limit.
  const std::string text = std::string(1989, 'a') + "😀" + std::string(4, 'b');
  ASSERT_EQ(utf16Length(text), 1995u);
  const auto pieces = discordWithEveryone(text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(pieces[0].starts_with("@everyone\n"));
  EXPECT_LE(utf16Length(pieces[0]), 2000u);
  EXPECT_EQ(pieces[0].substr(10) + pieces[1], text);

  const ConnectResult account = connected();
  PostVariant variant = post(text);
  variant.extra = {{"mentionEveryone", true}};
  ASSERT_TRUE(publish(variant, account).success);
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload["allowed_mentions"]["parse"], Json({"everyone"}));
  EXPECT_EQ(sent[1].payload["allowed_mentions"]["parse"], Json::array());
}

TEST_F(DiscordTest, ParagraphMediaFollowTheirParagraphs) {
  const ConnectResult account = connected();
  PostVariant variant = post("Intro\n\nMiddle\n\nEnd");
  variant.media = {media("a", "image/png", 10, "a.png"), media("b", "image/png", 10, "b.png")};
  variant.paragraphMedia = {{0, {"a"}}, {1, {"b"}}};
  variant.extra = {{"mentionEveryone", true}};
  EXPECT_EQ(adapter.progressShape(variant).steps, 3);
  ASSERT_TRUE(publish(variant, account).success);
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].payload["content"], "@everyone\nIntro");
  EXPECT_EQ(sent[0].files.at(0).fileName, "a.png");
  EXPECT_EQ(sent[1].payload["content"], "Middle");
  EXPECT_EQ(sent[1].files.at(0).fileName, "b.png");
  EXPECT_EQ(sent[2].payload["content"], "End");
  EXPECT_TRUE(sent[2].files.empty());
}

TEST_F(DiscordTest, AForumPostIsNamedAndLaterPartsGoIntoIt) {
  const ConnectResult account = connected(true);
  const PublishResult result =
      publish(thread({"Launch day\nDetails follow (1/2)", "More (2/2)"}), account);
  ASSERT_TRUE(result.success) << result.toString();
  const auto requests = executes();
  ASSERT_EQ(requests.size(), 2u);
  const auto sent = fake.messages();
  EXPECT_EQ(sent[0].payload["thread_name"], "Launch day");
  EXPECT_FALSE(requests[0].queryValue("thread_id"));
  EXPECT_FALSE(sent[1].payload.contains("thread_name"));
  EXPECT_EQ(requests[1].queryValue("thread_id"), sent[0].channelId);
  EXPECT_EQ(result.remoteUrl, "https://discord.com/channels/800000000000000001/" +
                                  sent[0].channelId + "/" + sent[0].id);

  PostVariant named = post("Body");
  named.title = std::string(120, 't');
  EXPECT_EQ(discordThreadName(named), std::string(99, 't') + "…");
  EXPECT_EQ(discordThreadName(post("  ")), "New post");
}

TEST_F(DiscordTest, AThreadIdInTheAddressSendsEveryPostIntoThatThread) {
  fake.forum = true;
  const ConnectResult account = connect({{
                                             "webhook_url",
                                             FakeDiscord::pasted("?thread_id=4242"),
                                         },
                                         {"forum", "true"}});
  EXPECT_EQ(account.account.config["threadId"], "4242");
  ASSERT_TRUE(publish(thread({"a", "b"}), account).success);
  for (const auto& request : executes()) EXPECT_EQ(request.queryValue("thread_id"), "4242");
  for (const auto& message : fake.messages()) EXPECT_FALSE(message.payload.contains("thread_name"));
}

// Discord's 429. Without a Retry-After header (a proxy dropped it) the HTTP client leaves the
// answer to the adapter; with one it waits on its own when the wait is short.
testing::DiscordAnswer discordLimited(Json retryAfter, bool global = false,
                                      std::optional<std::string> header = std::nullopt) {
  testing::DiscordAnswer answer{429,
                                {{"message", "You are being rate limited."},
                                 {"retry_after", retryAfter},
                                 {"global", global}}};
  if (header) answer.headers["Retry-After"] = *header;
  return answer;
}

TEST_F(DiscordTest, AShortRateLimitOnALaterMessageIsWaitedAndSentAgain) {
  const ConnectResult account = connected();
  fake.passFirst = 1;
  fake.answers = {discordLimited(1.5)};
  const PublishResult result = publish(thread({"One", "Two", "Three"}), account);
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(waits, std::vector<std::chrono::microseconds>{1500ms});
  EXPECT_EQ(fake.messages().size(), 3u);
  EXPECT_EQ(executes().size(), 4u);
}

TEST_F(DiscordTest, ALongRateLimitLeavesAResumableThreadThatARetryFinishes) {
  const ConnectResult account = connected();
  fake.passFirst = 1;
  fake.answers = {discordLimited(45, true, "45")};
  PostVariant variant = thread({"One", "Two", "Three"});
  const PublishResult broken = publish(variant, account);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(waits.empty());
  const auto live = fake.messages();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.remoteId, live[0].id);
  EXPECT_EQ(broken.threadRemoteIds, std::vector<std::string>{live[0].id});
  EXPECT_EQ(broken.error->kind, PublishErrorKind::quota);
  EXPECT_NE(broken.error->message.find("Part 2 of 3"), std::string::npos) << broken.error->message;
  EXPECT_NE(broken.error->message.find("rate limited (global)"), std::string::npos);
  EXPECT_TRUE(logged("Discord publish failed: "));

  variant.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(variant, account);
  ASSERT_TRUE(resumed.success) << resumed.toString();
  const auto all = fake.messages();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].payload["content"], "Two");
  EXPECT_EQ(resumed.threadRemoteIds, (std::vector<std::string>{all[0].id, all[1].id, all[2].id}));
  EXPECT_EQ(resumed.remoteId, all[0].id);
}

TEST_F(DiscordTest, RefusalsAreWordedAndNeverShowTheToken) {
  const ConnectResult account = connected();
  struct Case {
    testing::DiscordAnswer answer;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
  };
  const std::vector<Case> cases{
      {{413, {{"message", "Request entity too large"}}},
       PublishErrorKind::validation,
       "Discord: files too large for this server (Request entity too large)",
       false},
      {{400, {{"message", "Request entity too large"}, {"code", 40005}}},
       PublishErrorKind::validation,
       "Discord: files too large for this server (Request entity too large)",
       false},
      {{404, {{"message", "Unknown Webhook"}, {"code", 10015}}},
       PublishErrorKind::auth,
       "Discord: the webhook no longer works (Unknown Webhook). Create a new one and reconnect.",
       false},
      // Discord may have posted it before it failed: only the user can tell.
      {{503, {}},
       PublishErrorKind::network,
       "TOLVARA could not confirm this. Check the network before retrying.",
       false},
      {{429, {{"message", "slow"}, {"retry_after", "soon"}}, {{"Retry-After", "3"}}},
       PublishErrorKind::quota,
       "Discord: rate limited",
       true},
  };
  for (const auto& c : cases) {
    // Once: the HTTP client never sends a create again after an answer, which may come after
    // the message was posted.
    fake.answers = {c.answer};
    const std::size_t before = executes().size();
    const PublishResult result = publish(post("Hi"), account);
    EXPECT_EQ(executes().size(), before + 1) << c.message;
    ASSERT_FALSE(result.success) << c.message;
    EXPECT_EQ(result.error->kind, c.kind) << c.message;
    EXPECT_EQ(result.error->message, c.message);
    EXPECT_EQ(result.error->retryable, c.retryable) << c.message;
    EXPECT_EQ(result.error->statusCode, c.answer.status);
    fake.answers.clear();
  }
  EXPECT_EQ(publish(post("Hi"), account).success, true);
  const testing::DiscordAnswer slow{
      429, {{"message", "slow"}, {"retry_after", "soon"}}, {{"Retry-After", "3"}}};
  fake.answers = {slow};
  EXPECT_EQ(publish(post("Hi"), account).error->retryAfter, 3s);

  // An empty post is sent as one empty message, which Discord refuses.
  const PublishResult empty = publish(post("   "), account);
  ASSERT_FALSE(empty.success);
  EXPECT_EQ(empty.error->message, "Discord: Cannot send an empty message");

  // A missing file fails before anything is sent, and the webhook token shows nowhere.
  PostVariant missing = post("With a file");
  missing.media = {media("gone", "image/png")};
  std::filesystem::remove(missing.media[0].path);
  const PublishResult failed = publish(missing, account);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->kind, PublishErrorKind::configuration);
  const std::string everything = failed.toJson().dump();
  EXPECT_EQ(everything.find(FakeDiscord::kToken), std::string::npos) << everything;
  for (const auto& line : logs) {
    EXPECT_EQ(line.find(FakeDiscord::kToken), std::string::npos) << line;
  }
}

TEST_F(DiscordTest, ALostAnswerIsReportedUnconfirmedAndNeverSentAgain) {
  const ConnectResult account = connected();
  fake.loseAnswers = 1;
  const PublishResult result = publish(post("Once only"), account);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_EQ(executes().size(), 1u);
  EXPECT_EQ(fake.messages().size(), 1u);
}

// Discord took the message and answered 200 without its id: the message is in the channel, so
// a plain failure would let Retry post it again. It is outcome unknown, sent once.
TEST_F(DiscordTest, AnAcceptedMessageWithoutAnIdIsUnconfirmedNeverAFailure) {
  const ConnectResult account = connected();
  fake.idlessAnswers = 1;
  const PublishResult result = publish(post("Once only"), account);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
  EXPECT_FALSE(result.error->retryable);
  EXPECT_EQ(executes().size(), 1u);
  EXPECT_EQ(fake.messages().size(), 1u);
}

TEST_F(DiscordTest, ChecksCountFilesSizesAndMentions) {
  ConnectResult account = connected(true);
  PostVariant variant = post("Hello");
  for (int i = 0; i < 11; ++i) {
    MediaAttachment m;
    m.id = "m" + std::to_string(i);
    m.mimeType = "image/png";
    m.sizeBytes = 3 * 1048576;
    variant.media.push_back(m);
  }
  variant.media[0].altText = std::string(1025, 'a');
  variant.extra = {{"mentionEveryone", true}};
  std::vector<std::string> codes;
  for (const auto& issue : adapter.validate(variant, account.account)) {
    codes.push_back(issue.code);
    // Eleven files of 3 MiB, in mebibytes with one decimal.
    if (issue.code == "media.total_too_large") {
      EXPECT_EQ(issue.message, "Files add up to 33.0 MB; Discord takes 25 MB per message");
    }
  }
  for (const char* code : {"media.too_many", "media.total_too_large", "media.alt_too_long",
                           "title.forum", "mention.everyone"}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  }
  const auto issues = adapter.validate(post("Hi @everyone"), account.account);
  EXPECT_TRUE(std::none_of(issues.begin(), issues.end(),
                           [](const ValidationIssue& i) { return i.code == "mention.everyone"; }));
}

TEST(DiscordMessages, EveryoneOrHereMentionsEveryoneUnlessAWordRunsOn) {
  const struct {
    std::string text;
    bool mentions;
  } cases[] = {
      {"Hi @everyone", true},       {"@here.", true},
      {"x@here and more", true},    {"@@everyone", true},
      {"@here\xC3\xA9", true},      {"@heres", false},
      {"@everyone_x", false},       {"@everyone1", false},
      {"@Everyone", false},         {"@ here", false},
      {"@everyon", false},          {"", false},
      {"@heresy then @here", true}, {"@everyoneX @hereY", false},
  };
  for (const auto& c : cases) EXPECT_EQ(discordMentionsEveryone(c.text), c.mentions) << c.text;
}

}  // namespace
}  // namespace tolvara
