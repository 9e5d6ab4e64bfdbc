#include "adapters/chat/telegram_adapter.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/chat/telegram_api.h"
#include "chat_fixture.h"
#include "fake_telegram.h"
#include "handoff/handoff_plan.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeTelegram;

class TelegramTest : public testing::ChatFixture {
 protected:
  TelegramAdapterSettings settings() {
    return TelegramAdapterSettings{
        .apiHost = fake.host(),
        .sleeper = [this](std::chrono::microseconds d) { waits.push_back(d); }};
  }

  ConnectResult connect(FormValues values) {
    if (!values.contains("bot_token")) values["bot_token"] = FakeTelegram::kToken;
    auto context = makeContext();
    return adapter.connect(PlatformTier::openApi, values, *context);
  }

  std::string refusal(FormValues values, std::optional<std::string>* field = nullptr) {
    try {
      (void)connect(std::move(values));
    } catch (const ConnectException& refused) {
      if (field != nullptr) *field = refused.field();
      return refused.message();
    }
    return "(accepted)";
  }

  ConnectResult channel() { return connect({{"chat", "@mychannel"}}); }

  PublishResult publish(const PostVariant& variant, const ConnectResult& account) {
    auto context = makeContext();
    return adapter.publish(variant, account.account, account.secrets, *context);
  }

  static testing::TelegramAnswer flood(int seconds) {
    return {429,
            {{"ok", false},
             {"error_code", 429},
             {"description", "Too Many Requests: retry after " + std::to_string(seconds)},
             {"parameters", {{"retry_after", seconds}}}}};
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& m : fake.messages()) out.push_back(m.method);
    return out;
  }

  FakeTelegram fake;
  TelegramAdapter adapter{settings()};
};

TEST_F(TelegramTest, ChatsAreNormalisedAndInviteLinksRefused) {
  for (const char* typed :
       {"@mychannel", "mychannel", "https://t.me/mychannel", "http://www.t.me/mychannel/12",
        "telegram.me/mychannel?x=1", " t.me/mychannel "}) {
    EXPECT_EQ(normalizeTelegramChat(typed), "@mychannel") << typed;
  }
  EXPECT_EQ(normalizeTelegramChat("-1001234567890"), "-1001234567890");
  EXPECT_EQ(normalizeTelegramChat("abcd"), "@abcd");
  for (const char* bad : {"https://t.me/+AbCdEf", "t.me/joinchat/AbCd"}) {
    try {
      (void)normalizeTelegramChat(bad);
      ADD_FAILURE() << bad;
    } catch (const ConnectException& refused) {
      EXPECT_EQ(refused.message(),
                "Invite links cannot be used by bots. Enter the numeric chat id (-100…) instead.");
    }
  }
  EXPECT_THROW((void)normalizeTelegramChat("abc"), ConnectException);
  EXPECT_THROW((void)normalizeTelegramChat("  "), ConnectException);
}

TEST_F(TelegramTest, SignsInTheBotAndChecksItMayPost) {
  const ConnectResult result =
      connect({{"chat", "https://t.me/mychannel"}, {"formatting", "plain"}});
  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.id, "telegram:123456789:-1001234567890");
  EXPECT_EQ(account.displayName, "My Channel (via @tolvara_test_bot)");
  EXPECT_EQ(account.handle, "@mychannel");
  EXPECT_EQ(account.profileUrl, "https://t.me/mychannel");
  EXPECT_EQ(account.config.dump(), Json({{"chatId", "-1001234567890"},
                                         {"chatType", "channel"},
                                         {"chatTitle", "My Channel"},
                                         {"chatUsername", "mychannel"},
                                         {"botId", "123456789"},
                                         {"botUsername", "tolvara_test_bot"},
                                         {"formatting", "plain"}})
                                       .dump());
  EXPECT_EQ(result.secrets, (AccountSecrets{{"bot_token", FakeTelegram::kToken}}));
  const auto member = fake.log.to("GET", "/getChatMember");
  ASSERT_EQ(member.size(), 1u);
  EXPECT_EQ(member[0].queryValue("chat_id"), "-1001234567890");

  fake.members[FakeTelegram::kChannel] = {{"status", "administrator"}};
  EXPECT_EQ(refusal({{"chat", "@mychannel"}}), "(accepted)");
  fake.members[FakeTelegram::kChannel] = {{"status", "administrator"},
                                          {"can_post_messages", false}};
  EXPECT_EQ(refusal({{"chat", "@mychannel"}}),
            "@tolvara_test_bot is an administrator but lacks the \"Post Messages\" right. Edit its "
            "admin rights in the channel settings.");
  fake.members[FakeTelegram::kChannel] = {{"status", "member"}};
  EXPECT_TRUE(refusal({{"chat", "@mychannel"}}).find("is not an administrator of this channel") !=
              std::string::npos);
  fake.members["-4567"] = {{"status", "restricted"}};
  EXPECT_EQ(refusal({{"chat", "-4567"}}), "(accepted)");
  fake.members["-4567"] = {{"status", "restricted"}, {"can_send_messages", false}};
  EXPECT_EQ(refusal({{"chat", "-4567"}}),
            "@tolvara_test_bot may not send messages in this group. Lift the restriction first.");
  fake.members["-4567"] = {{"status", "left"}};
  EXPECT_EQ(refusal({{"chat", "-4567"}}),
            "@tolvara_test_bot is not a member of this group. Add it to the group first.");
}

