#include "adapters/chat/matrix_adapter.h"

#include <gtest/gtest.h>

#include "adapters/adapter_exception.h"
#include "adapters/chat/matrix_api.h"
#include "chat_fixture.h"
#include "fake_matrix.h"

namespace tolvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeMatrix;

class MatrixTest : public testing::ChatFixture {
 protected:
  MatrixTest() { fake.grant("token-A"); }

  MatrixAdapterSettings settings() {
    return MatrixAdapterSettings{
        .sleeper = [this](std::chrono::microseconds d) { waits.push_back(d); }};
  }

  ConnectResult connect(FormValues values) {
    if (!values.contains("homeserver")) values["homeserver"] = fake.base();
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

  ConnectResult connected(FormValues extra = {}) {
    FormValues values{{"access_token", "token-A"}, {"room", FakeMatrix::kAlias}};
    for (auto& [key, value] : extra) values[key] = value;
    return connect(values);
  }

  PublishResult publish(const PostVariant& variant, const ConnectResult& account) {
    auto context = makeContext();
    return adapter.publish(variant, account.account, account.secrets, *context);
  }

  testing::MatrixAnswer limited(int ms) {
    return {
        429,
        {{"errcode", "M_LIMIT_EXCEEDED"}, {"error", "Too many requests"}, {"retry_after_ms", ms}}};
  }

  FakeMatrix fake;
  MatrixAdapter adapter{settings()};
};

TEST_F(MatrixTest, SignsInWithATokenAndJoinsTheRoomByItsAlias) {
  const ConnectResult result = connected();
  const ConnectedAccount& account = result.account;
  EXPECT_EQ(account.id, std::string("matrix:@alice:example.org:!room1:example.org"));
  EXPECT_EQ(account.displayName, "Newsroom (@alice:example.org)");
  EXPECT_EQ(account.handle, FakeMatrix::kUser);
  EXPECT_EQ(account.profileUrl, "https://matrix.to/#/%23news%3Aexample.org");
  EXPECT_EQ(account.config.dump(), Json({{"homeserver", fake.base()},
                                         {"userId", "@alice:example.org"},
                                         {"deviceId", "ELEMENT"},
                                         {"roomId", "!room1:example.org"},
                                         {"roomAlias", "#news:example.org"},
                                         {"roomName", "Newsroom"},
                                         {"authMethod", "token"},
                                         {"maxUploadBytes", 104857600},
                                         {"formatting", "markdown"}})
                                       .dump());
  EXPECT_EQ(result.secrets,
            (AccountSecrets{{"access_token", "token-A"}, {"token_type", "Bearer"}}));
  const auto joins = fake.log.to("POST", "/join/");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].path, "/_matrix/client/v3/join/#news:example.org");
  EXPECT_TRUE(joins[0].query.empty());
  EXPECT_EQ(fake.log.to("GET", "/_matrix/client/versions").size(), 1u);
  EXPECT_EQ(adapter.signInPolicyFor(account).note,
            "Your homeserver decides. A token copied from Element may end quickly.");
}

TEST_F(MatrixTest, JoinsARoomIdThroughItsServerAndReadsTheOlderMediaLimit) {
  fake.newMediaConfig = false;
  fake.uploadLimit = 2000;
  const ConnectResult result = connected({{"room", FakeMatrix::kRoom}, {"formatting", " plain "}});
  const auto joins = fake.log.to("POST", "/join/");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].queryValue("via"), "example.org");
  EXPECT_EQ(joins[0].queryValue("server_name"), "example.org");
  EXPECT_EQ(result.account.config["maxUploadBytes"], 2000);
  EXPECT_EQ(result.account.config["formatting"], "plain");
  EXPECT_EQ(result.account.profileUrl, "https://matrix.to/#/!room1%3Aexample.org?via=example.org");
  EXPECT_EQ(adapter.descriptorForAccount(result.account).media.imageMaxBytes, 2000);

  ConnectedAccount unknown = result.account;
  unknown.config["maxUploadBytes"] = 0;
  EXPECT_EQ(adapter.descriptorForAccount(unknown).media.imageMaxBytes, 52428800);
}