TEST_F(TelegramTest, SignInRefusalsNameTheField) {
  struct Case {
    FormValues values;
    std::string message;
    std::optional<std::string> field;
  };
  const std::vector<Case> cases{
      {{{"bot_token", "1234:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw4"}, {"chat", "@mychannel"}},
       "That does not look like a bot token. BotFather tokens look like 123456789:AAHd… (digits, "
       "a colon, then about 35 letters).",
       "bot_token"},
      {{{"bot_token", "123456789:short"}, {"chat", "@mychannel"}},
       "That does not look like a bot token. BotFather tokens look like 123456789:AAHd… (digits, "
       "a colon, then about 35 letters).",
       "bot_token"},
      {{{"bot_token", "987654321:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw4"}, {"chat", "@mychannel"}},
       "Telegram rejected the bot token. Copy it again from @BotFather.",
       "bot_token"},
      {{{"chat", "@nosuchchan"}},
       "The bot cannot see this chat. Add the bot to the channel or group first (as administrator "
       "for a channel), then check the @username or -100… id.",
       "chat"},
      {{{"chat", "42"}},
       "That is a private chat with a person. Enter a channel or a group.",
       "chat"},
  };
  for (const auto& c : cases) {
    const std::size_t before = fake.log.all().size();
    std::optional<std::string> field;
    EXPECT_EQ(refusal(c.values, &field), c.message);
    EXPECT_EQ(field, c.field) << c.message;
    if (c.field == "bot_token" && c.message.starts_with("That does not")) {
      EXPECT_EQ(fake.log.all().size(), before) << "no request before the token is checked";
    }
  }
}

TEST_F(TelegramTest, ACaptionAtItsExactLimitRidesOnThePhotoOneUnitMoreDoesNot) {
  const ConnectResult account = channel();
  // 1022 letters and an emoji of two UTF-16 units: exactly 1024.
  const std::string fits = std::string(1022, 'a') + "😀";
  ASSERT_EQ(utf16Length(fits), 1024u);
  PostVariant variant = post(fits);
  variant.media = {media("p", "image/png", 100, "p.png")};
  ASSERT_TRUE(publish(variant, account).success);
  auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "sendPhoto");
  EXPECT_EQ(sent[0].params["caption"], fits);
  EXPECT_EQ(sent[0].files.at(0).field, "photo");

  variant.text = fits + "b";
  const PublishResult longer = publish(variant, account);
  ASSERT_TRUE(longer.success) << longer.toString();
  sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].method, "sendPhoto");
  EXPECT_FALSE(sent[1].params.contains("caption"));
  EXPECT_EQ(sent[2].method, "sendMessage");
  EXPECT_EQ(sent[2].params["text"], fits + "b");
  EXPECT_FALSE(sent[2].params.contains("reply_parameters"));
  EXPECT_EQ(longer.threadRemoteIds, (std::vector<std::string>{sent[1].id, sent[2].id}));
  EXPECT_EQ(longer.remoteUrl, "https://t.me/mychannel/" + sent[1].id);
}

TEST_F(TelegramTest, AThreadWithAPhotoIsAReplyChainUnderTheCaptionedPhoto) {
  const ConnectResult account = channel();
  PostVariant variant = thread({"**One**", "Two & <three>", "Four"});
  variant.media = {media("p", "image/jpeg", 100)};
  variant.extra = {{"silent", true}, {"protectContent", true}};
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].params["caption"], "<b>One</b>");
  EXPECT_EQ(sent[0].params["parse_mode"], "HTML");
  EXPECT_EQ(sent[0].params["disable_notification"], "true");
  EXPECT_EQ(sent[0].params["protect_content"], "true");
  EXPECT_EQ(sent[1].params["text"], "Two & <three>");  // plain: nothing to format
  EXPECT_FALSE(sent[1].params.contains("parse_mode"));
  EXPECT_EQ(sent[1].params["disable_notification"], true);
  EXPECT_EQ(sent[1].params["reply_parameters"],
            Json({{"message_id", std::stoi(sent[0].id)}, {"allow_sending_without_reply", true}}));
  EXPECT_EQ(sent[2].params["reply_parameters"]["message_id"], std::stoi(sent[1].id));
  EXPECT_TRUE(progressed("Sending part 2 of 3"));
  EXPECT_TRUE(progressed("Sending part 3 of 3"));
  EXPECT_EQ(result.threadRemoteIds.size(), 3u);
  EXPECT_TRUE(logged("Posted 3 Telegram message(s) to -1001234567890"));
}

TEST_F(TelegramTest, AlbumsAndSeparateMessages) {
  const ConnectResult account = channel();
  PostVariant album = post("Caption");
  album.media = {media("g", "image/gif", 100, "fun.gif"), media("v", "video/mp4", 300, "v.mp4"),
                 media("p", "image/png", 100)};
  album.media[1].width = 1280;
  album.media[1].height = 720;
  album.media[1].durationMs = 4600;
  album.extra = {{"spoilerMedia", {"p"}}, {"captionAboveMedia", true}};
  ASSERT_TRUE(publish(album, account).success);
  auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "sendMediaGroup");
  const Json items = sent[0].params["media"];
  EXPECT_EQ(items[0], Json({{"type", "photo"},
                            {"media", "attach://file0"},
                            {"caption", "Caption"},
                            {"show_caption_above_media", true}}));
  EXPECT_EQ(items[1], Json({{"type", "video"},
                            {"media", "attach://file1"},
                            {"supports_streaming", true},
                            {"width", 1280},
                            {"height", 720},
                            {"duration", 5}}));
  EXPECT_EQ(items[2],
            Json({{"type", "photo"}, {"media", "attach://file2"}, {"has_spoiler", true}}));
  EXPECT_TRUE(progressed("Uploading 3 files as an album"));

  PostVariant separate = post("Caption");
  for (int i = 0; i < 4; ++i) separate.media.push_back(media("s" + std::to_string(i), "image/png"));
  separate.extra = {{"mediaGrouping", "separate"}};
  fake.passSends = 2;
  fake.sendAnswers = {flood(3)};
  const PublishResult result = publish(separate, account);
  ASSERT_TRUE(result.success) << result.toString();
  sent = fake.messages();
  ASSERT_EQ(sent.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(sent[i].method, "sendPhoto");
  EXPECT_EQ(sent[1].params["caption"], "Caption");
  for (std::size_t i = 2; i < 5; ++i) EXPECT_FALSE(sent[i].params.contains("caption"));
  EXPECT_TRUE(progressed("Uploading image 4 of 4"));
  EXPECT_EQ(waits, std::vector<std::chrono::microseconds>{3s});
  EXPECT_EQ(result.threadRemoteIds.size(), 4u);
}

TEST_F(TelegramTest, SoundGoesAsAPlayableTrackOrAsADocument) {
  const ConnectResult account = channel();
  PostVariant mp3 = post("Listen");
  mp3.media = {media("t", "audio/mpeg", 500, "track.mp3")};
  mp3.media[0].audioTags = AudioTags{.title = "Song", .artist = " Band "};
  mp3.media[0].durationMs = 61500;
  ASSERT_TRUE(publish(mp3, account).success);
  PostVariant flac = post("Lossless");
  flac.media = {media("f", "audio/flac", 500, "take.flac")};
  flac.media[0].durationMs = 1000;
  ASSERT_TRUE(publish(flac, account).success);
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "sendAudio");
  EXPECT_EQ(sent[0].params["title"], "Song");
  EXPECT_EQ(sent[0].params["performer"], "Band");
  EXPECT_EQ(sent[0].params["duration"], "62");
  EXPECT_EQ(sent[1].method, "sendDocument");
  EXPECT_EQ(sent[1].params["disable_content_type_detection"], "true");
  EXPECT_FALSE(sent[1].params.contains("title"));
  EXPECT_FALSE(sent[1].params.contains("duration"));
  EXPECT_EQ(sent[1].files.at(0).fileName, "take.flac");
}