TEST_F(MatrixTest, RefusesFormValuesAndAnswersItCannotUse) {
  struct Case {
    FormValues values;
    std::string message;
    std::optional<std::string> field;
  };
  const std::vector<Case> cases{
      {{{"user_id", "alice"}, {"access_token", "token-A"}, {"room", FakeMatrix::kAlias}},
       "A Matrix user id looks like @name:server.org",
       "user_id"},
      {{{"access_token", "token-A"}, {"room", "news"}},
       "Enter the room as #alias:server or by its room id (!…)",
       "room"},
      {{{"room", FakeMatrix::kAlias}},
       "Paste an access token or enter your password.",
       "access_token"},
      {{{"password", "x"}, {"room", FakeMatrix::kAlias}},
       "Signing in with a password needs your user id (@you:server).",
       "user_id"},
      {{{"homeserver", "http://example.org"},
        {"access_token", "token-A"},
        {"room", FakeMatrix::kAlias}},
       "The homeserver must use https://",
       "homeserver"},
      {{{"access_token", "wrong"}, {"room", FakeMatrix::kAlias}},
       "The homeserver rejected this access token. Copy it again.",
       "access_token"},
      {{{"user_id", "@bob:example.org"}, {"access_token", "token-A"}, {"room", FakeMatrix::kAlias}},
       "This token belongs to @alice:example.org, not @bob:example.org.",
       "access_token"},
      {{{"access_token", "token-A"}, {"room", "#missing:example.org"}},
       "Not found on the homeserver: Room alias not found",
       "room"},
      {{{"access_token", "token-A"}, {"room", "!other:example.org"}},
       "Could not join the room (You are not invited to this room.). Join it (or ask for an "
       "invite) in your Matrix app first.",
       "room"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> field;
    EXPECT_EQ(refusal(c.values, &field), c.message);
    EXPECT_EQ(field, c.field) << c.message;
  }
  fake.encrypted = true;
  EXPECT_EQ(refusal({{"access_token", "token-A"}, {"room", FakeMatrix::kAlias}}),
            "This room is end-to-end encrypted. TOLVARA can only post to unencrypted rooms.");
}

TEST_F(MatrixTest, APasswordSignInStoresOnlyTokensAndNeverLeavesAFailedDevice) {
  fake.refreshTokens = true;
  const ConnectResult result = connect(
      {{"user_id", FakeMatrix::kUser}, {"password", "hunter2"}, {"room", FakeMatrix::kRoom}});
  const auto login = fake.log.to("POST", "/_matrix/client/v3/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].json()["initial_device_display_name"], "TOLVARA");
  EXPECT_FALSE(login[0].header("authorization"));
  EXPECT_EQ(result.account.config["authMethod"], "password");
  EXPECT_EQ(result.account.config["deviceId"], "DEVICE1");
  EXPECT_FALSE(result.secrets.contains("password"));
  EXPECT_TRUE(result.secrets.contains("refresh_token"));
  EXPECT_TRUE(result.secrets.contains("expires_at"));

  std::optional<std::string> field;
  EXPECT_EQ(
      refusal({{"user_id", FakeMatrix::kUser}, {"password", "nope"}, {"room", FakeMatrix::kRoom}},
              &field),
      "Wrong user id or password.");
  EXPECT_EQ(field, "password");

  // The room turns out encrypted after the login: the new device is signed out again.
  fake.encrypted = true;
  const auto before = fake.liveTokens();
  (void)refusal(
      {{"user_id", FakeMatrix::kUser}, {"password", "hunter2"}, {"room", FakeMatrix::kRoom}});
  EXPECT_EQ(fake.liveTokens(), before);
  EXPECT_EQ(fake.log.to("POST", "/logout").size(), 1u);

  fake.passwordLogin = false;
  EXPECT_EQ(
      refusal(
          {{"user_id", FakeMatrix::kUser}, {"password", "hunter2"}, {"room", FakeMatrix::kRoom}}),
      "This homeserver does not allow password sign-in from apps (it uses browser sign-in). "
      "Paste an access token from Element instead.");
}

TEST_F(MatrixTest, TheWellKnownAddressIsFollowedButPlainHttpOnlyOnThisMachine) {
  // A well-known document on this machine that names "localhost": every later request goes there.
  const std::string port = fake.base().substr(fake.base().rfind(':') + 1);
  fake.wellKnown = Json{{"m.homeserver", {{"base_url", "http://localhost:" + port + "/"}}}};
  EXPECT_EQ(connected().account.config["homeserver"], "http://localhost:" + port);

  // One that sends the sign-in in clear text to another host is ignored.
  fake.wellKnown = Json{{"m.homeserver", {{"base_url", "http://matrix.example.org"}}}};
  EXPECT_EQ(connected().account.config["homeserver"], fake.base());
  EXPECT_TRUE(logged("does not use https"));

  fake.wellKnown = Json{{"m.homeserver", "broken"}};
  EXPECT_EQ(connected().account.config["homeserver"], fake.base());
}

TEST_F(MatrixTest, AddressesEscapeEverySegmentUnderThePathPrefix) {
  auto context = makeContext();
  const MatrixApi api(*context, "https://example.org/matrix/");
  EXPECT_EQ(api.uri(matrixClient({"rooms", "!a/b:x.org", "send", "m.room.message", "t 1"})),
            "https://example.org/matrix/_matrix/client/v3/rooms/%21a%2Fb%3Ax.org/send/"
            "m.room.message/t%201");
  EXPECT_EQ(api.uri({"media", "v3", "upload"}, {{"filename", "a b.png"}}),
            "https://example.org/matrix/_matrix/media/v3/upload?filename=a+b.png");
}

TEST_F(MatrixTest, ATextAndThreeImagesAreFourMessagesWithTheFilesUploadedFirst) {
  const ConnectResult account = connected();
  PostVariant variant = post("**Hello** world");
  variant.media = {media("a", "image/png", 100, "a.png"), media("b", "image/jpeg", 200),
                   media("c", "image/png", 300)};
  variant.media[0].width = 640;
  variant.media[0].height = 480;
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();

  const auto events = fake.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].content.dump(), Json({{"msgtype", "m.text"},
                                            {"body", "**Hello** world"},
                                            {"format", "org.matrix.custom.html"},
                                            {"formatted_body", "<b>Hello</b> world"},
                                            {"m.mentions", Json::object()}})
                                          .dump());
  EXPECT_EQ(events[1].content["msgtype"], "m.image");
  EXPECT_EQ(events[1].content["body"], "a.png");
  EXPECT_EQ(events[1].content["info"],
            Json({{"mimetype", "image/png"}, {"size", 100}, {"w", 640}, {"h", 480}}));
  EXPECT_TRUE(events[1].content["url"].get<std::string>().starts_with("mxc://"));
  EXPECT_EQ(events[2].content["filename"], "b.jpg");
  EXPECT_EQ(fake.uploads(), (std::vector<std::string>{"image/png", "image/jpeg", "image/png"}));
  for (const char* label : {"Sending image 1 of 3", "Sending image 2 of 3", "Sending image 3 of 3",
                            "Uploading image 1 of 3"}) {
    EXPECT_TRUE(progressed(label)) << label;
  }
  // Every upload reached the server before the first message.
  const auto requests = fake.log.all();
  std::size_t lastUpload = 0, firstSend = requests.size();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].path == "/_matrix/media/v3/upload") lastUpload = i;
    if (requests[i].method == "PUT" && firstSend == requests.size()) firstSend = i;
  }
  EXPECT_LT(lastUpload, firstSend);

  EXPECT_EQ(result.remoteId, events[0].eventId);
  EXPECT_EQ(result.threadRemoteIds.size(), 4u);
  EXPECT_EQ(result.remoteUrl, "https://matrix.to/#/!room1%3Aexample.org/%24event" +
                                  events[0].eventId.substr(6) + "?via=example.org");
  std::set<std::string> transactions;
  for (const auto& e : events) transactions.insert(e.transactionId);
  EXPECT_EQ(transactions.size(), 4u);
  EXPECT_TRUE(transactions.begin()->starts_with("tolvara-"));

  const ConnectResult plain = connected({{"formatting", "plain"}});
  ASSERT_TRUE(publish(post("**Hello**"), plain).success);
  EXPECT_FALSE(fake.events().back().content.contains("formatted_body"));
}