TEST_F(TelegramTest, LinkPreviewOptions) {
  const ConnectResult account = channel();
  PostVariant small = post("No address here");
  small.extra = {{"linkPreviewSize", "small"}};
  ASSERT_TRUE(publish(small, account).success);
  PostVariant sized = thread({"Read https://example.com/a", "and https://example.com/b"});
  sized.extra = {{"linkPreviewSize", "large"}, {"linkPreviewAbove", true}};
  ASSERT_TRUE(publish(sized, account).success);
  PostVariant off = thread({"one https://example.com", "two"});
  off.extra = {{"disableLinkPreview", true}};
  ASSERT_TRUE(publish(off, account).success);
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_FALSE(sent[0].params.contains("link_preview_options"));
  EXPECT_EQ(sent[1].params["link_preview_options"], Json({{"url", "https://example.com/a"},
                                                          {"prefer_large_media", true},
                                                          {"show_above_text", true}}));
  EXPECT_FALSE(sent[2].params.contains("link_preview_options"));
  EXPECT_EQ(sent[3].params["link_preview_options"], Json({{"is_disabled", true}}));
  EXPECT_EQ(sent[4].params["link_preview_options"], Json({{"is_disabled", true}}));
}

TEST_F(TelegramTest, PinsTheFirstMessageAndARefusedPinIsANoticeOnly) {
  const ConnectResult account = channel();
  PostVariant variant = thread({"A", "B"});
  variant.extra = {{"pin", true}};
  PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(fake.pinned(), std::vector<std::string>{result.remoteId.value()});
  EXPECT_FALSE(result.notice);

  const ConnectResult group = connect({{"chat", "-1009876"}});
  fake.pinRefusal = "Bad Request: not enough rights to manage pinned messages in the chat";
  result = publish(variant, group);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.notice,
            "Posted, but Telegram did not pin it (Bad Request: not enough rights to manage pinned "
            "messages in the chat). The bot needs the \"Pin messages\" right to pin.");
  EXPECT_EQ(result.remoteUrl, "https://t.me/c/9876/" + result.remoteId.value());
}

TEST_F(TelegramTest, APinThatGetsNoAnswerKeepsTheBotTokenOutOfEveryText) {
  const ConnectResult account = channel();
  PostVariant variant = post("Pinned");
  variant.extra = {{"pin", true}};
  fake.stallPin = true;
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(result.notice,
            "Posted, but the pin did not go through: Telegram could not be reached. Pin it in "
            "Telegram.");
  EXPECT_TRUE(logged("Telegram pin failed: "));
  for (const auto& line : logs) EXPECT_EQ(line.find("AAHdqTcv"), std::string::npos) << line;
  EXPECT_EQ(result.toJson().dump().find("AAHdqTcv"), std::string::npos);
}

TEST_F(TelegramTest, ParagraphMediaGoOutSectionBySection) {
  const ConnectResult account = channel();
  PostVariant variant = post("Intro para\n\nSecond para\n\nThird https://example.com");
  variant.media = {media("a", "image/png"), media("b", "image/png"), media("c", "video/mp4")};
  variant.paragraphMedia = {{0, {"a"}}, {1, {"b", "c"}}};
  const auto sections = telegramSectionMessages(variant);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(adapter.progressShape(variant).steps, 3);
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "sendPhoto");
  EXPECT_EQ(sent[0].params["caption"], "Intro para");
  EXPECT_EQ(sent[1].method, "sendMediaGroup");
  EXPECT_EQ(sent[1].params["media"][0]["caption"], "Second para");
  EXPECT_EQ(sent[2].method, "sendMessage");
  EXPECT_EQ(sent[2].params["text"], "Third https://example.com");
  EXPECT_FALSE(sent[2].params.contains("reply_parameters"));
  EXPECT_TRUE(logged(", paragraph by paragraph"));
  EXPECT_TRUE(progressed("Sending message 3 of 3"));
}