TEST_F(MatrixTest, ALoneSoundGoesWithItsCoverRightBeforeIt) {
  const ConnectResult account = connected();
  folder.write("cover.jpg", "jpeg-bytes");
  MediaAttachment sound = media("s", "audio/mpeg", 400, "take.mp3");
  sound.audioTags = AudioTags{.title = "Song", .artist = "Band"};
  sound.audioTags->coverPath = (folder / "cover.jpg").string();
  PostVariant variant = post("Listen");
  variant.media = {sound};
  ASSERT_TRUE(publish(variant, account).success);
  auto events = fake.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].content["msgtype"], "m.image");
  EXPECT_EQ(events[1].content["body"], "Band – Song");
  EXPECT_EQ(events[1].content["info"]["size"], 10);
  EXPECT_EQ(events[2].content["msgtype"], "m.audio");
  EXPECT_EQ(fake.uploads(), (std::vector<std::string>{"image/jpeg", "audio/mpeg"}));

  // Beside a picture the cover is left out; an unreadable cover only costs the cover. (Each is
  // another post: the same post's messages would go under the transactions it already used.)
  variant.postId = "post-2";
  variant.media = {media("p", "image/png"), sound};
  ASSERT_TRUE(publish(variant, account).success);
  EXPECT_EQ(fake.events().size(), 6u);
  std::filesystem::remove(folder / "cover.jpg");
  variant.postId = "post-3";
  variant.media = {sound};
  ASSERT_TRUE(publish(variant, account).success);
  EXPECT_EQ(fake.events().size(), 8u);
  EXPECT_TRUE(logged("Could not read the cover of take.mp3"));
}