TEST_F(TelegramTest, ALongParagraphIsSplitAtTheLimitWithoutLosingACharacter) {
  const ConnectResult account = channel();
  // 4095 letters, then an emoji across the 4096th unit, then more text.
  const std::string text = std::string(4095, 'a') + "😀 and the rest";
  PostVariant variant = post("Picture first\n\n" + text);
  variant.media = {media("a", "image/png")};
  variant.paragraphMedia = {{0, {"a"}}};
  ASSERT_TRUE(publish(variant, account).success);
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  const std::string first = sent[1].params["text"];
  const std::string second = sent[2].params["text"];
  EXPECT_LE(utf16Length(first), 4096u);
  // The cut falls before the emoji: neither half holds half of it, and nothing is lost.
  EXPECT_EQ(first, std::string(4095, 'a'));
  EXPECT_EQ(first + second, text);
}

TEST_F(TelegramTest, ALongFloodWaitLeavesAResumableReplyChain) {
  const ConnectResult account = channel();
  PostVariant variant = thread({"One", "Two", "Three"});
  fake.passSends = 1;
  fake.sendAnswers = {flood(30)};
  const PublishResult broken = publish(variant, account);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(broken.resumable);
  EXPECT_EQ(broken.error->kind, PublishErrorKind::quota);
  EXPECT_NE(broken.error->message.find("Telegram sendMessage: flood limit, wait 30 s"),
            std::string::npos)
      << broken.error->message;
  ASSERT_EQ(broken.threadRemoteIds.size(), 1u);

  variant.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(variant, account);
  ASSERT_TRUE(resumed.success) << resumed.toString();
  const auto sent = fake.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].params["text"], "Two");
  EXPECT_EQ(sent[1].params["reply_parameters"]["message_id"], std::stoi(sent[0].id));
  EXPECT_EQ(resumed.threadRemoteIds,
            (std::vector<std::string>{sent[0].id, sent[1].id, sent[2].id}));
}

TEST_F(TelegramTest, ALostAnswerIsNeverSentAgainAndTheTokenNeverShows) {
  const ConnectResult account = channel();
  fake.loseSends = 1;
  const PublishResult lost = publish(post("Once"), account);
  ASSERT_FALSE(lost.success);
  EXPECT_TRUE(lost.error->outcomeUnknown);
  EXPECT_EQ(fake.log.to("POST", "/sendMessage").size(), 1u);

  // Telegram out of reach: the bot token is in every address and must not leak.
  TelegramAdapter unreachable(TelegramAdapterSettings{
      .apiHost = "http://127.0.0.1:" + std::to_string(testing::refusedPort())});
  auto context = makeContext();
  const PublishResult failed =
      unreachable.publish(post("Hi"), account.account, account.secrets, *context);
  ASSERT_FALSE(failed.success);
  EXPECT_EQ(failed.error->kind, PublishErrorKind::network);
  EXPECT_EQ(failed.toJson().dump().find(FakeTelegram::kToken), std::string::npos);
  for (const auto& line : logs) EXPECT_EQ(line.find("AAHdqTcv"), std::string::npos) << line;
}

// Telegram took the message (or the album) and answered ok without its id: it is in the chat,
// so a plain failure would let Retry post it again. It is outcome unknown, sent once.
TEST_F(TelegramTest, AnAcceptedSendWithoutAMessageIdIsUnconfirmedNeverAFailure) {
  const ConnectResult account = channel();
  struct Case {
    const char* name;
    PostVariant variant;
    const char* method;
  };
  PostVariant album = post("Two pictures");
  album.media = {media("a", "image/png"), media("b", "image/png")};
  const Case cases[] = {{"a message", post("Once"), "/sendMessage"},
                        {"an album", album, "/sendMediaGroup"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = fake.messages().size();
    const std::size_t sends = fake.log.to("POST", c.method).size();
    fake.idlessSends = 1;
    const PublishResult result = publish(c.variant, account);
    ASSERT_FALSE(result.success);
    EXPECT_TRUE(result.error->outcomeUnknown) << result.toString();
    EXPECT_FALSE(result.error->retryable);
    EXPECT_EQ(fake.log.to("POST", c.method).size(), sends + 1);
    EXPECT_EQ(fake.messages().size(), before + 1);
  }
}

TEST_F(TelegramTest, RefusalsMapToErrorsForTheUser) {
  struct Case {
    int status;
    Json body;
    std::map<std::string, std::string> headers;
    PublishErrorKind kind;
    std::string message;
    bool retryable;
  };
  const std::vector<Case> cases{
      {429,
       {{"ok", false},
        {"error_code", 429},
        {"description", "Too Many Requests"},
        {"parameters", {{"retry_after", 7}}}},
       {},
       PublishErrorKind::quota,
       "Telegram sendMessage: flood limit, wait 7 s (Too Many Requests)",
       true},
      {429,
       {{"ok", false}, {"error_code", 429}, {"description", "Too Many Requests"}},
       {{"retry-after", "3"}},
       PublishErrorKind::quota,
       "Telegram sendMessage: flood limit, wait 3 s (Too Many Requests)",
       true},
      {400,
       {{"ok", false},
        {"error_code", 400},
        {"description", "Bad Request: group chat was upgraded to a supergroup chat"},
        {"parameters", {{"migrate_to_chat_id", -1001111}}}},
       {},
       PublishErrorKind::configuration,
       "The group was upgraded to a supergroup (-1001111). Reconnect it in TOLVARA.",
       false},
      {400,
       {{"ok", false}, {"error_code", 400}, {"description", "Bad Request: chat not found"}},
       {},
       PublishErrorKind::configuration,
       "Telegram cannot find the chat. Check the chat id and that the bot was added to it.",
       false},
      {403,
       {{"ok", false}, {"error_code", 403}, {"description", "Forbidden"}},
       {},
       PublishErrorKind::auth,
       "The bot may not post here (Forbidden). Add it as an administrator with \"Post Messages\".",
       false},
      {502,
       "<html>Bad Gateway</html>",
       {},
       PublishErrorKind::network,
       "Telegram sendMessage: Telegram server error 502",
       true},
  };
  auto context = makeContext();
  const TelegramApi api(*context, "t");
  for (const auto& c : cases) {
    TolvaraResponse answer{c.status, c.headers,
                           c.body.is_string() ? c.body.get<std::string>() : c.body.dump(), ""};
    try {
      (void)api.result("sendMessage", answer);
      ADD_FAILURE() << c.message;
    } catch (const TelegramApiError& refused) {
      const PublishError error = refused.toPublishError();
      EXPECT_EQ(error.kind, c.kind) << c.message;
      EXPECT_EQ(error.message, c.message);
      EXPECT_EQ(error.retryable, c.retryable) << c.message;
      EXPECT_EQ(error.notAllowed, c.status == 403) << c.message;
    }
  }
  const TolvaraResponse empty{200, {}, R"({"ok":true})", ""};
  EXPECT_FALSE(api.result("getMe", empty));
}

TEST_F(TelegramTest, ChecksSizesAlbumsTopicsAndCaptions) {
  ConnectedAccount account = channel().account;
  const auto codes = [&](const PostVariant& v, const ConnectedAccount& a) {
    std::vector<std::string> out;
    for (const auto& issue : adapter.validate(v, a)) out.push_back(issue.code);
    return out;
  };
  const auto has = [](const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
  };
  MediaAttachment png;
  png.id = "png";
  png.mimeType = "image/png";
  png.sizeBytes = 12 * 1048576;
  MediaAttachment gif;
  gif.id = "gif";
  gif.mimeType = "image/gif";
  gif.sizeBytes = 30 * 1048576;
  PostVariant separate = post("x");
  separate.media = {png, gif};
  separate.extra = {{"mediaGrouping", "separate"}};
  auto found = codes(separate, account);
  EXPECT_TRUE(has(found, "media.image_too_large"));
  EXPECT_FALSE(has(found, "media.gif_too_large"));
  EXPECT_FALSE(has(found, "media.gif_in_album"));
  PostVariant album = separate;
  album.extra = Json::object();
  album.media[0].sizeBytes = 1000;
  EXPECT_TRUE(has(codes(album, account), "media.gif_in_album"));

  PostVariant topic = post("x");
  topic.extra = {{"topicId", 0}};
  ConnectedAccount group = account;
  group.config["chatType"] = "group";
  ConnectedAccount supergroup = account;
  supergroup.config["chatType"] = "supergroup";
  EXPECT_TRUE(has(codes(topic, group), "telegram.no_topics"));
  EXPECT_TRUE(has(codes(topic, supergroup), "telegram.topic"));
  topic.extra = {{"topicId", 42}};
  EXPECT_FALSE(has(codes(topic, supergroup), "telegram.topic"));
  const auto offered = adapter.postOptionsFor(account);
  EXPECT_TRUE(std::none_of(offered.begin(), offered.end(),
                           [](const PostOption& o) { return o.id == "topicId"; }));

  PostVariant caption = post(std::string(1024, 'a'));
  caption.media = {png};
  caption.media[0].sizeBytes = 1000;
  EXPECT_FALSE(has(codes(caption, account), "text.caption_split"));
  caption.text += "a";
  EXPECT_TRUE(has(codes(caption, account), "text.caption_split"));

  MediaAttachment wide = png;
  wide.sizeBytes = 1000;
  wide.width = 4200;
  wide.height = 200;
  PostVariant dims = post("x");
  dims.media = {wide};
  EXPECT_TRUE(has(codes(dims, account), "media.dimensions"));
}

TEST_F(TelegramTest, MessageLinksAndTheHandOff) {
  ConnectedAccount account;
  account.config = {{"chatId", "-1001234567890"}, {"chatUsername", "mychannel"}};
  EXPECT_EQ(telegramMessageUrl(account, "7"), "https://t.me/mychannel/7");
  account.config = {{"chatId", "-1001234567890"}};
  EXPECT_EQ(telegramMessageUrl(account, "7"), "https://t.me/c/1234567890/7");
  account.config = {{"chatId", "-4567"}};
  EXPECT_EQ(telegramMessageUrl(account, "7"), std::nullopt);

  ConnectedAccount handoff;
  handoff.tier = PlatformTier::handoff;
  PostVariant variant = post("Read this https://example.com/a?b=1 now");
  variant.link = "https://example.com/a?b=1";
  const auto plan = adapter.buildHandoff(variant, handoff);
  ASSERT_TRUE(plan);
  EXPECT_EQ(
      plan->intentUri,
      "https://t.me/share/url?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1&text=Read%20this%20%20now");
  EXPECT_EQ(plan->method, HandoffMethod::webIntent);
  EXPECT_EQ(plan->appScheme, "tg://");
  auto context = makeContext();
  const ConnectResult share = adapter.connect(PlatformTier::handoff, {}, *context);
  EXPECT_EQ(share.account.id, "telegram-handoff");
  EXPECT_TRUE(share.secrets.empty());
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

TEST_F(TelegramTest, AMessageIdThatIsNoNumberIsUnconfirmedAndOpensNoOtherPage) {
  const ConnectResult account = channel();
  fake.sendAnswers.push_back(
      {200, {{"ok", true}, {"result", {{"message_id", "../../../x?y="}, {"date", 1}}}}});
  const PublishResult result = publish(post("Once"), account);
  ASSERT_FALSE(result.success);
  EXPECT_TRUE(result.error->outcomeUnknown);
  EXPECT_FALSE(result.error->retryable);
  EXPECT_FALSE(result.remoteUrl);
  EXPECT_EQ(fake.log.to("POST", "/sendMessage").size(), 1u);
}

TEST_F(TelegramTest, AnAnswerEchoingTheBotAddressKeepsTheTokenOutOfTheStoredError) {
  const ConnectResult account = channel();
  const std::string token = FakeTelegram::kToken;
  const std::string secret = token.substr(token.find(':') + 1);
  fake.sendAnswers.push_back({400,
                              {{"ok", false},
                               {"error_code", 400},
                               {"description", "Bad Request: can't parse /bot" + token +
                                                   "/sendMessage (" + secret + ")"}}});
  const PublishResult result = publish(post("Hi"), account);
  ASSERT_FALSE(result.success);
  const std::string stored = result.toJson().dump();
  EXPECT_EQ(stored.find(secret), std::string::npos) << stored;
  EXPECT_NE(stored.find("can't parse"), std::string::npos) << stored;
}

}  // namespace
}  // namespace tolvara