TEST_F(MatrixTest, ARateLimitedLaterMessageWaitsAndResendsUnderTheSameTransaction) {
  const ConnectResult account = connected();
  PostVariant variant = post("Text");
  variant.media = {media("a", "image/png")};
  // The HTTP client sends a refused PUT twice more itself; then the adapter waits once.
  fake.passSends = 1;
  fake.sendAnswers = {limited(1500), limited(1500), limited(1500)};
  const PublishResult result = publish(variant, account);
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(waits, std::vector<std::chrono::microseconds>{1500ms});
  const auto puts = fake.log.to("PUT", "/send/");
  ASSERT_EQ(puts.size(), 5u);
  for (std::size_t i = 2; i < puts.size(); ++i) EXPECT_EQ(puts[i].path, puts[1].path);
  EXPECT_EQ(fake.events().size(), 2u);

  // The mapping: the Retry-After header wins over retry_after_ms.
  TolvaraResponse answer{429,
                         {{"retry-after", "2"}},
                         R"({"errcode":"M_LIMIT_EXCEEDED","error":"slow","retry_after_ms":1500})",
                         ""};
  auto context = makeContext();
  try {
    (void)MatrixApi(*context, fake.base()).check(answer);
    ADD_FAILURE();
  } catch (const MatrixApiError& refused) {
    const PublishError error = refused.toPublishError("Matrix");
    EXPECT_EQ(error.kind, PublishErrorKind::quota);
    EXPECT_EQ(error.retryAfter, 2s);
    EXPECT_EQ(error.message, "Matrix: rate limited by the homeserver");
  }
}

TEST_F(MatrixTest, ALostAnswerIsResentUnderItsTransactionAndPostsOnce) {
  const ConnectResult account = connected();
  fake.loseSends = 1;
  const PublishResult result = publish(post("Once"), account);
  ASSERT_TRUE(result.success) << result.toString();
  EXPECT_EQ(fake.log.to("PUT", "/send/").size(), 2u);
  ASSERT_EQ(fake.events().size(), 1u);
  EXPECT_EQ(result.remoteId, fake.events()[0].eventId);
}

// The homeserver took the event and answered 200 without its id: the message is in the room,
// so it is outcome unknown, never a plain failure. The user's Retry sends it under the same
// transaction id, which the homeserver answers with the event it already made: one message.
TEST_F(MatrixTest, AnAcceptedEventWithoutAnIdIsUnconfirmedAndARetryPostsItOnce) {
  const ConnectResult account = connected();
  fake.idlessSends = 1;
  const PublishResult unconfirmed = publish(post("Once"), account);
  ASSERT_FALSE(unconfirmed.success);
  EXPECT_TRUE(unconfirmed.error->outcomeUnknown) << unconfirmed.toString();
  EXPECT_FALSE(unconfirmed.error->retryable);
  ASSERT_EQ(fake.events().size(), 1u);

  const PublishResult retried = publish(post("Once"), account);
  ASSERT_TRUE(retried.success) << retried.toString();
  const auto puts = fake.log.to("PUT", "/send/");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].path, puts[1].path);
  ASSERT_EQ(fake.events().size(), 1u);
  EXPECT_EQ(retried.remoteId, fake.events()[0].eventId);

  // Another post with the same words is another message.
  PostVariant other = post("Once");
  other.postId = "post-2";
  ASSERT_TRUE(publish(other, account).success);
  EXPECT_EQ(fake.events().size(), 2u);
}

TEST_F(MatrixTest, AFailureHalfWayKeepsWhatIsLiveAndARetryPostsOnlyTheRest) {
  const ConnectResult account = connected();
  PostVariant variant = post("Text");
  variant.media = {media("a", "image/png"), media("b", "video/mp4", 500, "clip.mp4")};
  variant.media[1].durationMs = 4000;
  fake.passSends = 2;
  fake.sendAnswers = {{403, {{"errcode", "M_FORBIDDEN"}, {"error", "You are muted"}}}};
  const PublishResult broken = publish(variant, account);
  ASSERT_FALSE(broken.success);
  EXPECT_TRUE(broken.resumable);
  ASSERT_EQ(broken.threadRemoteIds.size(), 2u);
  EXPECT_TRUE(broken.error->notAllowed);
  EXPECT_NE(broken.error->message.find("Part 3 of 3"), std::string::npos) << broken.error->message;
  EXPECT_NE(broken.error->message.find("not allowed (You are muted)"), std::string::npos);

  variant.postedThreadIds = broken.threadRemoteIds;
  const PublishResult resumed = publish(variant, account);
  ASSERT_TRUE(resumed.success) << resumed.toString();
  const auto events = fake.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].content["msgtype"], "m.video");
  EXPECT_EQ(events[2].content["info"]["duration"], 4000);
  EXPECT_EQ(fake.uploads().size(), 3u);  // the picture once, the video twice: nothing else again
  EXPECT_EQ(resumed.remoteId, events[0].eventId);
}

TEST_F(MatrixTest, AnEndedLoginAsksToReconnectAndRenewalUsesTheRefreshToken) {
  const ConnectResult account = connected();
  fake.expire("token-A");
  const PublishResult result = publish(post("Hi"), account);
  ASSERT_FALSE(result.success);
  EXPECT_EQ(result.error->kind, PublishErrorKind::auth);
  EXPECT_EQ(result.error->message,
            "Matrix: the homeserver no longer accepts this login (session expired). Reconnect the "
            "account.");

  fake.refreshTokens = true;
  const ConnectResult password = connect(
      {{"user_id", FakeMatrix::kUser}, {"password", "hunter2"}, {"room", FakeMatrix::kRoom}});
  AccountSecrets stale = password.secrets;
  auto context = makeContext();
  EXPECT_FALSE(adapter.refreshSecrets(password.account, stale, *context));
  stale["expires_at"] = "2020-01-01T00:00:00.000Z";
  const auto renewed = adapter.refreshSecrets(password.account, stale, *context);
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed->at("access_token"), stale.at("access_token"));
  EXPECT_NE(renewed->at("refresh_token"), stale.at("refresh_token"));
  EXPECT_TRUE(fake.liveTokens().contains(renewed->at("access_token")));
  try {
    (void)adapter.refreshSecrets(password.account, stale, *context);  // an old refresh token
    ADD_FAILURE();
  } catch (const AdapterException& refused) {
    EXPECT_EQ(refused.error().message, "The Matrix session has ended; reconnect the account");
  }
  adapter.disconnect(password.account, *renewed, *context);
  EXPECT_FALSE(fake.liveTokens().contains(renewed->at("access_token")));
}

TEST_F(MatrixTest, ChecksTheEventSizeInUtf8BytesAndTheFileCount) {
  ConnectedAccount account;
  account.platformId = "matrix";
  account.config = {{"formatting", "markdown"}};
  const auto codes = [&](const PostVariant& v) {
    std::vector<std::string> out;
    for (const auto& issue : adapter.validate(v, account)) out.push_back(issue.code);
    return out;
  };
  const std::string exact(60000, 'a');
  EXPECT_TRUE(codes(post(exact)).empty());
  const auto over = codes(post(exact + "a"));
  EXPECT_NE(std::find(over.begin(), over.end(), "text.event_too_large"), over.end());
  // Two-byte letters count twice: 30,001 of them are over the limit.
  std::string letters;
  for (int i = 0; i < 30001; ++i) letters += "é";
  const auto wide = codes(post(letters));
  EXPECT_NE(std::find(wide.begin(), wide.end(), "text.event_too_large"), wide.end());

  PostVariant many = post("x");
  for (int i = 0; i < 11; ++i) {
    MediaAttachment m;
    m.id = std::to_string(i);
    m.mimeType = "image/png";
    m.sizeBytes = 10;
    many.media.push_back(m);
  }
  const auto issues = adapter.validate(many, account);
  EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [](const ValidationIssue& i) {
    return i.code == "media.separate_events" &&
           i.message.find("(12 messages)") != std::string::npos;
  }));
}

}  // namespace
}  // namespace tolvara
